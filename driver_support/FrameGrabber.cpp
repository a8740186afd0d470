#include "driver_support/FrameGrabber.h"

#include <cstring>
#include <new>
#include <thread>

#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "driver_support/Conversions.h"
#include "platform/base/FlatMemory.h"

using namespace platform;

namespace {

constexpr std::uint32_t CODE_NOTIFY = 10;
constexpr std::uint32_t CODE_SIGNAL = 11;
constexpr std::size_t CAPTURE_THREAD_STACK = 8192;

// The driver's 40-byte buffer header, reached by its flat address.
constexpr std::size_t HEADER_TIME = 12;
constexpr std::size_t HEADER_FLAGS = 20;
constexpr std::size_t HEADER_USER = 24;
constexpr std::size_t HEADER_DATA = 28;
constexpr std::size_t HEADER_LINK = 36;
constexpr std::uint32_t FLAG_DONE = 0x1;
constexpr std::uint32_t FLAG_QUEUED = 0x4;
constexpr std::uint32_t FLAG_KEYFRAME = 0x8;

std::uint32_t ReadWord(const std::uint8_t* header, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, header + offset, sizeof value);
  return value;
}

void WriteWord(std::uint8_t* header, std::size_t offset, std::uint32_t value) {
  std::memcpy(header + offset, &value, sizeof value);
}

std::uint8_t* FromFlatBytes(std::uint32_t flat) { return static_cast<std::uint8_t*>(FromFlat(flat)); }

enum Request : std::uint32_t {
  StreamInitRequest = 0,
  StreamFiniRequest,
  StreamAddBufferRequest,
  StreamStartRequest,
  StreamStopRequest,
  StreamResetRequest,
  StreamGetPositionRequest,
  StreamGetDroppedRequest,
  StreamSetNotifyTargetRequest,
  StreamTakeBufferRequest,
  StreamSetSignalRequest,
};

// The two sides that notify: the capture thread on delivery, the driver's
// thread on a reset. Each fills a record of its own.
constexpr int CAPTURE_SIDE = 0;
constexpr int DRIVER_SIDE = 1;

}  // namespace

FrameGrabber::FrameGrabber(VideoInput& input, OverlayOutput& overlay, std::uint32_t grabTimeoutMs)
    : Routine(&driver::NoFormatRoutine), GrabTimeoutMs(grabTimeoutMs), Input(input), Overlay(overlay) {
  InitializeCriticalSection(&QueueLock);
  CompletionEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  Records = static_cast<std::uint32_t*>(AllocateFlat(4 * sizeof(std::uint32_t)));
  if (CompletionEvent != nullptr) Overlay.GrabEvent.store(CompletionEvent);
}

FrameGrabber::~FrameGrabber() {
  if (Thread != nullptr) {
    Capturing = false;
    Running = false;
    SetEvent(CompletionEvent);
    JoinEndedThread();
  }
  if (Overlay.GrabEvent.load() == CompletionEvent) Overlay.GrabEvent.store(INVALID_HANDLE_VALUE);
  FreeCaptureBuffer();
  if (CompletionEvent != nullptr) CloseHandle(CompletionEvent);
  FreeFlat(Records);
  DeleteCriticalSection(&QueueLock);
}

bool FrameGrabber::Valid() const { return CompletionEvent != nullptr && Records != nullptr; }

void FrameGrabber::FreeCaptureBuffer() {
  if (CaptureBuffer == nullptr) return;
  // The field service may be copying into the buffer right now: withdraw
  // the request and let it leave its field before the memory goes.
  Overlay.GrabDest.store(nullptr);
  while (Input.InService) std::this_thread::yield();
  delete[] CaptureBuffer;
  CaptureBuffer = nullptr;
}

std::uint32_t FrameGrabber::SetFormat(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t code) {
  Routine = &driver::NoFormatRoutine;
  const ConversionRoutine routine = driver::RoutineForFormat(code);
  if (routine == nullptr) return 2;
  Routine = routine;
  FreeCaptureBuffer();
  // Sizes no board can capture simply leave no buffer (grabs answer "no
  // frame"); the product is checked so it cannot wrap.
  const std::uint64_t bytes = std::uint64_t{width} * height * 2;
  if (width <= 0xFFFF && height <= 0xFFFF) CaptureBuffer = new (std::nothrow) std::uint8_t[bytes]();
  Width = static_cast<int>(width);
  Height = static_cast<int>(height);
  Lines = Height;
  Input.SetCaptureSize(Width, Height);
  CaptureSizeChanged();
  return 0;
}

