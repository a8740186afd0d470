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
//                        value and in the first output byte, if any
//
// Identification: function 0x1111 with the identification value in the
// operation word; a driver that identifies answers the same value.
// Switches answer 1 (on) or 0 to a query and are inverted by a change.
// Refresh: query, change (the answer is the setting now in force; a
// refused rate leaves the old one) and the rate mask of the mode (bit k for
// the k-th of 56, 60, 70, 72, 75, 85, 100, 120 Hz).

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

// The driver's own settings file in the Windows directory.
inline constexpr const char* DRIVER_STATE_FILE = "zoldrv.ini";
inline constexpr const char* DESKTOP_MODE_DEFAULT = "1024x768x16";

// What the driver holds; it survives the process in DRIVER_STATE_FILE.
struct DisplayDriverState {
  std::string Mode = DESKTOP_MODE_DEFAULT;     // the desktop mode, "WxHxBITS"
  std::map<std::string, std::int32_t> Refresh;  // per mode; a missing mode is RATE_DEFAULT
  std::uint32_t Gamma = 10;                     // tenths
  std::array<std::uint32_t, GAMMA_RAMP_ENTRIES> Ramp{};  // as last sent (identity at first)
  std::uint32_t Switches = BC_BILINEAR_AUTO;   // the BC_* switch bits that are on
  bool TvSettingsReceived = false;
  std::array<std::uint8_t, TV_SETTINGS_SIZE> TvSettings{};  // the last record, as sent

  // The refresh setting of the desktop mode.
  std::int32_t CurrentRefresh() const;
};

}  // namespace board
