#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>

#include "platform/base/Faults.h"
#include "platform/base/Threads.h"
#include "platform/ui/MenuMode.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WindowTree.h"

namespace platform {

using Clock = std::chrono::steady_clock;

// One per thread that has windows. Posted messages come from any thread;
// timers and the quit flag belong to the owner but share the mutex so that a
// post can be checked against them in one place.
class ThreadQueue {
 public:
  struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT period = 0;
    TIMERPROC callback = nullptr;
    Clock::time_point due;
  };

  std::mutex mutex;
  std::condition_variable changed;
  struct Posted {
    MSG msg;
    bool input = false;    // keys and mouse: taken after the posted messages
    bool toFocus = false;  // keyboard input: for the focus when it is taken
  };
  std::deque<Posted> posted;
  std::uint64_t postCount = 0;  // every post and quit; WaitMessage waits for a new one
  std::uint64_t seenCount = 0;  // postCount at the last look into the queue
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 0x7FF0;
  std::atomic<Presenter*> presenter{nullptr};
};

namespace {

constexpr UINT TIMER_MINIMUM_MS = 10;

// Keys held down, as of the key messages the thread has taken so far: a
// handler asks for Shift at the moment its own key was pressed.
thread_local std::array<bool, 256> keysDown{};

void NoteKey(const MSG& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) keysDown[msg.wParam & 0xFF] = true;
  if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) keysDown[msg.wParam & 0xFF] = false;
}

// The keyboard as PostKeystroke has given it so far, for every thread:
// which keys are down and whether Alt went down with no other key since.
// One keystroke's messages are made and posted under the lock, so the
// state and the queue agree.
std::mutex keyboardMutex;
std::array<std::atomic<bool>, 256> asyncDown{};
bool altAlone = false;  // under keyboardMutex

bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

bool InRange(UINT message, UINT low, UINT high) {
  return (low == 0 && high == 0) || (message >= low && message <= high);
}

bool ForWindow(HWND filter, HWND target) {
  return filter == nullptr || target == filter || IsChild(filter, target);
}

void Signal(ThreadQueue& queue) {
  queue.changed.notify_all();
  if (Presenter* p = queue.presenter.load()) p->Wake();
}

bool Post(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg, bool input = false, bool toFocus = false) {
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->posted.push_back({msg, input, toFocus});
    ++queue->postCount;
  }
  Signal(*queue);
  return true;
}

std::shared_ptr<ThreadQueue> QueueOf(HWND window) {
  std::lock_guard<std::mutex> lock(TreeMutex());
  return IsLiveLocked(window) ? window->queue : nullptr;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  return msg;
}

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
  thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  return queue;
}

void WakeQueue(ThreadQueue& queue) { Signal(queue); }

void RemoveWindowTimers(HWND window) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  auto& timers = queue->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const ThreadQueue::Timer& t) { return t.window == window; }),
               timers.end());
}

void SetPresenter(Presenter* presenter) { CurrentQueue()->presenter = presenter; }
Presenter* GetPresenter() { return CurrentQueue()->presenter.load(); }

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    for (auto& [top, queue] : AllTopLevelQueues()) Post(queue, MakeMessage(top, message, wParam, lParam));
    return TRUE;
  }
  std::shared_ptr<ThreadQueue> queue = window ? QueueOf(window) : CurrentQueue();
  if (!queue) return FALSE;
  return Post(queue, MakeMessage(window, message, wParam, lParam)) ? TRUE : FALSE;
}

BOOL PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindowEnabled(window) || !IsWindowEnabled(TopLevelOf(window))) return FALSE;
  std::shared_ptr<ThreadQueue> queue = QueueOf(window);
  return queue && Post(queue, MakeMessage(window, message, wParam, lParam), IsInput(message)) ? TRUE : FALSE;
}

BOOL PostKeyboardInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue = QueueOf(window);
  return queue && Post(queue, MakeMessage(window, message, wParam, lParam), true, true) ? TRUE : FALSE;
}

