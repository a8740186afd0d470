/*
 * Tests the thread message queue: ordering of posted messages against quit, peeking with filters,
 * waking a blocked pump from another thread, broadcasts, timers and dropped input. Each test gets
 * a fresh top-level window of the logging class and a cleared log. TearDown destroys the window
 * and drains the queue, so leftover posts and timer messages cannot reach the next test.
 * ProcessCpuSeconds lets two tests check that waiting for messages blocks rather than spins.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "platform/base/Threads.h"
#include "platform/ui/Messages.h"
#include "tests/platform/ui/support/MessageLog.h"

using namespace platform;

namespace {

// Sums the user and system CPU time of the whole process, in seconds, with microseconds scaled by
// 1e6.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::ResetLog();
    window_ = CreateWindowEx(0, uitest::LOGGING_CLASS, "w", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND window_ = nullptr;
};

TEST_F(MessageQueueTest, GetMessageReturnsZeroForQuitAfterThePostedMessages) {
  // The quit is posted between two messages, yet GetMessage still returns both before it reports
  // quit. Quit therefore surfaces only once the queue is otherwise empty, and its wParam holds the
  // exit code 7.
  PostMessage(window_, WM_USER, 1, 0);
  PostQuitMessage(7);
  PostMessage(window_, WM_USER, 2, 0);
  MSG msg;
  std::vector<WPARAM> seen;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    seen.push_back(msg.wParam);
    DispatchMessage(&msg);
  }
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
}

TEST_F(MessageQueueTest, PeekWithoutRemovingLeavesTheMessageAndFiltersByWindowAndRange) {
  PostMessage(window_, WM_USER + 5, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5);
  // The key range excludes WM_USER + 5, so nothing matches. The earlier PM_NOREMOVE peek left the
  // message in place for the window-filtered peek that follows.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, window_);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, PostFromAnotherThreadWakesAWaitingPump) {
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(window_, WM_USER + 9, 0, 0);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 9);
  poster.join();
  // An address that is not a window handle makes PostMessage fail.
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(&msg), WM_USER, 0, 0));  // not a window
}

TEST_F(MessageQueueTest, BroadcastFromAnotherThreadReachesEveryTopLevelWindow) {
  HWND child = CreateWindowEx(0, uitest::LOGGING_CLASS, "child", WS_CHILD, 0, 0, 1, 1, window_, nullptr,
                              nullptr, nullptr);
  // The broadcast is posted from another thread, which is joined before peeking, so every copy is
  // already queued; the child window gets none.
  std::thread([] { PostMessage(HWND_BROADCAST, WM_DISPLAYCHANGE, 16, MAKELPARAM(640, 480)); }).join();
  MSG msg;
  std::vector<HWND> targets;
  while (PeekMessage(&msg, nullptr, WM_DISPLAYCHANGE, WM_DISPLAYCHANGE, PM_REMOVE)) targets.push_back(msg.hwnd);
  EXPECT_EQ(targets, std::vector<HWND>{window_}) << "top-level windows only, not " << child;
}

TEST_F(MessageQueueTest, AnIdlePumpUsesNoProcessorTime) {
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    PostMessage(window_, WM_USER, 0, 0);
  });
  double before = ProcessCpuSeconds();
  MSG msg;
  while (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
  double used = ProcessCpuSeconds() - before;
  poster.join();
  EXPECT_LT(used, 0.05) << "the pump spun while idle";
}

TEST_F(MessageQueueTest, WindowTimersRepeatAndThreadTimersCallTheirCallbackWithANewId) {
  static int threadTicks = 0;
  static UINT_PTR tickedId = 0;
  threadTicks = 0;
  // A window timer with no callback returns its given id 1 and arrives as logged WM_TIMER
  // messages. A thread timer returns a fresh nonzero id, which a second thread timer does not
  // reuse.
  EXPECT_EQ(SetTimer(window_, 1, 20, nullptr), 1u);
  UINT_PTR threadTimer = SetTimer(nullptr, 0, 20, [](HWND w, UINT m, UINT_PTR id, DWORD) {
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(m, WM_TIMER);
    tickedId = id;
    ++threadTicks;
  });
  ASSERT_NE(threadTimer, 0u);
  EXPECT_NE(SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {}), threadTimer);
  uitest::Log().clear();
  double before = ProcessCpuSeconds();
  MSG msg;
  while (threadTicks < 3 && GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
  EXPECT_LT(ProcessCpuSeconds() - before, 0.05);
  EXPECT_EQ(tickedId, threadTimer);
  EXPECT_GE(uitest::Only({WM_TIMER}).size(), 2u);
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
  // Killing the same id a second time fails because that timer is already gone.
  EXPECT_FALSE(KillTimer(nullptr, threadTimer));
  EXPECT_TRUE(KillTimer(window_, 1));
}

TEST_F(MessageQueueTest, TimersOfADestroyedWindowStop) {
  SetTimer(window_, 3, 10, nullptr);
  DestroyWindow(window_);
  // Destroying the window removed its timer, so killing it fails; a new window is created so that
  // TearDown has one to destroy.
  EXPECT_FALSE(KillTimer(window_, 3));
  window_ = CreateWindowEx(0, uitest::LOGGING_CLASS, "w", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
}

TEST_F(MessageQueueTest, InputToADisabledWindowIsDropped) {
  EnableWindow(window_, FALSE);
  // PostInputMessage refuses input while the window is disabled and accepts it once the window is
  // enabled again.
  EXPECT_FALSE(PostInputMessage(window_, WM_KEYDOWN, VK_F12, 0));
  EnableWindow(window_, TRUE);
  EXPECT_TRUE(PostInputMessage(window_, WM_KEYDOWN, VK_F12, 0));
}

}  // namespace
