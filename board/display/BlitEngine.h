#pragma once
// The board's blitter: one thread that carries out blits in the order they
// were queued, as the display hardware's blit FIFO does. The display layer
// (platform/display) hands it the pixel work of each blit as a job; the
// engine only knows the blit's record, so it stays below the window layer.
//
// The FIFO holds one blit: while a blit is queued or in progress, CanBlit
// answers false and Submit refuses, so a caller that must never wait (the
// field service) asks once and skips. [Faults] BlitBusyEvery=N makes every
// Nth CanBlit answer busy although the engine is idle. The display's
// scan-out listens to the asynchronous blits, so it knows the pages still
// being filled.
//
// Threads: any thread may call every operation. The engine thread starts
// with the first job and is stopped (flag, wake, join) by Stop, which the
// board calls before its video memory goes: the engine outlives the board
// (it is made while the board is), and a blit still running at exit would
// write into freed memory. Jobs run on the engine thread, one at a time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/Devices.h"

namespace board {

// What a blit did, for tests that follow the picture blit by blit.
using BlitRecord = platform::BlitRecord;

// Told of every asynchronous blit (Submit) the engine takes, by an id of
// its own, and again when its work is done; never of blits a caller waits
// for (RunAndWait). Both are called under the engine's lock, Done on the
// engine thread right after the work.
class BlitListener {
 public:
  virtual void BlitQueued(std::uint64_t id, const BlitRecord& record) = 0;
  virtual void BlitDone(std::uint64_t id) = 0;

 protected:
  ~BlitListener() = default;
};

class BlitEngine {
 public:
  using Work = std::function<void()>;
  using Observer = std::function<void(const BlitRecord&)>;

  static BlitEngine& Instance();
  ~BlitEngine();
  BlitEngine(const BlitEngine&) = delete;
  BlitEngine& operator=(const BlitEngine&) = delete;

  // Whether a blit can be queued now (the DDGBS_CANBLT question; subject
  // to [Faults] BlitBusyEvery).
  bool CanBlit();
  // The same without the fault: nothing queued or in progress.
  bool Idle() const;
  // Finishes the blits already queued and ends the engine thread; later
  // blits are refused (Submit) or dropped (RunAndWait).
  void Stop();
  // Queues a blit; false, doing nothing, while the FIFO is full.
  bool Submit(const BlitRecord& record, Work work);
  // Queues a blit behind the ones already queued, waiting for room, and
  // waits until it is done (a blit without DDBLT_ASYNC).
  void RunAndWait(const BlitRecord& record, Work work);

  // Completed blits since the last ResetCounters.
  std::uint64_t Completed() const;
  // Waits until Completed() reaches count; false after timeout.
  bool WaitForCompleted(std::uint64_t count, std::chrono::milliseconds timeout) const;
  // Waits until nothing is queued or in progress; false after timeout.
  bool WaitIdle(std::chrono::milliseconds timeout) const;
  // Zeroes the completed count and the busy-fault counter.
  void ResetCounters();

  // Tests: called on the engine thread right after each blit's work, before
  // the next blit starts, so it sees the destination exactly as that blit
  // left it. Null removes it.
  void SetObserver(Observer observer);
  // Tests: while held, queued blits wait (the engine looks busy).
  void Hold(bool hold);
  // The display's scan-out; null removes it.
  void SetListener(BlitListener* listener);

 private:
  BlitEngine() = default;
  struct Job {
    BlitRecord Record;
    Work Task;
    bool* Done = nullptr;  // set under the lock when a waiting caller needs it
    std::uint64_t Id = 0;  // the listener's id of an asynchronous blit; 0 otherwise
  };
  void Enqueue(Job job);
  void ThreadMain();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Job> queue_;     // at most one asynchronous job; waiting jobs line up behind
  bool busy_ = false;         // a job is in progress
  bool held_ = false;
  bool stop_ = false;
  std::uint64_t completed_ = 0;
  std::uint64_t statusQueries_ = 0;
  Observer observer_;
  BlitListener* listener_ = nullptr;
  std::uint64_t lastId_ = 0;
  std::thread thread_;
};

}  // namespace board