void FrameGrabber::CaptureSizeChanged() {
  // The overlay output copies at the video input's capture size, which
  // SetVideoInput may have made larger than the input format's buffer.
  const bool fits = CaptureBuffer != nullptr && Overlay.Width <= Width && Overlay.Height <= Lines;
  CopyFits = fits;
  if (!fits) Overlay.GrabDest.store(nullptr);
}

void FrameGrabber::SetTranslationTables(std::uint32_t table8, std::uint32_t table16,
                                        std::uint32_t mode) {
  Table8Address = FromFlatBytes(table8);
  Table16Address = FromFlatBytes(table16);
  TranslationModeValue = mode;
}

bool FrameGrabber::RequestCopy(std::uint32_t dueMs) {
  if (!CopyFits) return false;
  return Overlay.RequestGrab(CaptureBuffer, 2 * Width, dueMs);
}

bool FrameGrabber::ObtainFrame(std::uint32_t wait, CapturedFrame& frame) {
  if (CaptureBuffer == nullptr) return false;
  if (wait != 0) {
    // A copy that cannot fit the buffer is never asked for, so there is
    // nothing to wait for.
    if (!CopyFits) return false;
    RequestCopy(0);
    if (WaitForSingleObject(CompletionEvent, GrabTimeoutMs) != WAIT_OBJECT_0) return false;
  }
  frame.Data = CaptureBuffer;
  frame.Stride = 2 * Width;
  frame.Width = Width;
  frame.Lines = Lines;
  return true;
}

std::uint32_t FrameGrabber::GrabFrame(std::uint32_t destination, std::uint32_t wait) {
  if (Routine == &driver::NoFormatRoutine) return 2;
  // Address 0 is no destination a driver can have meant.
  if (destination == 0) return 1;
  return Routine(*this, FromFlatBytes(destination), wait);
}

std::uint32_t FrameGrabber::StreamCaptureRequest(std::uint32_t request, std::uint32_t argument) {
  switch (request) {
    case StreamInitRequest: return StreamInit(argument);
    case StreamFiniRequest: return StreamFini();
    case StreamAddBufferRequest: return StreamAddBuffer(argument);
    case StreamStartRequest: return StreamStart();
    case StreamStopRequest: return StreamStop();
    case StreamResetRequest: return StreamReset();
    case StreamGetPositionRequest:
      return static_cast<std::uint32_t>(Overlay.FieldCounter.load());
    case StreamGetDroppedRequest: return DroppedCount.load();
    case StreamSetNotifyTargetRequest:
      NotifyTarget = argument;
      SignalValue = NO_SIGNAL;
      return 0;
    case StreamTakeBufferRequest: return StreamTakeBuffer();
    case StreamSetSignalRequest:
      NotifyTarget = 0;
      SignalValue = argument;
      return 0;
    default: return REFUSED;
  }
}

void FrameGrabber::JoinEndedThread() {
  if (Thread == nullptr) return;
  // The thread has been told to end (Running is off and the event was set):
  // this only waits for it to return.
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
  Thread = nullptr;
  ThreadId = 0;
}

std::uint32_t FrameGrabber::StreamInit(std::uint32_t interval) {
  if (CaptureBuffer == nullptr) return NO_CAPTURE_BUFFER;
  if (Running) return REFUSED;
  // A stream ended by StreamFini may still have its thread on the way out;
  // a new one starts only after it, so there are never two.
  JoinEndedThread();
  DroppedCount = 0;
  Capturing = false;
  FrameInterval = interval;
  Running = true;
  Thread = CreateThread(nullptr, CAPTURE_THREAD_STACK, &CaptureThreadProc, this, 0, &ThreadId);
  if (Thread == nullptr) {
    Running = false;
    return REFUSED;
  }
  SetThreadPriority(Thread, THREAD_PRIORITY_HIGHEST);
  return 0;
}

std::uint32_t FrameGrabber::StreamFini() {
  if (!Running) return REFUSED;
  {
    EnterCriticalSection(&QueueLock);
    const bool queued = QueueHead != nullptr;
    LeaveCriticalSection(&QueueLock);
    if (queued) return STILL_QUEUED;
  }
  StreamStop();
  Running = false;
  SetEvent(CompletionEvent);
  return 0;
}

std::uint32_t FrameGrabber::StreamAddBuffer(std::uint32_t header) {
  if (!Running || header == 0) return REFUSED;
  Enqueue(FromFlatBytes(header));
  return 0;
}

