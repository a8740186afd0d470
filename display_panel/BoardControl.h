#pragma once
// The display driver's escapes: the records the board's display driver
// reads and writes through ExtEscape, and the operations the page, the
// refresh confirmation and the start-up check build on them.
//
// The records are the driver's binary interface: every word is 32-bit
// little-endian and every field not named is zero. The driver is relied on
// to answer; a driver that does not fill the reply leaves it zero, which the
// operations read as their "off", "Default" or "refused" answers.
//
// An escape on a window that is gone is made on the whole screen's device
// context instead: it is the same driver.
//
// Threads: the page's thread (the identification: the loading thread).

#include <array>
#include <cstdint>

#include "platform/base/Types.h"

namespace vrtpanel {

using platform::HWND;

inline constexpr int ESC_BOARD_CONTROL = 21078;
inline constexpr int ESC_TV_SETTINGS = 21105;
inline constexpr int ESC_TV_ENCODER = 21121;

// Function codes of ESC_BOARD_CONTROL.
inline constexpr std::uint32_t BC_IDENTIFY = 0x1111;
inline constexpr std::uint32_t BC_BILINEAR_ON = 2;
inline constexpr std::uint32_t BC_GAMMA = 17;
inline constexpr std::uint32_t BC_BILINEAR_AUTO = 32;
inline constexpr std::uint32_t BC_FLIP_NO_VSYNC = 64;
inline constexpr std::uint32_t BC_MIPMAP = 128;
inline constexpr std::uint32_t BC_REFRESH = 0x111;

// Operation codes.
inline constexpr std::uint32_t BC_OP_CHANGE = 0;
inline constexpr std::uint32_t BC_OP_QUERY = 1;
inline constexpr std::uint32_t BC_OP_RATE_MASK = 2;

// The number this library and the driver share ("DV22" in memory order);
// the driver echoes it.
inline constexpr std::uint32_t BOARD_IDENTIFICATION = 0x32325644;

// Refresh settings: 0 and -1 are the two named ones, anything else is Hz.
inline constexpr std::int32_t RATE_DEFAULT = 0;
inline constexpr std::int32_t RATE_OPTIMAL = -1;

inline constexpr std::uint32_t GAMMA_TABLE_SIZE = 256;

struct BoardControlRequest {
  std::uint32_t function = 0;
  std::uint32_t operation = 0;
  std::uint32_t value = 0;
  std::uint32_t tableSize = GAMMA_TABLE_SIZE;
  std::uint32_t data[GAMMA_TABLE_SIZE] = {};
};
// The short form ends after the first data word; the gamma form carries all.
inline constexpr int SHORT_REQUEST_SIZE = 20;
inline constexpr int GAMMA_REQUEST_SIZE = 1040;
static_assert(sizeof(BoardControlRequest) == GAMMA_REQUEST_SIZE);

struct BoardControlReply {
  std::uint32_t result = 0;
  std::uint32_t second = 0;
};
static_assert(sizeof(BoardControlReply) == 8);

// Sent as it lies in memory.
struct TvSettings {
  std::int32_t mode = 0;  // 0: TV output off
  std::int32_t filterSize = 0;
  std::int32_t fixedLevel = 0;
  std::int32_t scanType = 0;
};
static_assert(sizeof(TvSettings) == 16);
inline constexpr std::int32_t TV_FIXED_LEVEL = 32768;

using GammaRamp = std::array<std::uint32_t, GAMMA_TABLE_SIZE>;

// The ramp for a gamma in tenths (tenths > 0): entry i holds the same 8-bit
// level in its three low bytes. Levels are truncated, not rounded, as the
// driver's earlier ramps were.
GammaRamp MakeGammaRamp(std::uint32_t tenths);

enum class RefreshChange { Unchanged, Changed, Refused };

// On the whole screen's device context: true when the driver echoes the
// identification value.
bool IdentifyDriver();
std::int32_t QueryRefresh(HWND window);
// Sends the change only when the driver runs another setting; Refused when
// its answer is not the setting asked for (it may have changed anyway).
// *inForce (may be null) is the setting the driver runs afterwards, as it
// answered. The query and the change are one step under the PanelLock.
RefreshChange SetRefresh(HWND window, std::int32_t setting, std::int32_t* inForce = nullptr);
// Bit k: the k-th of 56, 60, 70, 72, 75, 85, 100, 120 Hz is offered. A zero
// answer means all eight.
std::uint32_t QueryRateMask(HWND window);
std::uint32_t QueryGamma(HWND window);
// True when the driver accepted the ramp.
bool ApplyGamma(HWND window, std::uint32_t tenths);
bool QuerySwitch(HWND window, std::uint32_t function);
// The driver inverts a switch on change, so the change is only sent when the
// switch is not yet as wanted; the query and the change are one step under
// the PanelLock, so two panels wanting the same never invert it twice.
void SetSwitch(HWND window, std::uint32_t function, bool wanted);
std::uint8_t QueryTvEncoder(HWND window);
void SendTvSettings(HWND window, const TvSettings& settings);

}  // namespace vrtpanel
