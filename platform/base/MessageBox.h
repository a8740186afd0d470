#pragma once
// Message boxes. Headless (no presenter): caption and text go to standard
// error and the answer comes from the responder, or the default button when
// none is set. With the window layer's presenter the box is a modal dialog of
// that layer that pumps the thread's queue while open; on a display nobody
// can see (an offscreen platform) it also prints and, without a responder,
// takes the default button rather than wait for an answer that cannot come.

#include <functional>
#include <string>

#include "platform/base/Types.h"

namespace platform {

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = MB_OK;
};

// A responder returns the button to answer with, or MessageBoxNoAnswer to
// leave the box open until something else ends it (EndDialog on the active
// window, from a timer for example).
inline constexpr int MessageBoxNoAnswer = -1;
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;

// Replaces the responder; an empty function restores the default button.
void SetMessageBoxResponder(MessageBoxResponder responder);

// Whether a box nobody sees is also written to standard error (on by
// default). A program whose responder reports every box itself turns it
// off, so each box is said once.
void SetMessageBoxEcho(bool echo);
bool MessageBoxEcho();

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The button Enter would press: the first, or the second with MB_DEFBUTTON2.
int MessageBoxDefaultButton(UINT type);
// The responder's answer; MessageBoxNoAnswer when it leaves the box open.
// hasResponder tells whether one is set at all.
int AskMessageBoxResponder(const MessageBoxRequest& request, bool* hasResponder);
// With the window layer the responder's answer comes after this delay (ms),
// while the box stays open and the thread's messages and timers flow.
void SetMessageBoxAnswerDelay(DWORD milliseconds);
DWORD MessageBoxAnswerDelay();

// The window layer shows boxes as modal dialogs of its own: it installs its
// handler when it is loaded. Without one, boxes are answered as above
// without any dialog (a responder's "no answer" then takes the default).
using MessageBoxHandler = int (*)(const MessageBoxRequest& request);
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
