#pragma once
// The frame grabber: turns the live UYVY video of the capture core into
// frames in the capture driver's buffers, one at a time (GrabFrame) or as a
// timed stream into a queue of the driver's buffer headers
// (StreamCaptureRequest). It owns one capture buffer in system memory, into
// which the overlay output copies a field on request (RequestGrab), and
// converts out of that buffer into the driver's pixel format.
//
// Threads. The library calls everything public on a driver's thread, one
// call at a time (the library's lock), except StreamCaptureRequest, which
// the driver may also make from inside its notification callback: on the
// capture thread while a frame is delivered, or on its own thread while a
// reset hands headers back. The capture thread lives from StreamInit until
// it sees Running cleared after a wake-up; the overlay output's field
// service performs the copies and sets the completion event.
//
// StreamLock guards the stream's state (the queue, the flags' changes, the
// frame index, the pending copy) between the driver's thread and the
// capture thread; it is never held while the driver is called back, and a
// stop waits for the capture thread's delivery with the lock released, so
// the delivery's callback may make requests of its own. The flags are
// atomic as well, for the few reads outside the lock. The input format
// does not change while a stream is initialised (SetFormat is refused
// then), so the capture thread converts without the lock.
//
// Ownership. The video input and the overlay output are borrowed and must
// outlive the grabber. The capture buffer, the completion event, the
// notification records and the thread are owned. Buffer headers, frame
// memory and translation tables are the driver's, reached by their flat
// 32-bit addresses, and checked to lie within the flat range before use.
// Non-copyable and non-movable: the thread holds `this`.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "driver_support/CopyRequestLog.h"
#include "platform/base/Threads.h"
#include "platform/base/Types.h"

class VideoInput;
class OverlayOutput;
class FrameGrabber;

// The view of a captured frame handed to a conversion routine: packed UYVY,
// Lines lines of Width pixels, Stride bytes apart, top line first.
struct CapturedFrame {
  const std::uint8_t* Data = nullptr;
  int Stride = 0;
  int Width = 0;
  int Lines = 0;
};

// Converts the captured frame into dest; wait non-zero asks for a new frame
// first. Answers 0 converted, 1 no frame, 2 no format.
using ConversionRoutine = std::uint32_t (*)(FrameGrabber& grabber, std::uint8_t* dest,
                                            std::uint32_t wait);

class FrameGrabber {
 public:
  // Answers of StreamCaptureRequest besides 0.
  static constexpr std::uint32_t REFUSED = 1;
  static constexpr std::uint32_t STILL_QUEUED = 3;
  static constexpr std::uint32_t NO_CAPTURE_BUFFER = 18;
  static constexpr std::uint32_t GRAB_TIMEOUT_MS = 1000;
  static constexpr std::uint32_t NO_SIGNAL = 0xFFFFFFFF;
  // The largest picture the board digitises: 800 pixels, a 576-line frame.
  static constexpr std::uint32_t MAX_WIDTH = 800;
  static constexpr std::uint32_t MAX_HEIGHT = 576;

  // What the simulated board's settings may change for tests ([Driver]
  // keys, read by the library at Init); a driver always gets the defaults.
  struct TestSettings {
    // How long a waiting grab waits for its copy.
    std::uint32_t GrabTimeoutMs = GRAB_TIMEOUT_MS;
    // StreamStart begins the timeline at this frame, with the field clock
    // just before the frame's due time, as if the stream had run that long.
    std::uint32_t StreamFirstFrame = 0;
    // Where every copy request is recorded ("": nowhere).
    std::string CopyRequestLogPath;
  };

  // Creates the completion event and hands it to the overlay output. Valid()
  // tells whether that worked.
  FrameGrabber(VideoInput& input, OverlayOutput& overlay, const TestSettings& settings);
  // Ends a capture thread that still lives (flag, wake, join), takes the
  // event back from the overlay output and frees the capture buffer (the
  // library destroys the grabber while the field service may still run).
  // Never called from the capture thread or a callback.
  ~FrameGrabber();
  FrameGrabber(const FrameGrabber&) = delete;
  FrameGrabber& operator=(const FrameGrabber&) = delete;

  bool Valid() const;

  // Whether this thread is inside a notification or signal callback the
  // grabber made (on any thread), and the grabber whose capture thread this
  // is (null on every other thread).
  static bool InCallback();
  static FrameGrabber* OfCaptureThread();

  // A stream is initialised (StreamInit until StreamFini): the format
  // cannot change.
  bool StreamInitialised() const { return Running.load(); }

  // Held by the library while it changes what the capture is made of (the
  // standard, the capture size, the format), which a stream's next copy
  // request reads. SetFormat and CaptureSizeChanged are called with it.
  std::unique_lock<std::mutex> HoldRequests();
  // The change step of SetInputFormat, after the capture has been released
  // and with the requests held; the size is one the board can capture
  // (at most MAX_WIDTH x MAX_HEIGHT). Chooses the routine, replaces the
  // capture buffer and sets the capture size. 0, or 2 for the refused code
  // 4.
  std::uint32_t SetFormat(std::uint32_t width, std::uint32_t height, std::uint32_t code);
  // The capture size of the video input may have changed (any reconfigure
  // step; requests held): frame copies are asked for only while they fit
  // the capture buffer.
  void CaptureSizeChanged();
  // 0, or 1 when a table would end past 4 GiB (nothing changed then).
  std::uint32_t SetTranslationTables(std::uint32_t table8, std::uint32_t table16,
                                     std::uint32_t mode);

