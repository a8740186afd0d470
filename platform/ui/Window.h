#pragma once
// Windows: classes, creation and destruction, geometry in one virtual screen,
// visibility, focus, activation, per-window data and the default window
// procedure, with the documented Windows semantics the system relies on.
//
// Threads: a window belongs to the thread that created it; every call here is
// made on that thread, except GetWindowRect, GetClientRect, ClientToScreen,
// ScreenToClient and IsWindow, which any thread may call (a blitter thread
// follows the window it draws into). Those answer FALSE for a window that is
// gone, never touching freed memory.

#include <string>

#include "platform/base/Types.h"

namespace platform {

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// GDI-like objects the window layer needs. A brush is a solid colour; small
// values (a system colour index + 1) are accepted as brushes, as documented.
struct Brush {
  COLORREF color = 0;
};
using HBRUSH = Brush*;
struct Cursor;
using HCURSOR = Cursor*;
struct Icon;
using HICON = Icon*;

// Resource names: a string, or a small integer made with MAKEINTRESOURCE.
inline const char* MAKEINTRESOURCE(int id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(const char* name) {
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos.
inline const HWND HWND_TOP = nullptr;
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;

// GetWindowLong indexes. The values are pointer-wide here, so user data may
// hold a pointer on a 64-bit build.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_HINSTANCE = -6;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int DWL_MSGRESULT = 0;
inline constexpr int DWL_USER = 16;

// System metrics of the virtual screen and of the frames this layer draws.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;

// System colours (for brushes given as index + 1).
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_BTNFACE = 15;

// Standard cursors and icons (LoadCursor/LoadIcon with a null module).
inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCE(32512);
inline const char* const IDI_HAND = MAKEINTRESOURCE(32513);
inline const char* const IDI_ERROR = IDI_HAND;
inline const char* const IDI_QUESTION = MAKEINTRESOURCE(32514);
inline const char* const IDI_EXCLAMATION = MAKEINTRESOURCE(32515);
inline const char* const IDI_WARNING = IDI_EXCLAMATION;
inline const char* const IDI_ASTERISK = MAKEINTRESOURCE(32516);
inline const char* const IDI_INFORMATION = IDI_ASTERISK;

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};
using ATOM = WORD;

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// Registers a class for the process. A second registration of a name that
// exists fails (0), so "register once per process" code may simply try again.
ATOM RegisterClass(const WNDCLASS* windowClass);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* windowClass);

// menu: for a top-level window the menu (null: the class menu); for a child
// the control id. Sends WM_NCCREATE, WM_CREATE (lParam a CREATESTRUCT with
// creationData), WM_SIZE, WM_MOVE and, for WS_VISIBLE, WM_SHOWWINDOW.
// Null when the class is unknown or the procedure refused creation.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menu,
                    HINSTANCE instance, void* creationData);
// Destroys owned windows, then the window: WM_DESTROY to it, then to its
// children as they go, WM_NCDESTROY last, children first. Safe from inside
// the window's own procedure: the memory goes when the last call returns.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// 16-bit window handles, for interfaces that carry a window in the low half
// of a 32-bit argument. Every live window has one of its own (0 only when
// 65535 windows live at once); WOWHandle32 answers null for a handle that
// names no live window. Any thread.
enum WOW_HANDLE_TYPE { WOW_TYPE_HWND = 0 };
WORD WOWHandle16(HWND window, WOW_HANDLE_TYPE type);
HWND WOWHandle32(WORD handle, WOW_HANDLE_TYPE type);
BOOL IsChild(HWND parent, HWND window);
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT relation);
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// Rectangles: window rectangles in virtual-screen coordinates, client
// rectangles with origin (0, 0).
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Position is relative to the parent's client area for a child. Sends
// WM_MOVE and WM_SIZE when position or size change.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Grows a client rectangle to the window rectangle for the style, using the
// same frame metrics as the rest of the layer (GetSystemMetrics).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle);
int GetSystemMetrics(int index);
// The screen every window lives in, as GetSystemMetrics(SM_CXSCREEN,
// SM_CYSCREEN) answers it: the one entry point for its size. The presenter
// sets the display's size when installed and again whenever the display
// changes mode; a program that changes the mode itself calls it too.
// Headless, 1024 x 768.
void SetVirtualScreenSize(int width, int height);

LONG_PTR GetWindowLong(HWND window, int index);
LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value);
inline LONG_PTR GetWindowLongPtr(HWND window, int index) { return GetWindowLong(window, index); }
inline LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  return SetWindowLong(window, index, value);
}

BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int size);
int GetWindowTextLength(HWND window);
int GetClassName(HWND window, char* buffer, int size);
int GetDlgCtrlID(HWND window);

// Keyboard focus (WM_KILLFOCUS, then WM_SETFOCUS). Returns the previous one.
HWND SetFocus(HWND window);
HWND GetFocus();
// The active top-level window of the calling thread, or null.
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);

HBRUSH CreateSolidBrush(COLORREF color);
// The colour a brush paints with (system colour brushes included).
COLORREF BrushColor(HBRUSH brush);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display counter: the cursor shows while it is 0 or more. Returns it.
int ShowCursor(BOOL show);
// The display counter as it stands, for the presenter.
int CursorDisplayCount();

// Default handling: WM_CLOSE destroys the window, WM_SYSCOMMAND SC_MINIMIZE
// minimises (SC_RESTORE restores, SC_CLOSE sends WM_CLOSE, SC_KEYMENU
// enters menu mode, MenuMode.h), WM_SETCURSOR asks the parent and then sets
// the class cursor over the client area, WM_NCCREATE answers TRUE,
// WM_SETTEXT/WM_GETTEXT keep the window text. The system keys: Alt or F10
// pressed and let go alone send the top-level window WM_SYSCOMMAND
// SC_KEYMENU (0), WM_SYSCHAR with Alt sends SC_KEYMENU with the character,
// Alt+F4 posts the top-level window WM_SYSCOMMAND SC_CLOSE. WM_MENUCHAR
// answers MNC_IGNORE.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
