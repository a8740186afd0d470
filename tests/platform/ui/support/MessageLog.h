#pragma once
// A window class whose procedure writes every message it gets into a log,
// for tests of message order. Each window is named by its title.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Messages.h"

namespace uitest {

inline constexpr const char* LOGGING_CLASS = "UiTestLogging";

struct LoggedMessage {
  std::string window;
  platform::UINT message;
  platform::WPARAM wParam;
  bool operator==(const LoggedMessage& other) const {
    return window == other.window && message == other.message;
  }
};

// Registers the class once; clears the log and the hook.
void ResetLog();
std::vector<LoggedMessage>& Log();
// Called for every message before the default procedure; answering true
// means handled (the result is then 0).
void SetHook(std::function<bool(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM)> hook);
// Messages of the log, restricted to the given kinds.
std::vector<LoggedMessage> Only(std::initializer_list<platform::UINT> kinds);
std::string NameOf(platform::HWND window);
// Pumps every message and due timer without waiting.
void Drain();

}  // namespace uitest
