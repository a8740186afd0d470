#pragma once
// The panel's resources as data: dialog 101 (the board page), the string
// table 1 to 8 of the refresh confirmation and the icon group "IDI_VCON",
// registered under the plug-in's own module.

#include "platform/ui/Resources.h"

namespace vrtpanel {

inline constexpr int BOARD_PAGE_DIALOG = 101;

// Control ids of dialog 101.
inline constexpr int IDC_RATE_DEFAULT = 1000;  // 1000-1009: the rate buttons
inline constexpr int IDC_RATE_LAST = 1009;
inline constexpr int IDC_GAMMA_EDIT = 1010;
inline constexpr int IDC_GAMMA_SPIN = 1011;
inline constexpr int IDC_BILINEAR_AUTO = 1012;  // 1012-1014: Auto, Always On, Always Off
inline constexpr int IDC_BILINEAR_OFF = 1014;
inline constexpr int IDC_VSYNC_IN_FLIP = 1015;
inline constexpr int IDC_MIPMAP = 1016;
inline constexpr int IDC_GAMMA_RAMP = 1017;  // the drawing of the gamma ramp

// String ids of the refresh confirmation.
inline constexpr unsigned IDS_CAPTION = 1;
inline constexpr unsigned IDS_WARNING = 2;
inline constexpr unsigned IDS_NOTICE = 3;
inline constexpr unsigned IDS_KEEP = 4;
inline constexpr unsigned IDS_RESTORED = 5;
inline constexpr unsigned IDS_REFUSED = 6;
// A trial is not started: another panel's is in progress, or its journal
// (which takes it back should the panel die) could not be written.
inline constexpr unsigned IDS_TRIAL_RUNNING = 7;
inline constexpr unsigned IDS_NO_JOURNAL = 8;

// Built once; they live for the whole process.
const platform::ModuleResources& PanelResources();

// The plug-in's module handle, stored at process attach: its dialog and
// strings are loaded from it.
platform::HINSTANCE PanelModule();
void SetPanelModule(platform::HINSTANCE module);

}  // namespace vrtpanel
