/*
 * Turns a message box call into a MessageBoxRequest and answers it without any dialog unless a
 * window layer has installed a handler, which then takes the whole request. Headless, the box may
 * be echoed to standard error, then the responder is asked, and its "no answer" becomes the
 * default button. The responder sits in a mutex-guarded slot; the handler, echo flag and answer
 * delay are atomics.
 */
#include "platform/base/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {

struct ResponderSlot {
  std::mutex mutex;
  MessageBoxResponder responder;
};

ResponderSlot& Slot() {
  static ResponderSlot slot;
  return slot;
}

std::atomic<MessageBoxHandler> handler{nullptr};
std::atomic<DWORD> answerDelay{0};
std::atomic<bool> echo{true};

}  // namespace

int MessageBoxDefaultButton(UINT type) {
  // Example: MB_YESNO | MB_DEFBUTTON2 is 0x104; the low nibble 4 picks the yes/no case and the
  // 0x100 bits pick the second button, giving IDNO (7).
  const bool second = (type & 0x00000F00u) == MB_DEFBUTTON2;
  switch (type & 0x0000000Fu) {
    case MB_OKCANCEL:
      return second ? IDCANCEL : IDOK;
    case MB_YESNO:
      return second ? IDNO : IDYES;
    default:
      return IDOK;
  }
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
  ResponderSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.responder = std::move(responder);
}

int AskMessageBoxResponder(const MessageBoxRequest& request, bool* hasResponder) {
  MessageBoxResponder responder;
  {
    ResponderSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // Copied under the lock but called outside it, so a responder may call SetMessageBoxResponder
    // without deadlocking.
    responder = slot.responder;
  }
  if (hasResponder) *hasResponder = static_cast<bool>(responder);
  return responder ? responder(request) : MessageBoxNoAnswer;
}

void SetMessageBoxEcho(bool on) { echo = on; }
bool MessageBoxEcho() { return echo.load(); }

void SetMessageBoxAnswerDelay(DWORD milliseconds) { answerDelay = milliseconds; }
DWORD MessageBoxAnswerDelay() { return answerDelay.load(); }

void SetMessageBoxHandler(MessageBoxHandler newHandler) { handler = newHandler; }

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  MessageBoxRequest request;
  request.owner = owner;
  request.text = text != nullptr ? text : "";
  request.caption = caption != nullptr ? caption : "Error";
  request.type = type;
  // An installed handler answers on its own; no echo and no default-button fallback happen here.
  if (MessageBoxHandler show = handler.load()) return show(request);

  // Headless without a window layer: nothing else could end a box that the
  // responder leaves open, so that case takes the default button too.
  if (echo) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
  }
  int answer = AskMessageBoxResponder(request, nullptr);
  if (answer == MessageBoxNoAnswer) answer = MessageBoxDefaultButton(type);
  return answer;
}

}  // namespace platform
