#include "display_panel/RefreshConfirmation.h"

#include <cstring>

#include <unistd.h>

#include "display_panel/BoardPage.h"
#include "display_panel/RefreshJournal.h"
#include "display_panel/Resources.h"
#include "platform/ui/Dialog.h"

namespace vrtpanel {

using namespace platform;

namespace {

constexpr int TEXT_BUFFER = 256;
constexpr int TEXT_LIMIT = 255;

// The timed box of the moment; only one is open at a time.
struct TimedBox {
  bool timedOut = false;
  UINT_PTR timer = 0;
  const char* caption = nullptr;
};
TimedBox timedBox;
UINT confirmPeriod = CONFIRM_TIMEOUT_MS;

// The box is the dialog that carries its caption; another window that has
// taken the activation is never closed in its place.
bool IsTimedBox(HWND window) {
  if (!window || !timedBox.caption) return false;
  char className[16] = {};
  char caption[TEXT_BUFFER] = {};
  GetClassName(window, className, sizeof className);
  GetWindowText(window, caption, sizeof caption);
  return std::strcmp(className, WC_DIALOG) == 0 && std::strcmp(caption, timedBox.caption) == 0;
}

void TimeoutTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  timedBox.timedOut = true;
  HWND active = GetActiveWindow();
  if (IsTimedBox(active)) EndDialog(active, 0);
}

struct Texts {
  char caption[TEXT_BUFFER] = {};
  char text[TEXT_BUFFER] = {};
  void Load(UINT id) { LoadString(PanelModule(), id, text, TEXT_LIMIT); }
};

}  // namespace

UINT ConfirmPeriod() { return confirmPeriod; }
void SetConfirmPeriodForTests(UINT periodMs) { confirmPeriod = periodMs; }

int TimedMessageBox(HWND owner, const char* text, const char* caption, UINT style, UINT periodMs) {
  timedBox.timedOut = false;
  timedBox.caption = caption;
  timedBox.timer = SetTimer(nullptr, 0, periodMs, TimeoutTimerProc);
  int result = MessageBox(owner, text, caption, style);
  KillTimer(nullptr, timedBox.timer);
  timedBox.timer = 0;
  timedBox.caption = nullptr;
  return timedBox.timedOut ? RESULT_TIMED_OUT : result;
}

void ConfirmRefreshChange(HWND dialog) {
  BoardPageState& state = PageState();
  Texts texts;
  LoadString(PanelModule(), IDS_CAPTION, texts.caption, TEXT_LIMIT);
  texts.Load(IDS_WARNING);
  if (MessageBox(dialog, texts.text, texts.caption, MB_ICONWARNING | MB_YESNO) != IDYES) return;
  texts.Load(IDS_NOTICE);
  if (MessageBox(dialog, texts.text, texts.caption, MB_ICONINFORMATION) != IDOK) return;

  WriteRefreshJournal({state.appliedRate, state.chosenRate, static_cast<std::int32_t>(::getpid())});
  if (ApplyRateSetting(dialog, state.chosenRate)) {
    texts.Load(IDS_KEEP);
    int answer = TimedMessageBox(nullptr, texts.text, texts.caption,
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, confirmPeriod);
    if (answer == RESULT_TIMED_OUT || answer == IDNO) {
      ApplyRateSetting(dialog, state.appliedRate);
      RemoveRefreshJournal();
      texts.Load(IDS_RESTORED);
      MessageBox(dialog, texts.text, texts.caption, MB_ICONINFORMATION);
    } else {
      // Yes, or a box that failed to appear (0): the new setting stays.
      state.appliedRate = state.chosenRate;
    }
  } else {
    texts.Load(IDS_REFUSED);
    int answer = TimedMessageBox(nullptr, texts.text, texts.caption, MB_ICONERROR, confirmPeriod);
    if (answer == RESULT_TIMED_OUT || answer == IDOK) ApplyRateSetting(dialog, state.appliedRate);
  }
  RemoveRefreshJournal();
}

}  // namespace vrtpanel
