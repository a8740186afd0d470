#pragma once
// The main window "ZOLTV_DEVUVE": its window procedure, the menu commands
// that choose TV standard, connector, capture format and view size, the
// sizing of the video window and of the main window around it, and the
// one-second status display. All of it runs on the user-interface thread
// and works on the process-wide ViewerApp.

#include "platform/base/Types.h"

namespace viewer {

// Command identifiers of the menu "ZOLTV_DEVUVE".
inline constexpr int IDM_EXIT = 40001;
inline constexpr int IDM_NTSC = 40003;  // 40003..40010: TV standards 0..7
inline constexpr int IDM_SECAM = 40010;
inline constexpr int IDM_MINIDIN = 40012;
inline constexpr int IDM_MINIDIN_SVHS = 40013;
inline constexpr int IDM_AUTO1 = 40014;  // 40014..40017: divisors 1, 2, 4, 8
inline constexpr int IDM_AUTO8 = 40017;
inline constexpr int IDM_INPUT_X1 = 40018;  // 40018..40022: view sizes 0, -2, 1, 2, 4
inline constexpr int IDM_FULL4 = 40022;
inline constexpr int IDM_CINCH = 40023;
inline constexpr int IDM_MANUAL = 40024;
inline constexpr int IDM_TUNER = 40025;
inline constexpr int IDM_START3D = 40027;
inline constexpr int IDM_RESYNC3D = 40028;
inline constexpr int IDM_STOP3D = 40029;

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