std::uint32_t FrameGrabber::StreamStart() {
  if (!Running || Capturing) return REFUSED;
  Overlay.FieldCounter = 0;
  FrameIndex = 0;
  Capturing = true;
  RequestCopy(0);
  return 0;
}

std::uint32_t FrameGrabber::StreamStop() {
  if (!Capturing) return REFUSED;
  Capturing = false;
  while (Busy) std::this_thread::yield();
  // A request due on the old timeline would hold back the next start.
  Overlay.GrabDest.store(nullptr);
  return 0;
}

std::uint32_t FrameGrabber::StreamReset() {
  if (!Running) return REFUSED;
  StreamStop();
  while (std::uint8_t* header = Dequeue()) {
    WriteWord(header, HEADER_FLAGS, ReadWord(header, HEADER_FLAGS) | FLAG_DONE);
    Notify(ReadWord(header, HEADER_USER), DRIVER_SIDE);
  }
  return 0;
}

std::uint32_t FrameGrabber::StreamTakeBuffer() {
  std::uint8_t* header = Dequeue();
  return header == nullptr ? 0 : ReadWord(header, HEADER_USER);
}

void FrameGrabber::Enqueue(std::uint8_t* header) {
  WriteWord(header, HEADER_LINK, 0);
  const std::uint32_t flags = ReadWord(header, HEADER_FLAGS);
  WriteWord(header, HEADER_FLAGS, (flags & ~FLAG_DONE) | FLAG_QUEUED);
  std::uint32_t flat = 0;
  ToFlat(header, flat);
  EnterCriticalSection(&QueueLock);
  if (QueueTail == nullptr) {
    QueueHead = header;
  } else {
    WriteWord(QueueTail, HEADER_LINK, flat);
  }
  QueueTail = header;
  LeaveCriticalSection(&QueueLock);
}

std::uint8_t* FrameGrabber::Dequeue() {
  EnterCriticalSection(&QueueLock);
  std::uint8_t* header = QueueHead;
  if (header != nullptr) {
    QueueHead = FromFlatBytes(ReadWord(header, HEADER_LINK));
    if (QueueHead == nullptr) QueueTail = nullptr;
    WriteWord(header, HEADER_FLAGS, ReadWord(header, HEADER_FLAGS) & ~FLAG_QUEUED);
  }
  LeaveCriticalSection(&QueueLock);
  return header;
}

void FrameGrabber::Notify(std::uint32_t value, int side) {
  const std::uint32_t target = NotifyTarget;
  if (target == 0) return;
  std::uint32_t* record = Records + 2 * side;
  record[0] = target;
  record[1] = value;
  Input.Channel.CallAddress(CODE_NOTIFY, record);
}

DWORD FrameGrabber::CaptureThreadProc(void* self) {
  return static_cast<FrameGrabber*>(self)->CaptureThread();
}

DWORD FrameGrabber::CaptureThread() {
  for (;;) {
    WaitForSingleObject(CompletionEvent, INFINITE);
    if (!Running) return 0;
    // Busy is raised before Capturing is looked at: a stop clears Capturing
    // before it looks at Busy, so one of the two sees the other.
    Busy = true;
    if (Capturing) DeliverFrame();
    Busy = false;
  }
}

void FrameGrabber::DeliverFrame() {
  std::uint8_t* header = Dequeue();
  if (header == nullptr) {
    ++DroppedCount;
    Notify(0, CAPTURE_SIDE);
  } else {
    const std::uint32_t data = ReadWord(header, HEADER_DATA);
    if (data != 0) Routine(*this, FromFlatBytes(data), 0);
    WriteWord(header, HEADER_FLAGS, ReadWord(header, HEADER_FLAGS) | FLAG_DONE | FLAG_KEYFRAME);
    WriteWord(header, HEADER_TIME, static_cast<std::uint32_t>(Overlay.GrabTime.load()));
    Notify(ReadWord(header, HEADER_USER), CAPTURE_SIDE);
  }
  const std::uint32_t signal = SignalValue;
  if (signal != NO_SIGNAL) Input.Channel.Call(CODE_SIGNAL, signal);
  // Frames keep their place on the timeline even when dropped or late: a
  // request already due is served on the next parity-0 field.
  ++FrameIndex;
  const int due = MulDiv(static_cast<int>(FrameIndex), static_cast<int>(FrameInterval), 1000);
  RequestCopy(static_cast<std::uint32_t>(due));
}
