#pragma once
// A small control of the board page that draws the gamma ramp the driver
// was last given: output level over input level, the straight line of
// gamma 1.0 faint behind it. It draws into its window's pixels, so the ramp
// is there headless as well as on screen.
//
// Threads: the page's thread.

#include <cstdint>

#include "platform/base/Types.h"

namespace vrtpanel {

inline constexpr char GAMMA_RAMP_CLASS[] = "VrtGammaRamp";
// wParam: gamma in tenths (5 to 25); redraws the ramp. Other values draw
// the straight line alone.
inline constexpr platform::UINT RAMP_SETGAMMA = 0x0400 + 1;

inline constexpr std::uint32_t RAMP_BACKGROUND = 0x00FFFFFF;
inline constexpr std::uint32_t RAMP_CURVE = 0x00000000;
inline constexpr std::uint32_t RAMP_IDENTITY = 0x00C0C0C0;

// Registers the class for the module; safe to call again. Unregister before
// the module's code goes away.
void RegisterGammaRampClass(platform::HINSTANCE module);
void UnregisterGammaRampClass(platform::HINSTANCE module);

}  // namespace vrtpanel
