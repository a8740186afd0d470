#include "display_panel/RefreshConfirmation.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display_panel/BoardPage.h"
#include "display_panel/PanelLock.h"
#include "display_panel/RefreshJournal.h"
#include "display_panel/Resources.h"
#include "platform/ui/Dialog.h"

namespace vrtpanel {

using namespace platform;

namespace {

constexpr int TEXT_BUFFER = 256;
constexpr int TEXT_LIMIT = 255;
// The box is found within its first message loop turn, while it is still
// the window it was created as: the active one.
constexpr UINT FIND_BOX_MS = 1;

// The timed box of the moment; only one is open at a time.
struct TimedBox {
  bool timedOut = false;
  UINT_PTR timer = 0;
  UINT_PTR finder = 0;
  HWND box = nullptr;  // once found
  const char* caption = nullptr;
};
TimedBox timedBox;
UINT confirmPeriod = CONFIRM_TIMEOUT_MS;
bool sequenceRunning = false;

// The box is the dialog that carries its caption; another window that has
// taken the activation is never closed in its place.
bool IsTimedBox(HWND window) {
  if (!window || !timedBox.caption || !IsWindow(window)) return false;
  char className[16] = {};
  char caption[TEXT_BUFFER] = {};
  GetClassName(window, className, sizeof className);
  GetWindowText(window, caption, sizeof caption);
  return std::strcmp(className, WC_DIALOG) == 0 && std::strcmp(caption, timedBox.caption) == 0;
}

void FindBoxTimerProc(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  timedBox.finder = 0;
  HWND active = GetActiveWindow();
  if (IsTimedBox(active)) timedBox.box = active;
}

void TimeoutTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  timedBox.timedOut = true;
  HWND active = GetActiveWindow();
  if (IsTimedBox(active)) {
    EndDialog(active, 0);
  } else if (IsTimedBox(timedBox.box)) {
    EndDialog(timedBox.box, 0);
  }
}

struct Texts {
  char caption[TEXT_BUFFER] = {};
  char text[TEXT_BUFFER] = {};
  void Load(UINT id) { LoadString(PanelModule(), id, text, TEXT_LIMIT); }
};

// A box of the sequence that only informs.
void Tell(HWND dialog, Texts& texts, UINT id, const std::string& detail = {}) {
  texts.Load(id);
  std::string text = texts.text;
  if (!detail.empty()) text += "\n\n" + detail;
  MessageBox(dialog, text.c_str(), texts.caption, MB_ICONINFORMATION);
}

// Takes back the trial of a dead panel's journal, which this panel holds.
void TakeBack(HWND window, RefreshJournal& journal) {
  const std::optional<RefreshTrial>& trial = journal.Trial();
  if (trial && RateOffered(window, trial->previous) && QueryRefresh(window) == trial->tried)
    SetRefresh(window, trial->previous);
  journal.Remove();
}

// Puts the previous setting back while the driver still runs what the
// trial left; true when the driver runs the previous setting afterwards.
bool PutBack(HWND dialog, std::int32_t leftByTrial, std::int32_t previous) {
  PanelLock lock;
  const std::int32_t now = QueryRefresh(dialog);
  if (now == previous) return true;
  if (now != leftByTrial) return false;
  return ApplyRateSetting(dialog, previous);
}

// The page shows what the driver runs, and a pending click is moot.
void ShowDriverSetting(HWND dialog) {
  BoardPageState& state = PageState();
  state.appliedRate = state.chosenRate = ShowRefreshSetting(dialog);
}

enum class TrialStart { Started, OtherRunning, NoJournal };

// Starts the trial under its journal. Unless Started nothing was changed
// (error: why the journal could not be written). The caller tells the
// user, after the lock is let go.
TrialStart StartTrial(HWND dialog, RefreshJournal& journal, std::int32_t* leftByTrial, bool* accepted,
                      std::string* error) {
  BoardPageState& state = PageState();
  PanelLock lock;
  RefreshJournal found;
  switch (found.Claim()) {
    case RefreshJournal::Found::Live: return TrialStart::OtherRunning;
    case RefreshJournal::Found::Orphaned: TakeBack(dialog, found); break;
    default: break;
  }
  if (!journal.Begin({state.appliedRate, state.chosenRate}, error)) return TrialStart::NoJournal;
  *accepted = ApplyRateSetting(dialog, state.chosenRate);
  *leftByTrial = QueryRefresh(dialog);
  // A driver that settled on another setting: the journal names what it
  // runs, so a crash from here on is still taken back.
  std::string ignored;
  if (*leftByTrial != state.chosenRate) journal.Begin({state.appliedRate, *leftByTrial}, &ignored);
  return TrialStart::Started;
}

// The journal says whether another panel's trial is in progress; a dead
// panel's is taken back on the way.
bool AnotherTrialRunning(HWND dialog) {
  PanelLock lock;
  RefreshJournal found;
  const RefreshJournal::Found state = found.Claim();
  if (state == RefreshJournal::Found::Orphaned) TakeBack(dialog, found);
  return state == RefreshJournal::Found::Live;
}

}  // namespace

