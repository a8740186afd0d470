#pragma once
// The display driver's escapes as the driver defines them: codes, record
// layouts and what it keeps. Records are little-endian 32-bit words.
//
//   21078 board control: in  {function, operation, value, 256, data...}
//                            20 bytes, or 1040 with a 256-word gamma ramp
//                        out {result, 0}, 8 bytes
//   21105 TV settings:   in  {mode, filterSize, fixedLevel, scanType}, 16
//                            bytes; no output
//   21121 TV encoder:    no input; answers the encoder kind as its return
//                        value and in its one output byte
//
// Identification: function 0x1111 with the identification value in the
// operation word; a driver that identifies answers the same value.
// Switches answer 1 (on) or 0 to a query and are inverted by a change.
// Refresh: query, change (the answer is the setting now in force; a
// refused rate leaves the old one, and [Display] SettleRates makes the
// driver settle on another than the one asked for) and the rate mask of
// the mode (bit k for the k-th of 56, 60, 70, 72, 75, 85, 100, 120 Hz).
// Gamma: query, and change with the 1040-byte form whose ramp must be the
// one of the gamma sent (GammaRampOf).
//
// The driver takes a record only as its contract has it: the exact sizes
// (20 or 1040 in and 8 out for board control, 1040 only for a gamma change;
// 16 in and no output buffer for the TV settings; no input and one output
// byte for the TV encoder), table size word 256, a known function and
// operation, value word 0 where no value is taken and data word 0 in the
// short form. Anything else is an error (-1) that leaves the reply as it
// was; a gamma change with gamma 0 or a ramp not its gamma's is answered 0
// (not taken). [Display] EscapeLog shows each refused record with its
// reason ("refused=...").
//
// The driver is one for the machine: its state lives in DRIVER_STATE_FILE,
// and each escape reads it again when another process has changed it,
// under a lock (DRIVER_LOCK_FILE) that keeps the escapes of all processes
// apart.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace board {

inline constexpr int ESC_BOARD_CONTROL = 21078;
inline constexpr int ESC_TV_SETTINGS = 21105;
inline constexpr int ESC_TV_ENCODER = 21121;

inline constexpr std::uint32_t BC_IDENTIFY = 0x1111;
inline constexpr std::uint32_t BC_BILINEAR_ON = 2;
inline constexpr std::uint32_t BC_GAMMA = 17;
inline constexpr std::uint32_t BC_BILINEAR_AUTO = 32;
inline constexpr std::uint32_t BC_FLIP_NO_VSYNC = 64;
inline constexpr std::uint32_t BC_MIPMAP = 128;
inline constexpr std::uint32_t BC_REFRESH = 273;

inline constexpr std::uint32_t BC_OP_CHANGE = 0;
inline constexpr std::uint32_t BC_OP_QUERY = 1;
inline constexpr std::uint32_t BC_OP_RATE_MASK = 2;

inline constexpr std::int32_t RATE_DEFAULT = 0;
inline constexpr std::int32_t RATE_OPTIMAL = -1;
// The rates of the mask's bits 0 to 7.
inline constexpr std::array<int, 8> MASK_RATES = {56, 60, 70, 72, 75, 85, 100, 120};

// "DV22" in memory order: the driver's identification value.
inline constexpr std::uint32_t DRIVER_IDENTIFICATION = 0x32325644;

inline constexpr int BOARD_CONTROL_SHORT_SIZE = 20;
inline constexpr int BOARD_CONTROL_GAMMA_SIZE = 1040;
inline constexpr int BOARD_CONTROL_REPLY_SIZE = 8;
inline constexpr int TV_SETTINGS_SIZE = 16;
inline constexpr int GAMMA_RAMP_ENTRIES = 256;

// The driver's own settings file in the Windows directory, and the lock
// that its escapes take.
inline constexpr const char* DRIVER_STATE_FILE = "zoldrv.ini";
inline constexpr const char* DRIVER_LOCK_FILE = "zoldrv.lock";
inline constexpr const char* DESKTOP_MODE_DEFAULT = "1024x768x16";

using GammaRamp = std::array<std::uint32_t, GAMMA_RAMP_ENTRIES>;
// The ramp of a gamma in tenths (not 0): entry i is the level
// 255 * (i / 255) ^ (1 / (tenths / 10)), truncated, in each of the three
// low bytes.
GammaRamp GammaRampOf(std::uint32_t tenths);

// What the driver holds; it survives the process in DRIVER_STATE_FILE.
struct DisplayDriverState {
  std::string Mode = DESKTOP_MODE_DEFAULT;     // the desktop mode, "WxHxBITS"
  std::map<std::string, std::int32_t> Refresh;  // per mode; a missing mode is RATE_DEFAULT
  std::uint32_t Gamma = 10;                     // tenths
  GammaRamp Ramp{};                             // as last sent (identity at first)
  std::uint32_t Switches = BC_BILINEAR_AUTO;   // the BC_* switch bits that are on
  bool TvSettingsReceived = false;
  std::array<std::uint8_t, TV_SETTINGS_SIZE> TvSettings{};  // the last record, as sent

  // The refresh setting of the desktop mode.
  std::int32_t CurrentRefresh() const;
};

}  // namespace board
