#pragma once
// The capture driver inside the zolvrtsrc element: libZolVrtHW.so loaded
// through the public loader, initialised, set to a standard, input and
// format, and streamed through the stream requests into a queue of buffers
// in memory below 4 GiB that this class owns. Knows nothing of GStreamer.
//
// Threads: the element's threads call the operations (every library call
// is made under one lock, so the library sees one call at a time); the
// library's capture thread calls back with each notification, which only
// records what arrived and never calls the library (a stop waits for that
// thread, so a callback that waited for the lock could never finish).
//
// One per process: the library and the board's callback are process-wide,
// so a second Open while one is open is refused.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "driver_support/include/ZolVrtHWLoader.hpp"

namespace zolgst {

// What a picture attribute is called and which TV parameter type stores it.
enum class Attribute { Brightness, Contrast, Saturation, Hue };
constexpr int ATTRIBUTE_COUNT = 4;

class CaptureStream {
 public:
  CaptureStream() = default;
  ~CaptureStream();
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  // Loads the library (once per process and path) and calls Init. False
  // with a one-line reason; `missing` tells a library that could not be
  // loaded from one that would not start.
  bool Open(const std::string& libraryPath, std::string& error, bool& missing);
  // Ends a stream that runs and calls Fini. Safe to call twice.
  void Close();
  bool IsOpen() const { return open_; }

  // The standard by board index (0-7); false when the library refused it.
  bool SetStandard(int boardIndex);
  // The input by its place in zolhost::Inputs(); a tuner input is tuned to
  // `channel` afterwards.
  void SetInput(int input, int channel);
  void SetAttribute(Attribute attribute, int value);

  // The library's format code, the picture size, and the queue length; the
  // 16-bit format gets its RGB565 table. Stops a stream that runs. False
  // with a reason.
  bool SetFormat(std::uint32_t code, int width, int height, int buffers, std::string& error);
  // The library's frame bytes for the current format.
  std::size_t FrameBytes() const { return frameBytes_; }

  // Initialises and starts the stream at one frame per `intervalMicroseconds`
  // with every buffer queued. False with a reason.
  bool Start(std::uint32_t intervalMicroseconds, std::string& error);
  // Stops, hands back every buffer and ends the stream; nothing arrives
  // after it. Safe when nothing runs.
  void Stop();
  bool Streaming() const { return streaming_; }

  // What Wait found. A frame is in buffer `Buffer`, captured `Milliseconds`
  // after the start on the field clock; the caller reads it and gives the
  // buffer back with Requeue. A drop is a frame that found no buffer.
  struct Event {
    enum Kind { Frame, Dropped, TimedOut, Flushing } What = TimedOut;
    int Buffer = -1;
    std::uint32_t Milliseconds = 0;
  };
  Event Wait(std::chrono::milliseconds timeout);
  // The frame bytes of a buffer handed out by Wait.
  const std::uint8_t* FrameData(int buffer) const;
  // Queues the buffer again (after a frame, or one the library delivered
  // without saying which).
  void Requeue(int buffer);
  // While set, Wait returns Flushing at once (and wakes a waiting call).
  void SetFlushing(bool flushing);

 private:
  // Who holds a buffer: the library (queued), nobody yet (on its way into
  // the queue), or this side (delivered, or never queued).
  enum class Holder { Ours, Queuing, Library };

  static void OnNotify(std::uint32_t target, std::uint32_t value, void* context);
  void Notified(std::uint32_t value);
  void FreeBuffers();

  zolvrthw::Library* library_ = nullptr;  // process-wide, never unloaded
  // Changed under libraryLock_; read by any thread.
  std::atomic<bool> open_{false};
  std::atomic<bool> streaming_{false};
  std::size_t frameBytes_ = 0;
  zolvrthw::FlatBlock table16_;

  // Every call into the library is made holding this lock.
  std::mutex libraryLock_;

  // Shared with the notification callback; guarded by queueLock_. The
  // buffers' header words are read by the callback only for buffers the
  // library holds, which this side does not touch until they are back.
  struct Buffer {
    zolvrthw::FlatBlock Header{ZOLVRTHW_HEADER_SIZE};
    zolvrthw::FlatBlock Frame;
    Holder By = Holder::Ours;
  };
  std::mutex queueLock_;
  std::condition_variable arrived_;
  std::vector<Buffer> buffers_;
  std::deque<Event> events_;
  std::vector<int> reclaimed_;  // delivered without their number; to queue again
  bool collecting_ = false;
  bool flushing_ = false;
};

}  // namespace zolgst
