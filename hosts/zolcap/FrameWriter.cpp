/*
 * Runs one writing thread between the capture loop and a VideoOutput. Push copies a frame into a
 * bounded queue under lock_ and wakes Run, which writes frames one at a time outside the lock. The
 * first failed write records its reason in flags the queries read, empties the queue and makes
 * every later Push refuse. Finish sets finishing_ and joins, so queued frames are still written
 * unless writing had stopped.
 */
#include "hosts/zolcap/FrameWriter.h"

#include <pthread.h>

#include <cerrno>

namespace zolcap {

void FrameWriter::Start() { thread_ = std::thread([this] { Run(); }); }

bool FrameWriter::Push(const std::uint8_t* frame, std::size_t bytes, std::int64_t index) {
  {
    std::lock_guard hold(lock_);
    if (stopped_ || finishing_ || queue_.size() >= maxQueued_) return false;
    queue_.push_back({std::vector<std::uint8_t>(frame, frame + bytes), index});
  }
  changed_.notify_one();
  return true;
}

void FrameWriter::Finish() {
  {
    std::lock_guard hold(lock_);
    finishing_ = true;
  }
  changed_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void FrameWriter::Run() {
  pthread_setname_np(pthread_self(), "zolcap-writer");
  for (;;) {
    Pending next;
    {
      std::unique_lock hold(lock_);
      changed_.wait(hold, [this] { return finishing_ || !queue_.empty(); });
      // Returns once finishing with nothing left, or after a failure set stopped_.
      if (queue_.empty() || stopped_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    std::string error;
    const bool written = output_.Write(next.Frame.data(), next.Index, error);
    // errno is saved before the lock is taken, so an EPIPE from a closed standard output survives.
    const int why = errno;
    std::lock_guard hold(lock_);
    if (written) {
      ++written_;
      continue;
    }
    stopped_ = true;
    full_ = output_.Full();
    readerGone_ = why == EPIPE;
    error_ = error;
    queue_.clear();
  }
}

bool FrameWriter::Stopped() const {
  std::lock_guard hold(lock_);
  return stopped_;
}
bool FrameWriter::Full() const {
  std::lock_guard hold(lock_);
  return full_;
}
bool FrameWriter::ReaderGone() const {
  std::lock_guard hold(lock_);
  return readerGone_;
}
std::string FrameWriter::Error() const {
  std::lock_guard hold(lock_);
  return error_;
}
int FrameWriter::Written() const {
  std::lock_guard hold(lock_);
  return written_;
}

}  // namespace zolcap
