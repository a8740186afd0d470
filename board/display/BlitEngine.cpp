/*
 * Runs blit jobs on one engine thread that the first Submit or RunAndWait starts. One mutex guards
 * the queue and flags, and one condition variable wakes the thread, waiting callers, WaitIdle and
 * WaitForCompleted. Submit takes a job only when nothing is queued or running. RunAndWait queues
 * behind and blocks on its Done flag. ThreadMain runs each job's work outside the lock, then
 * reports to the listener, numbers the record and calls the observer before clearing busy_.
 */
#include "board/display/BlitEngine.h"

#include "board/Board.h"
#include "platform/base/Threads.h"

namespace board {

BlitEngine& BlitEngine::Instance() {
  static BlitEngine engine;
  return engine;
}

BlitEngine::~BlitEngine() { Stop(); }

void BlitEngine::Stop() {
  // The thread is moved out under the lock and joined outside it, since the thread needs the lock
  // to finish its jobs. A second Stop finds thread_ empty and joins nothing.
  std::thread ending;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    ending = std::move(thread_);
  }
  changed_.notify_all();
  if (ending.joinable()) ending.join();
}

bool BlitEngine::CanBlit() {
  // Read before taking the engine's lock: the board's settings have a lock
  // of their own.
  const int busyEvery = Board::Instance().Settings().BlitBusyEvery;
  std::lock_guard lock(mutex_);
  ++statusQueries_;
  // Example with BlitBusyEvery=3: queries 3, 6, 9 answer busy even when idle. Every query counts,
  // busy or not.
  if (busyEvery > 0 && statusQueries_ % static_cast<std::uint64_t>(busyEvery) == 0) return false;
  return queue_.empty() && !busy_;
}

bool BlitEngine::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !busy_;
}

bool BlitEngine::Submit(const BlitRecord& record, Work work) {
  std::unique_lock lock(mutex_);
  if (!queue_.empty() || busy_ || stop_) return false;
  Job job{record, std::move(work)};
  if (listener_ != nullptr) {
    // Ids are handed out only while a listener is set; otherwise Id stays 0 and ThreadMain skips
    // BlitDone.
    job.Id = ++lastId_;
    listener_->BlitQueued(job.Id, record);
  }
  queue_.push_back(std::move(job));
  // The thread is started under the lock, so two callers cannot both start one.
  if (!thread_.joinable()) thread_ = std::thread([this] { ThreadMain(); });
  lock.unlock();
  changed_.notify_all();
  return true;
}

void BlitEngine::RunAndWait(const BlitRecord& record, Work work) {
  bool done = false;
  std::unique_lock lock(mutex_);
  // After Stop the work is dropped and the caller returns at once.
  if (stop_) return;
  queue_.push_back(Job{record, std::move(work), &done});
  if (!thread_.joinable()) thread_ = std::thread([this] { ThreadMain(); });
  changed_.notify_all();
  changed_.wait(lock, [&] { return done || stop_; });
}

void BlitEngine::ThreadMain() {
  platform::SetCurrentThreadName("brd-blitter");
  std::unique_lock lock(mutex_);
  for (;;) {
    // held_ keeps jobs from being taken, but a stop still wakes the thread.
    changed_.wait(lock, [this] { return stop_ || (!queue_.empty() && !held_); });
    // Blits already queued still finish: their surfaces are waiting for them.
    if (stop_ && (queue_.empty() || held_)) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    job.Task();
    lock.lock();
    if (job.Id != 0 && listener_ != nullptr) listener_->BlitDone(job.Id);
    // Sequence is the completed count, assigned after the work, so it follows completion order.
    job.Record.Sequence = ++completed_;
    // A copy is called, so a SetObserver during the call does not destroy the function that is
    // running.
    const Observer observer = observer_;
    if (observer) {
      lock.unlock();
      observer(job.Record);
      lock.lock();
    }
    // busy_ clears only after the observer returns, so CanBlit and Idle stay false until then.
    busy_ = false;
    if (job.Done) *job.Done = true;
    changed_.notify_all();
  }
}

std::uint64_t BlitEngine::Completed() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

bool BlitEngine::WaitForCompleted(std::uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, so the result is true if the count was reached just as
  // time ran out.
  return changed_.wait_for(lock, timeout, [&] { return completed_ >= count; });
}

bool BlitEngine::WaitIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return queue_.empty() && !busy_; });
}

void BlitEngine::ResetCounters() {
  std::lock_guard lock(mutex_);
  completed_ = 0;
  statusQueries_ = 0;
}

void BlitEngine::SetObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void BlitEngine::Hold(bool hold) {
  {
    std::lock_guard lock(mutex_);
    held_ = hold;
  }
  changed_.notify_all();
}

void BlitEngine::SetListener(BlitListener* listener) {
  std::lock_guard lock(mutex_);
  listener_ = listener;
}

}  // namespace board