UINT ConfirmPeriod() { return confirmPeriod; }
void SetConfirmPeriodForTests(UINT periodMs) { confirmPeriod = periodMs; }

int TimedMessageBox(HWND owner, const char* text, const char* caption, UINT style, UINT periodMs) {
  timedBox.timedOut = false;
  timedBox.caption = caption;
  timedBox.box = nullptr;
  timedBox.finder = SetTimer(nullptr, 0, FIND_BOX_MS, FindBoxTimerProc);
  timedBox.timer = SetTimer(nullptr, 0, periodMs, TimeoutTimerProc);
  int result = MessageBox(owner, text, caption, style);
  KillTimer(nullptr, timedBox.timer);
  if (timedBox.finder) KillTimer(nullptr, timedBox.finder);
  timedBox = TimedBox{timedBox.timedOut};
  return timedBox.timedOut ? RESULT_TIMED_OUT : result;
}

void RecoverUnconfirmedRefresh(HWND window) {
  PanelLock lock;
  RefreshJournal found;
  if (found.Claim() == RefreshJournal::Found::Orphaned) TakeBack(window, found);
}

void ConfirmRefreshChange(HWND dialog) {
  if (sequenceRunning) return;
  sequenceRunning = true;
  struct Done {
    ~Done() { sequenceRunning = false; }
  } done;
  BoardPageState& state = PageState();
  Texts texts;
  LoadString(PanelModule(), IDS_CAPTION, texts.caption, TEXT_LIMIT);
  if (AnotherTrialRunning(dialog)) {
    Tell(dialog, texts, IDS_TRIAL_RUNNING);
    return;
  }
  texts.Load(IDS_WARNING);
  if (MessageBox(dialog, texts.text, texts.caption, MB_ICONWARNING | MB_YESNO) != IDYES) return;
  texts.Load(IDS_NOTICE);
  if (MessageBox(dialog, texts.text, texts.caption, MB_ICONINFORMATION) != IDOK) return;

  RefreshJournal journal;
  std::int32_t leftByTrial = state.appliedRate;
  bool accepted = false;
  std::string error;
  switch (StartTrial(dialog, journal, &leftByTrial, &accepted, &error)) {
    case TrialStart::OtherRunning: Tell(dialog, texts, IDS_TRIAL_RUNNING); return;
    case TrialStart::NoJournal: Tell(dialog, texts, IDS_NO_JOURNAL, error); return;
    case TrialStart::Started: break;
  }
  if (accepted) {
    texts.Load(IDS_KEEP);
    int answer = TimedMessageBox(nullptr, texts.text, texts.caption,
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, confirmPeriod);
    if (answer == RESULT_TIMED_OUT || answer == IDNO) {
      const bool restored = PutBack(dialog, leftByTrial, state.appliedRate);
      journal.Remove();
      if (restored) {
        Tell(dialog, texts, IDS_RESTORED);
      } else {
        ShowDriverSetting(dialog);
      }
    } else {
      // Yes, or a box that failed to appear (0): the new setting stays.
      state.appliedRate = state.chosenRate;
    }
  } else {
    texts.Load(IDS_REFUSED);
    int answer = TimedMessageBox(nullptr, texts.text, texts.caption, MB_ICONERROR, confirmPeriod);
    if (answer == RESULT_TIMED_OUT || answer == IDOK) PutBack(dialog, leftByTrial, state.appliedRate);
    journal.Remove();
    ShowDriverSetting(dialog);
  }
  journal.Remove();
}

}  // namespace vrtpanel
