#pragma once
// The frame grabber: turns the live UYVY video of the capture core into
// frames in the capture driver's buffers, one at a time (GrabFrame) or as a
// timed stream into a queue of the driver's buffer headers
// (StreamCaptureRequest). It owns one capture buffer in system memory, into
// which the overlay output copies a field on request (RequestGrab), and
// converts out of that buffer into the driver's pixel format.
//
// Threads. Everything public is called on the driver's thread, one call at
// a time, except what the conversion routines use (ObtainFrame and the
// accessors), which the capture thread calls as well. The capture thread
// lives from StreamInit until it sees Running cleared after a wake-up. The
// overlay output's field service performs the copies and sets GrabEvent.
// Shared between the driver's thread and the capture thread: the queue
// links (under QueueLock), Capturing, Running and Busy (atomic flags; a
// stop clears its flag first and then polls Busy), DroppedCount and the
// notification values (atomic). The input format and the tables are not
// changed while a stream is initialised: the driver's contract.
//
// Ownership. The video input and the overlay output are borrowed and must
// outlive the grabber. The capture buffer, the completion event, the
// notification records and the thread are owned. Buffer headers, frame
// memory and translation tables are the driver's, reached by their flat
// 32-bit addresses. Non-copyable and non-movable: the thread holds `this`.

#include <atomic>
#include <cstdint>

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
  // Requests. Answers of StreamCaptureRequest besides 0.
  static constexpr std::uint32_t REFUSED = 1;
  static constexpr std::uint32_t STILL_QUEUED = 3;
  static constexpr std::uint32_t NO_CAPTURE_BUFFER = 18;
  static constexpr std::uint32_t GRAB_TIMEOUT_MS = 1000;
  static constexpr std::uint32_t NO_SIGNAL = 0xFFFFFFFF;

  // Creates the completion event and hands it to the overlay output. Valid()
  // tells whether that worked. A waiting grab gives up after grabTimeoutMs
  // (the library's tests shorten it; a driver always gets GRAB_TIMEOUT_MS).
  FrameGrabber(VideoInput& input, OverlayOutput& overlay,
               std::uint32_t grabTimeoutMs = GRAB_TIMEOUT_MS);
  // Ends a capture thread that still lives (flag, wake, join), takes the
  // event back from the overlay output and frees the capture buffer (the
  // library destroys the grabber while the field service may still run).
  ~FrameGrabber();
  FrameGrabber(const FrameGrabber&) = delete;
  FrameGrabber& operator=(const FrameGrabber&) = delete;

  bool Valid() const;

  // The change step of SetInputFormat, after the capture has been released:
  // chooses the routine, replaces the capture buffer and sets the capture
  // size. 0, or 2 for the refused code 4.
  std::uint32_t SetFormat(std::uint32_t width, std::uint32_t height, std::uint32_t code);
  // The capture size of the video input may have changed (any reconfigure
  // step): frame copies are asked for only while they fit the capture buffer.
  void CaptureSizeChanged();
  void SetTranslationTables(std::uint32_t table8, std::uint32_t table16, std::uint32_t mode);

  std::uint32_t GrabFrame(std::uint32_t destination, std::uint32_t wait);
  std::uint32_t StreamCaptureRequest(std::uint32_t request, std::uint32_t argument);

  // For the conversion routines: the captured frame, after a fresh copy when
  // wait is non-zero. False when there is no capture buffer or the copy did
  // not come within the grab timeout.
  bool ObtainFrame(std::uint32_t wait, CapturedFrame& frame);
  std::uint32_t TranslationMode() const { return TranslationModeValue.load(); }
  const std::uint8_t* Table8() const { return Table8Address.load(); }
  const std::uint8_t* Table16() const { return Table16Address.load(); }

 private:
  std::uint32_t StreamInit(std::uint32_t interval);
  std::uint32_t StreamFini();
  std::uint32_t StreamAddBuffer(std::uint32_t header);
  std::uint32_t StreamStart();
  std::uint32_t StreamStop();
  std::uint32_t StreamReset();
  std::uint32_t StreamTakeBuffer();

  // Queue of the driver's headers through their link words.
  void Enqueue(std::uint8_t* header);
  std::uint8_t* Dequeue();
  // Asks the overlay output for the next copy into the capture buffer.
  bool RequestCopy(std::uint32_t dueMs);
  // Kernel call 10 with a record of the notification target and value, in
  // the record of the calling side (0: capture thread, 1: driver's thread).
  void Notify(std::uint32_t value, int side);
  void FreeCaptureBuffer();
  void JoinEndedThread();

  static platform::DWORD CaptureThreadProc(void* self);
  platform::DWORD CaptureThread();
  void DeliverFrame();

  ConversionRoutine Routine;
  const std::uint32_t GrabTimeoutMs;
  VideoInput& Input;
  OverlayOutput& Overlay;
  int Width = 0;
  int Height = 0;
  int Lines = 0;
  // The driver may give new tables while a stream runs.
  std::atomic<std::uint32_t> TranslationModeValue{2};
  std::atomic<const std::uint8_t*> Table8Address{nullptr};
  std::atomic<const std::uint8_t*> Table16Address{nullptr};
  std::uint8_t* CaptureBuffer = nullptr;
  platform::Handle CompletionEvent = nullptr;
  std::atomic<std::uint32_t> NotifyTarget{0};
  std::atomic<std::uint32_t> SignalValue{NO_SIGNAL};
  std::atomic<std::uint32_t> DroppedCount{0};
  platform::CRITICAL_SECTION QueueLock;
  std::uint8_t* QueueHead = nullptr;
  std::uint8_t* QueueTail = nullptr;
  std::atomic<bool> Capturing{false};
  std::atomic<bool> Running{false};
  std::atomic<bool> Busy{false};
  // Copies are asked for only while the video input's capture size fits
  // the capture buffer; written by the driver's thread while no field is
  // being served, read by the capture thread.
  std::atomic<bool> CopyFits{false};
  platform::Handle Thread = nullptr;
  platform::DWORD ThreadId = 0;
  std::uint32_t FrameInterval = 0;
  std::uint32_t FrameIndex = 0;
  // Two notification records of two words each, in flat memory.
  std::uint32_t* Records = nullptr;
};
