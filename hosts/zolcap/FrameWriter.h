#pragma once
// The stream's writing thread: the capture loop hands each delivered frame
// over as a copy and queues its buffer again at once, so an encoder or a
// disk that is briefly slower than the frame rate costs no frame. The
// queue holds a bounded number of frames; a frame that finds it full is
// refused (the caller counts it as dropped) rather than letting memory grow
// without end behind an encoder that cannot keep up.
//
// Threads: Push and the queries are the capture loop's; the thread owns
// the VideoOutput from Start until Finish.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/zolcap/VideoOutput.h"

namespace zolcap {

class FrameWriter {
 public:
  FrameWriter(VideoOutput& output, std::size_t maxQueued) : output_(output), maxQueued_(maxQueued) {}
  ~FrameWriter() { Finish(); }
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  void Start();
  // Queues a copy of the frame for its place on the timeline; false when
  // the queue is full or the writer has stopped.
  bool Push(const std::uint8_t* frame, std::size_t bytes, std::int64_t index);
  // Writes what is queued, then ends the thread. Safe to call twice.
  void Finish();

  // Why writing stopped: a write failed (Error() says why; Full() when the
  // disk or the file size limit was reached; ReaderGone() when the reader
  // of standard output went away). False while all is well.
  bool Stopped() const;
  bool Full() const;
  bool ReaderGone() const;
  std::string Error() const;
  int Written() const;

 private:
  struct Pending {
    std::vector<std::uint8_t> Frame;
    std::int64_t Index;
  };
  void Run();

  VideoOutput& output_;
  const std::size_t maxQueued_;
  std::thread thread_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Pending> queue_;  // guarded by lock_, as is what follows
  bool finishing_ = false;
  bool stopped_ = false;
  bool full_ = false;
  bool readerGone_ = false;
  std::string error_;
  int written_ = 0;
};

}  // namespace zolcap
