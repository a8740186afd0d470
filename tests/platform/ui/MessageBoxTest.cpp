/*
 * Tests the message box emulation in three modes. Headless, it prints caption and text to stderr
 * and answers the default button. With a presenter, the presenter decides whether the box waits
 * for a user. With a responder callback, the callback gives the answer, optionally after a delay.
 * TimedMessageBox mirrors a caller that closes the box with a thread timer and turns such a close
 * into -1. The fixture resets the tick count before each test and clears the responder and delay
 * afterwards, because both are process-wide settings that would carry into later tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/base/MessageBox.h"
#include "platform/base/Threads.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Resources.h"
#include "tests/platform/ui/support/MessageLog.h"

using namespace platform;

namespace {

// The timed box of the refresh confirmation, as the panel builds it.
bool timedOut = false;
// Counts timer firings within one test; SetUp resets it, and some tests' own timer lambdas bump it
// too.
int ticks = 0;
// While the box is open the active window is the box itself, so this ends it with result 0 and
// flags the timeout.
void CALLBACK_TimeoutTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  timedOut = true;
  ++ticks;
  if (HWND active = GetActiveWindow()) EndDialog(active, 0);
}

int TimedMessageBox(HWND owner, const char* text, const char* caption, UINT style, UINT periodMs) {
  timedOut = false;
  // timedOut is cleared first, so a flag left by an earlier call cannot turn a real answer into
  // -1. A window-less timer with id 0 gets a fresh id, and it is killed once the box returns so it
  // cannot fire later.
  UINT_PTR timer = SetTimer(nullptr, 0, periodMs, CALLBACK_TimeoutTimerProc);
  int result = MessageBox(owner, text, caption, style);
  KillTimer(nullptr, timer);
  // A box ended by the timer returns 0 from EndDialog, so the flag rather than the result marks a
  // timeout. For example, IDYES given before the 60 ms period stays IDYES.
  return timedOut ? -1 : result;
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { ticks = 0; }
  void TearDown() override {
    SetMessageBoxResponder(nullptr);
    SetMessageBoxAnswerDelay(0);
  }
};

TEST_F(MessageBoxTest, HeadlessBoxPrintsAndAnswersTheDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  };
  // Each default follows from the button set and the MB_DEFBUTTON flag. YESNO with DEFBUTTON2
  // gives IDNO, OKCANCEL with DEFBUTTON2 gives IDCANCEL, and an icon with no button set answers
  // IDOK as a single OK box.
  const Case cases[] = {{MB_OK | MB_ICONERROR, IDOK},
                        {MB_YESNO | MB_ICONWARNING, IDYES},
                        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
                        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                        {MB_ICONINFORMATION, IDOK}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Could not initialize ZOL", "ZOLTV_DEVUVE", c.type), c.answer);
    // The printed line is caption, colon, space, text and a newline, whatever icon the style
    // holds.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZOLTV_DEVUVE: Could not initialize ZOL\n");
  }
  EXPECT_EQ(GetActiveWindow(), nullptr) << "the box is gone";
}

// A presenter that shows nothing; only whether a user could answer matters.
class BlindPresenter final : public Presenter {
 public:
  explicit BlindPresenter(bool interactive) : interactive_(interactive) {}
  void Pump() override {}
  // Sleeps at most 5 ms per wait, so a waiting box keeps returning to its loop and timers still
  // get their turn.
  void Wait(DWORD timeoutMs) override { Sleep(std::min<DWORD>(timeoutMs, 5)); }
  void Wake() override {}
  void Forget(HWND) override {}
  bool Interactive() const override { return interactive_; }

 private:
  bool interactive_;
};

TEST_F(MessageBoxTest, APresentedBoxWaitsForAUserOnlyWhereOneCanSeeIt) {
  struct Case {
    bool interactive;
    int result;  // -1: still open when the 50 ms timer came
    const char* printed;
  };
  // An interactive presenter leaves the box waiting, so only the 50 ms timer ends it and nothing
  // is printed. A non-interactive one makes the box print and answer its default, IDNO here,
  // before the timer fires.
  const Case cases[] = {{true, -1, ""}, {false, IDNO, "c: nobody\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interactive);
    BlindPresenter presenter(c.interactive);
    SetPresenter(&presenter);
    testing::internal::CaptureStderr();
    EXPECT_EQ(TimedMessageBox(nullptr, "nobody", "c", MB_YESNO | MB_DEFBUTTON2, 50), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    // The presenter lives on the stack inside the loop, so it is unset before the iteration ends.
    SetPresenter(nullptr);
  }
}

TEST_F(MessageBoxTest, ResponderSeesTheRequestAndItsAnswerCountsEvenDelayed) {
  MessageBoxRequest got;
  // The responder's answer stands in for a user's, and it receives the caption, text and style
  // exactly as passed.
  SetMessageBoxResponder([&](const MessageBoxRequest& r) {
    got = r;
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "Keep?", "Quellmar Refresh Rate", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(got.caption, "Quellmar Refresh Rate");
  EXPECT_EQ(got.text, "Keep?");
  EXPECT_EQ(got.type, MB_YESNO | MB_ICONQUESTION);

  // With a 120 ms delay the box stays open before returning the responder's answer. A 20 ms thread
  // timer must fire at least twice during that time.
  SetMessageBoxAnswerDelay(120);
  UINT_PTR counter = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MessageBox(nullptr, "Keep?", "c", MB_YESNO), IDNO);
  KillTimer(nullptr, counter);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
  EXPECT_GE(ticks, 2) << "thread timers fire while the box is open";
}

TEST_F(MessageBoxTest, ThreadTimerClosesTheActiveBoxWithResultZero) {
  // MessageBoxNoAnswer keeps the box open, so only the timers can close it.
  SetMessageBoxResponder([](const MessageBoxRequest&) { return MessageBoxNoAnswer; });
  static HWND boxSeen;
  static char className[16];
  boxSeen = nullptr;
  // This 10 ms one-shot timer records the active window while the box is open and kills itself. It
  // does not touch ticks, so ticks equals 1 from the single 60 ms timeout.
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    boxSeen = GetActiveWindow();
    GetClassName(boxSeen, className, sizeof className);
    KillTimer(nullptr, id);
  });
  int r = TimedMessageBox(nullptr, "Windows has changed your display's refresh rate.", "c",
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 60);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(ticks, 1);
  ASSERT_NE(boxSeen, nullptr) << "the box was the active window";
  EXPECT_STREQ(className, "#32770");
  // After the timeout, the recorded box window no longer exists.
  EXPECT_FALSE(IsWindow(boxSeen));

  // Answered before the period: the timer's flag stays clear.
  SetMessageBoxResponder([](const MessageBoxRequest&) { return IDYES; });
  EXPECT_EQ(TimedMessageBox(nullptr, "t", "c", MB_YESNO, 60), IDYES);
}

TEST_F(MessageBoxTest, OwnedBoxDisablesItsOwnerWhileOpen) {
  uitest::ResetLog();
  HWND owner = CreateWindowEx(0, uitest::LOGGING_CLASS, "page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  static HWND ownerSeen;
  static BOOL enabledInside;
  ownerSeen = owner;
  enabledInside = TRUE;
  // Both the responder and a 10 ms timer sample whether the owner is enabled while the box is
  // open; the 20 ms delay keeps the box open until the timer has fired.
  SetMessageBoxResponder([](const MessageBoxRequest&) {
    enabledInside = IsWindowEnabled(ownerSeen);
    return IDOK;
  });
  SetMessageBoxAnswerDelay(20);
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    enabledInside = IsWindowEnabled(ownerSeen);
    KillTimer(nullptr, id);
  });
  EXPECT_EQ(MessageBox(owner, "t", "c", MB_ICONINFORMATION), IDOK);
  EXPECT_FALSE(enabledInside);
  // Once the box returns, the owner is enabled again and becomes the active window once more.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  DestroyWindow(owner);
}

TEST_F(MessageBoxTest, LoadStringCopiesAtMostSizeMinusOneCharacters) {
  static const ModuleResources strings = [] {
    ModuleResources r;
    r.strings[1] = "Quellmar Refresh Rate";
    return r;
  }();
  HMODULE module = RegisterModule("uitest-strings");
  SetModuleResources(module, &strings);
  EXPECT_EQ(GetModuleHandle("uitest-strings"), module);
  EXPECT_EQ(GetModuleHandle("never-loaded"), nullptr);
  char buffer[32];
  // The returned count excludes the terminator, so the whole 21-character string fits in 32. A
  // size of 9 copies 8 characters plus the terminator. Missing id 7 returns 0 and leaves an empty
  // buffer, and a size of 0 returns 0.
  EXPECT_EQ(LoadString(module, 1, buffer, 256 > 32 ? 32 : 256), 21);
  EXPECT_STREQ(buffer, "Quellmar Refresh Rate");
  EXPECT_EQ(LoadString(module, 1, buffer, 9), 8);
  EXPECT_STREQ(buffer, "Quellmar");
  EXPECT_EQ(LoadString(module, 7, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(LoadString(module, 1, buffer, 0), 0);
}

}  // namespace