namespace {

bool KeyDown(WPARAM key) { return asyncDown[key & 0xFF].load(); }

LPARAM KeyParam(bool alt, bool wasDown, bool up) {
  WORD flags = (alt ? KF_ALTDOWN : 0) | (wasDown ? KF_REPEAT : 0) | (up ? KF_UP : 0);
  return MAKELPARAM(1, flags);
}

// One key going down or up, as its message; `elsewhere` marks a release
// that happened while another program had the keyboard. Caller holds
// keyboardMutex.
void PostKeyLocked(HWND window, WPARAM key, bool up, bool repeat, bool elsewhere) {
  const bool control = KeyDown(VK_CONTROL);
  if (!up) {
    const bool wasDown = KeyDown(key) || repeat;
    if (key == VK_MENU) altAlone = altAlone || !wasDown;
    else altAlone = false;
    asyncDown[key & 0xFF] = true;
    const bool alt = KeyDown(VK_MENU) && !control;
    const UINT message = alt || key == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
    PostKeyboardInput(window, message, key, KeyParam(alt, wasDown, false));
    return;
  }
  bool alt = KeyDown(VK_MENU) && !control;
  if (key == VK_MENU) alt = alt && altAlone && !elsewhere;
  asyncDown[key & 0xFF] = false;
  if (key == VK_MENU) altAlone = false;
  const UINT message = alt || key == VK_F10 ? WM_SYSKEYUP : WM_KEYUP;
  PostKeyboardInput(window, message, key, KeyParam(alt, true, true));
}

// Brings a modifier to the state the keyboard reports with a key.
void SyncModifierLocked(HWND window, WPARAM modifier, bool held, WPARAM key) {
  if (key == modifier || KeyDown(modifier) == held) return;
  PostKeyLocked(window, modifier, !held, false, !held);
}

}  // namespace

BOOL PostKeystroke(HWND window, WPARAM virtualKey, UINT flags, WPARAM character) {
  if (!QueueOf(window) || virtualKey == 0 || virtualKey > 0xFF) return FALSE;
  std::lock_guard<std::mutex> lock(keyboardMutex);
  SyncModifierLocked(window, VK_SHIFT, flags & KEYSTROKE_SHIFT, virtualKey);
  SyncModifierLocked(window, VK_CONTROL, flags & KEYSTROKE_CONTROL, virtualKey);
  SyncModifierLocked(window, VK_MENU, flags & KEYSTROKE_ALT, virtualKey);
  const bool up = flags & KEYSTROKE_UP;
  PostKeyLocked(window, virtualKey, up, flags & KEYSTROKE_REPEAT, false);
  if (up || character == 0) return TRUE;
  const bool alt = KeyDown(VK_MENU) && !KeyDown(VK_CONTROL);
  const bool repeat = (flags & KEYSTROKE_REPEAT) != 0;
  return PostKeyboardInput(window, alt ? WM_SYSCHAR : WM_CHAR, character, KeyParam(alt, repeat, false));
}

std::int16_t GetAsyncKeyState(int virtualKey) {
  return KeyDown(static_cast<WPARAM>(virtualKey)) ? std::int16_t(-0x8000) : std::int16_t(0);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    for (HWND top : TopLevelWindows()) SendMessage(top, message, wParam, lParam);
    return 0;
  }
  Window* w = Live(window);
  if (!w || w->thread != std::this_thread::get_id()) return 0;
  ++w->callDepth;
  LRESULT result = w->proc ? w->proc(window, message, wParam, lParam)
                           : DefWindowProc(window, message, wParam, lParam);
  if (--w->callDepth == 0 && w->gone) delete w;
  return result;
}

namespace {

// Keys typed ahead reach the window that has the focus by the time they are
// taken, as a Tab or a dialog opened before them may have moved it. False
// when nobody can take the key: it is dropped.
bool AimAtFocus(MSG& msg) {
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) target = Live(msg.hwnd);
  if (!target || !IsWindowEnabled(target) || !IsWindowEnabled(TopLevelOf(target))) return false;
  msg.hwnd = target;
  return true;
}

// The first message of one kind (posted, or input) that the filter lets
// through; keyboard input nobody can take is dropped on the way.
bool TakeFirst(ThreadQueue& queue, bool input, MSG* msg, HWND window, UINT filterMin, UINT filterMax,
               bool remove) {
  for (auto it = queue.posted.begin(); it != queue.posted.end();) {
    if (it->input != input) {
      ++it;
      continue;
    }
    if (it->toFocus && !AimAtFocus(it->msg)) {
      it = queue.posted.erase(it);
      continue;
    }
    if (!InRange(it->msg.message, filterMin, filterMax) || !ForWindow(window, it->msg.hwnd)) {
      ++it;
      continue;
    }
    *msg = it->msg;
    if (remove) {
      queue.posted.erase(it);
      NoteKey(*msg);
    }
    return true;
  }
  return false;
}

}  // namespace

BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  auto queue = CurrentQueue();
  if (Presenter* p = queue->presenter.load()) p->Pump();
  bool remove = (removeFlags & PM_REMOVE) != 0;
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->seenCount = queue->postCount;
  if (TakeFirst(*queue, false, msg, window, filterMin, filterMax, remove)) return TRUE;
  if (queue->quit) {
    *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0);
    if (remove) queue->quit = false;
    return TRUE;
  }
  if (TakeFirst(*queue, true, msg, window, filterMin, filterMax, remove)) return TRUE;
  if (!InRange(WM_TIMER, filterMin, filterMax)) return FALSE;
  Clock::time_point now = Clock::now();
  for (auto& timer : queue->timers) {
    if (timer.due > now || (window && (!timer.window || !ForWindow(window, timer.window)))) continue;
    *msg = MakeMessage(timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.callback));
    if (remove) timer.due = now + std::chrono::milliseconds(timer.period);
    return TRUE;
  }
  return FALSE;
}

BOOL WaitMessage() {
  auto queue = CurrentQueue();
  for (;;) {
    std::unique_lock<std::mutex> lock(queue->mutex);
    if (queue->postCount != queue->seenCount) return TRUE;
    Clock::time_point now = Clock::now();
    Clock::time_point due = Clock::time_point::max();
    for (const auto& timer : queue->timers) due = std::min(due, timer.due);
    if (due <= now) return TRUE;
    Presenter* presenter = queue->presenter.load();
    if (!presenter) {
      auto arrived = [&] { return queue->postCount != queue->seenCount; };
      if (due == Clock::time_point::max()) queue->changed.wait(lock, arrived);
      else queue->changed.wait_until(lock, due, arrived);
      continue;
    }
    lock.unlock();
    DWORD timeout = INFINITE;
    if (due != Clock::time_point::max()) {
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
      timeout = static_cast<DWORD>(std::max<long long>(1, ms));
    }
    presenter->Wait(timeout);
    presenter->Pump();
  }
}

BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  while (!PeekMessage(msg, window, filterMin, filterMax, PM_REMOVE)) WaitMessage();
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto callback = reinterpret_cast<TIMERPROC>(msg->lParam);
    callback(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (MenuModeTakesMessage(*msg)) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

std::int16_t GetKeyState(int virtualKey) {
  return keysDown[static_cast<unsigned>(virtualKey) & 0xFF] ? std::int16_t(-0x8000) : std::int16_t(0);
}

void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->quit = true;
    queue->quitCode = exitCode;
    ++queue->postCount;
  }
  Signal(*queue);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC callback) {
  if (CallFails("SetTimer")) return 0;
  if (window) {
    Window* w = Live(window);
    if (!w || w->thread != std::this_thread::get_id()) return 0;
  }
  auto queue = CurrentQueue();
  ThreadQueue::Timer timer;
  timer.window = window;
  timer.period = std::max(elapseMs, TIMER_MINIMUM_MS);
  timer.callback = callback;
  timer.due = Clock::now() + std::chrono::milliseconds(timer.period);
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    auto& timers = queue->timers;
    auto same = std::find_if(timers.begin(), timers.end(), [&](const ThreadQueue::Timer& t) {
      return t.window == window && t.id == id;
    });
    // A thread timer keeps its id only when it names a running one.
    if (!window && same == timers.end()) id = queue->nextThreadTimerId++;
    timer.id = id;
    if (same != timers.end()) *same = timer;
    else timers.push_back(timer);
  }
  Signal(*queue);
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  auto& timers = queue->timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const ThreadQueue::Timer& t) {
    return t.window == window && t.id == id;
  });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

bool PumpOneModal(HWND dialog) {
  MSG msg;
  if (!GetMessage(&msg, nullptr, 0, 0)) {
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  if (!IsDialogMessage(dialog, &msg)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

}  // namespace platform