  std::uint32_t GrabFrame(std::uint32_t destination, std::uint32_t wait);
  std::uint32_t StreamCaptureRequest(std::uint32_t request, std::uint32_t argument);

  // For the conversion routines: the captured frame, after a fresh copy when
  // wait is non-zero. False when there is no capture buffer, when no copy
  // was ever made into it, or when the copy did not come within the grab
  // timeout.
  bool ObtainFrame(std::uint32_t wait, CapturedFrame& frame);
  // The translation mode with its tables, as given together (a table may
  // be null: never given).
  struct TranslationTables {
    std::uint32_t Mode = 2;
    const std::uint8_t* Table8 = nullptr;
    const std::uint8_t* Table16 = nullptr;
  };
  TranslationTables CurrentTables();

 private:
  using Lock = std::unique_lock<std::mutex>;

  std::uint32_t StreamInit(std::uint32_t interval);
  std::uint32_t StreamFini();
  std::uint32_t StreamAddBuffer(std::uint32_t header);
  std::uint32_t StreamStart();
  std::uint32_t StreamStop(Lock& lock);
  std::uint32_t StreamReset();
  std::uint32_t StreamTakeBuffer();

  // Bytes of a converted frame in the current format.
  std::uint64_t FrameBytes() const;
  // The queue of the driver's headers (StreamLock held). The order is kept
  // here, not in the headers' link words, which the library writes but
  // never follows: a header cannot be queued twice or linked to itself.
  void Enqueue(std::uint8_t* header);
  std::uint8_t* Dequeue();
  // Asks the overlay output for the next copy into the capture buffer
  // (StreamLock held); kind and frame are for the copy request log.
  bool RequestCopy(std::uint32_t dueMs, const char* kind, std::uint32_t frame);
  // A waiting grab's copy (no stream initialised): asked for, waited for
  // at most the grab timeout, and withdrawn when it did not come.
  bool WaitForCopy();
  // The due time of a stream's frame: frame x interval / 1000 ms, rounded
  // to the nearest millisecond, in arithmetic that cannot overflow.
  std::uint32_t DueMs(std::uint32_t frame) const;
  // Kernel call 10 with a record of the notification target and value, in
  // the record of the calling side (0: capture thread, 1: driver's thread),
  // or call 11 with a signal value; the driver's callback runs inside.
  void Notify(std::uint32_t value, int side);
  void Signal(std::uint32_t value);
  void FreeCaptureBuffer();
  void JoinEndedThread();
  // Waits (StreamLock held, released meanwhile) until the capture thread
  // is outside a delivery; at once on the capture thread itself.
  void WaitUntilIdle(Lock& lock);

  static platform::DWORD CaptureThreadProc(void* self);
  platform::DWORD CaptureThread();
  void DeliverFrame(std::uint8_t* header);

  ConversionRoutine Routine;
  const TestSettings Settings;
  VideoInput& Input;
  OverlayOutput& Overlay;
  CopyRequestLog RequestLog;
  int Width = 0;
  int Height = 0;
  int Lines = 0;
  std::uint32_t FormatCode = 0;
  // The driver may give new tables while a stream runs; a conversion takes
  // the mode and its tables as one, never a mode with another mode's table.
  std::mutex TablesLock;
  TranslationTables Tables;
  std::unique_ptr<std::uint8_t[]> CaptureBuffer;
  // A copy was made into the capture buffer since it was allocated.
  std::atomic<bool> HoldsFrame{false};
  platform::Handle CompletionEvent = nullptr;
  std::atomic<std::uint32_t> NotifyTarget{0};
  std::atomic<std::uint32_t> SignalValue{NO_SIGNAL};
  std::atomic<std::uint32_t> DroppedCount{0};

  std::mutex StreamLock;
  std::condition_variable Idle;
  std::deque<std::uint8_t*> Queue;
  std::unordered_set<const std::uint8_t*> Queued;
  std::atomic<bool> Capturing{false};
  std::atomic<bool> Running{false};
  std::atomic<bool> Busy{false};
  // A stream's copy request is pending with the overlay output.
  bool StreamCopyRequested = false;
  // Changed by every start and stop: a delivery whose callback restarted or
  // stopped the stream leaves the new timeline alone.
  std::uint32_t Timeline = 0;
  // Copies are asked for only while the video input's capture size fits
  // the capture buffer.
  bool CopyFits = false;
  platform::Handle Thread = nullptr;
  platform::DWORD ThreadId = 0;
  std::uint32_t FrameInterval = 0;
  std::uint32_t FrameIndex = 0;
  // Two notification records of two words each, in flat memory.
  std::uint32_t* Records = nullptr;
};
