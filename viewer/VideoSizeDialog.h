#pragma once
// Dialog 103 "Video Input Size": a capture size typed in by the user, within
// the limits of the current TV standard, and the output's vertical-filter
// switch. Modal, owned by the main window; user-interface thread only.

#include "platform/base/Types.h"

namespace viewer {

inline constexpr int VIDEO_SIZE_DIALOG_ID = 103;
inline constexpr int IDC_APPLY = 1000;
inline constexpr int IDC_WIDTH = 1001;
inline constexpr int IDC_HEIGHT = 1002;
inline constexpr int IDC_VERTICAL_FILTER = 1005;

platform::BOOL VideoSizeDialogProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                      platform::LPARAM lParam);

// Whether width x height may be captured at linesPerField (240: up to
// 640 x 480, 288: up to 768 x 576, otherwise no upper limit; at least 32 x 24).
bool ManualSizeAllowed(int width, int height, int linesPerField);

// Puts a checked size into effect: capture released, the format check marks
// cleared, the size set, capture prepared, the view sized and restarted.
// The stored format divisor stays, so the next standard or format change
// returns to the 1/N size.
void ApplyManualSize(int width, int height);

}  // namespace viewer
