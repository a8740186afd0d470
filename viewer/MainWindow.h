#pragma once
// The main window "ZOLTV_DEVUVE": its window procedure, the menu commands
// that choose TV standard, connector, capture format and view size, the
// sizing of the video window and of the main window around it, and the
// one-second status display. All of it runs on the user-interface thread
// and works on the process-wide ViewerApp.

#include "platform/base/Types.h"
#include "viewer/MenuCommands.h"

namespace viewer {

inline constexpr int STATUS_BAR_ID = 1111;
inline constexpr platform::UINT_PTR STATUS_TIMER_ID = 1;

platform::LRESULT MainWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

void OnStandardCommand(platform::HWND window, int id);
void OnInputCommand(platform::HWND window, int id);
void OnFormatCommand(platform::HWND window, int id);
void OnViewSizeCommand(platform::HWND window, int id);
// Check marks from the current selections; nothing without a menu.
void SetMenuChecks(platform::HWND window);
// Applies the view size to the video window and fits the main window around
// it; nothing while there is no overlay output (the 3D view runs).
void SizeView();
// Sizes the main window so its client area holds width x height above the
// status bar, keeping position and z-order.
void FitMainWindow(int width, int height);
// Formats into a 32-character buffer and shows it in one status bar part.
void PrintStatus(int part, const char* format, ...);
// The status display of the one-second timer.
void ShowFieldStatistics();

}  // namespace viewer
