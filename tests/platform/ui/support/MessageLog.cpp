/*
 * Backs the logging window class. LoggingProc appends each message, with the window's title, to a
 * process-wide log, offers it to an optional hook, and passes it to DefWindowProc unless the hook
 * handled it. ResetLog registers the class on its first call and clears the log and the hook, so
 * it must run before any window of the class is created. Only filters the log by message kind, and
 * Drain dispatches queued messages until the queue is empty or a WM_QUIT appears.
 */
#include "tests/platform/ui/support/MessageLog.h"

#include <algorithm>

#include "platform/ui/Resources.h"

namespace uitest {
namespace {

std::vector<LoggedMessage> log;
std::function<bool(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM)> hook;

platform::LRESULT LoggingProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                              platform::LPARAM lParam) {
  // During WM_NCCREATE and WM_CREATE the name is taken from the CREATESTRUCT, so it does not
  // depend on the window text having been set yet.
  std::string name = message == platform::WM_NCCREATE || message == platform::WM_CREATE
                         ? reinterpret_cast<platform::CREATESTRUCT*>(lParam)->lpszName
                         : NameOf(window);
  log.push_back({name, message, wParam});
  if (hook && hook(window, message, wParam, lParam)) return 0;
  return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

void ResetLog() {
  // The static initialiser runs once, so later resets only clear the log and the hook.
  static bool registered = [] {
    platform::WNDCLASS wc;
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = LOGGING_CLASS;
    wc.hCursor = platform::LoadCursor(nullptr, platform::IDC_ARROW);
    return platform::RegisterClass(&wc) != 0;
  }();
  (void)registered;
  log.clear();
  hook = nullptr;
}

std::vector<LoggedMessage>& Log() { return log; }

void SetHook(std::function<bool(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM)> h) {
  hook = std::move(h);
}

std::vector<LoggedMessage> Only(std::initializer_list<platform::UINT> kinds) {
  std::vector<LoggedMessage> out;
  for (const auto& m : log) {
    if (std::find(kinds.begin(), kinds.end(), m.message) != kinds.end()) out.push_back(m);
  }
  return out;
}

std::string NameOf(platform::HWND window) {
  char text[64] = "";
  // Calling DefWindowProc directly, instead of sending a message, reads the title without going
  // through LoggingProc, so no WM_GETTEXT is logged.
  if (window) platform::DefWindowProc(window, platform::WM_GETTEXT, sizeof text,
                                      reinterpret_cast<platform::LPARAM>(text));
  return text;
}

void Drain() {
  platform::MSG msg;
  while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
    if (msg.message == platform::WM_QUIT) {
      // WM_QUIT is posted again, so the caller's own message loop still sees it.
      platform::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    platform::DispatchMessage(&msg);
  }
}

}  // namespace uitest
