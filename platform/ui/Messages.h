#pragma once
// Window messages, the thread message queue and timers.
//
// Every thread that creates a window has a queue. PostMessage may be called
// from any thread; everything else here runs on the queue's own thread.
// Modal loops (dialogs, message boxes, property sheets) pump the same queue,
// so posted messages and timers of the thread keep flowing while they are
// open. WaitMessage blocks (it never spins) until a message is posted, a
// timer is due or, with a presenter, input arrives.

#include "platform/base/Types.h"
#include "platform/ui/Window.h"

namespace platform {

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYFIRST = WM_KEYDOWN;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MENUCHAR = 0x0120;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_MOUSEFIRST = WM_MOUSEMOVE;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_USER = 0x0400;

// WM_SIZE wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
// WM_SYSCOMMAND wParam.
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_CLOSE = 0xF060;
// The menu bar from the keyboard; lParam the character typed with Alt, or 0
// for Alt or F10 alone.
inline constexpr WPARAM SC_KEYMENU = 0xF100;
inline constexpr WPARAM SC_RESTORE = 0xF120;
// WM_MENUCHAR: wParam MAKEWPARAM(character, MF_POPUP when the menu is a
// popup, 0 for the bar), lParam the menu; the answer is
// MAKELRESULT(item position, action). The default answer is MNC_IGNORE.
inline constexpr WORD MNC_IGNORE = 0;   // no item: the key is refused
inline constexpr WORD MNC_CLOSE = 1;    // the menu closes
inline constexpr WORD MNC_EXECUTE = 2;  // the item at the position is chosen
inline constexpr WORD MNC_SELECT = 3;   // the item at the position is selected
// Key message lParam: the high word's flags (bits 24, 29, 30 and 31).
inline constexpr WORD KF_EXTENDED = 0x0100;
inline constexpr WORD KF_ALTDOWN = 0x2000;  // the context code: Alt is held
inline constexpr WORD KF_REPEAT = 0x4000;   // the key was down already
inline constexpr WORD KF_UP = 0x8000;       // the key is being let go
// Mouse message wParam: the buttons and keys held.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_SHIFT = 0x0004;
// WM_SETCURSOR hit-test code (low word of lParam).
inline constexpr WORD HTCLIENT = 1;

// Virtual-key codes.
inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SHIFT = 0x10;
inline constexpr WPARAM VK_CONTROL = 0x11;
inline constexpr WPARAM VK_MENU = 0x12;  // Alt
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_DELETE = 0x2E;
inline constexpr WPARAM VK_F1 = 0x70;
inline constexpr WPARAM VK_F3 = 0x72;
inline constexpr WPARAM VK_F4 = 0x73;
inline constexpr WPARAM VK_F5 = 0x74;
inline constexpr WPARAM VK_F10 = 0x79;
inline constexpr WPARAM VK_F11 = 0x7A;
inline constexpr WPARAM VK_F12 = 0x7B;

inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
inline constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return static_cast<LRESULT>(MAKELONG(lo, hi)); }

// SendMessage target: every top-level window of the calling thread;
// PostMessage target: every top-level window of every thread.
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF));

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Queues the message for the window's thread (any thread may call). A null
// window posts to the calling thread's queue. FALSE for a window that is gone.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure now and returns its result. Same thread only
// (0 otherwise). Re-entrant: the procedure may destroy the window.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Input as a user gives it (keys, clicks): queued like PostMessage, but
// dropped while the window or its top-level window is disabled, as under a
// modal dialog. The presenter delivers all input this way.
BOOL PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Keyboard input (keys, characters) for the thread of a window. It belongs
// to the thread's keyboard focus, not to the window it was typed into: it is
// delivered to the window that has the focus when the message is taken from
// the queue (else the active window, else the given one), and dropped only
// if that window is disabled then. So keys typed ahead while a dialog or a
// menu is being made reach it, in order, and follow a focus moved by the
// keys before them.
BOOL PostKeyboardInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// One key as the keyboard gives it (a presenter, a script): posts its
// messages with PostKeyboardInput as Windows makes them. A key going down
// gives WM_KEYDOWN, or WM_SYSKEYDOWN with the context bit (KF_ALTDOWN) while
// Alt is held without Ctrl (Alt itself included), or for F10; then, for a
// character (nonzero), WM_CHAR, or WM_SYSCHAR while Alt is held. A key let
// go gives WM_KEYUP, or WM_SYSKEYUP for F10, for a key let go while Alt is
// held, and for Alt let go with no other key pressed since it went down.
// The flags say which modifiers the keyboard reports held with the key: a
// modifier the layer missed going down (pressed while another program had
// the keyboard) is pressed first, one it thinks held is let go first (as
// WM_KEYUP: its release happened elsewhere).
inline constexpr UINT KEYSTROKE_UP = 0x0001;       // let go (else pressed)
inline constexpr UINT KEYSTROKE_REPEAT = 0x0002;   // pressed again by auto-repeat
inline constexpr UINT KEYSTROKE_SHIFT = 0x0100;    // Shift is held
inline constexpr UINT KEYSTROKE_CONTROL = 0x0200;  // Ctrl is held
inline constexpr UINT KEYSTROKE_ALT = 0x0400;      // Alt is held
BOOL PostKeystroke(HWND window, WPARAM virtualKey, UINT flags, WPARAM character);
// Posted messages first, then WM_QUIT once PostQuitMessage was called and no
// posted message is left, then input (keys and mouse, in the order it came),
// then WM_TIMER for a due timer. As under Windows, a message posted by the
// handling of a key (a menu's WM_COMMAND) comes before the keys typed after
// that key. A non-null window filter
// takes the window and its children; min/max 0 take every message.
BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits for a message; 0 for WM_QUIT, otherwise nonzero.
BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Keys are turned into characters by the presenter already; nothing to do.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure, or the timer callback of a WM_TIMER that has one.
// While a menu bar is in menu mode (Alt, F10, a click on the bar) its keys
// and characters go to the menu instead (MenuMode.h).
LRESULT DispatchMessage(const MSG* msg);
BOOL WaitMessage();
void PostQuitMessage(int exitCode);
// The state of a key as of the last key message the thread took from its
// queue: the high bit set while it is down, as the documented call answers.
std::int16_t GetKeyState(int virtualKey);
// The state of a key as the keyboard has given it so far (PostKeystroke),
// ahead of the messages still queued: the high bit set while it is down.
// Any thread.
std::int16_t GetAsyncKeyState(int virtualKey);

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR timerId, DWORD time);
// A window timer (window, id) replaces one with the same id and returns id.
// A thread timer (null window) gets a new id, which is returned. Timers
// repeat until killed; each pump of the thread delivers them, modal ones
// included. 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT_PTR id);

}  // namespace platform
