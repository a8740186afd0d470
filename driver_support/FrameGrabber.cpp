#include "driver_support/FrameGrabber.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "driver_support/Conversions.h"
#include "platform/base/FlatMemory.h"
#include "platform/base/KernelControlCodes.h"

using namespace platform;

namespace {

constexpr std::size_t CAPTURE_THREAD_STACK = 8192;

// The driver's 40-byte buffer header, reached by its flat address.
constexpr std::uint64_t HEADER_SIZE = 40;
constexpr std::size_t HEADER_TIME = 12;
constexpr std::size_t HEADER_FLAGS = 20;
constexpr std::size_t HEADER_USER = 24;
constexpr std::size_t HEADER_DATA = 28;
constexpr std::size_t HEADER_LINK = 36;
constexpr std::uint32_t FLAG_DONE = 0x1;
constexpr std::uint32_t FLAG_QUEUED = 0x4;
constexpr std::uint32_t FLAG_KEYFRAME = 0x8;

// What the translation modes read of the 8-bit table, and the 16-bit table.
constexpr std::uint64_t YUV_INDEX_TABLE_BYTES = 32768;
constexpr std::uint64_t LUMA_TABLE_BYTES = 256;
constexpr std::uint64_t WORD_TABLE_BYTES = 65536;

// The memory [address, address + bytes) is somewhere: not at address 0, and
// not running past the end of the flat 4 GiB. Unsigned and 64 bits wide,
// so no sum can wrap.
bool FitsFlat(std::uint32_t address, std::uint64_t bytes) {
  return address != 0 && std::uint64_t{address} + bytes <= (std::uint64_t{1} << 32);
}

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

// How deep this thread is in callbacks the grabber made, and the grabber
// whose capture thread this is.
thread_local int CallbackDepth = 0;
thread_local FrameGrabber* CaptureThreadOwner = nullptr;

struct InsideCallback {
  InsideCallback() { ++CallbackDepth; }
  ~InsideCallback() { --CallbackDepth; }
  InsideCallback(const InsideCallback&) = delete;
  InsideCallback& operator=(const InsideCallback&) = delete;
};

}  // namespace

FrameGrabber::FrameGrabber(VideoInput& input, OverlayOutput& overlay, const TestSettings& settings)
    : Routine(&driver::NoFormatRoutine),
      Settings(settings),
      Input(input),
      Overlay(overlay),
      RequestLog(settings.CopyRequestLogPath) {
  CompletionEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  Records = static_cast<std::uint32_t*>(AllocateFlat(4 * sizeof(std::uint32_t)));
  if (CompletionEvent != nullptr) Overlay.GrabEvent.store(CompletionEvent);
}

FrameGrabber::~FrameGrabber() {
  {
    const Lock lock(StreamLock);
    Capturing = false;
    Running = false;
    ++Timeline;
  }
  // A delivery under way finishes first; its callback may still make
  // stream requests, which need only the stream lock.
  JoinEndedThread();
  if (Overlay.GrabEvent.load() == CompletionEvent) Overlay.GrabEvent.store(INVALID_HANDLE_VALUE);
  FreeCaptureBuffer();
  if (CompletionEvent != nullptr) CloseHandle(CompletionEvent);
  FreeFlat(Records);
}

bool FrameGrabber::Valid() const { return CompletionEvent != nullptr && Records != nullptr; }

bool FrameGrabber::InCallback() { return CallbackDepth > 0; }

FrameGrabber* FrameGrabber::OfCaptureThread() { return CaptureThreadOwner; }

std::unique_lock<std::mutex> FrameGrabber::HoldRequests() { return Lock(StreamLock); }

void FrameGrabber::FreeCaptureBuffer() {
  HoldsFrame = false;
  if (CaptureBuffer == nullptr) return;
  // The field service may be copying into the buffer right now: withdraw
  // the request and let it leave its field before the memory goes.
  Overlay.GrabDest.store(nullptr);
  StreamCopyRequested = false;
  while (Input.InService) std::this_thread::yield();
  CaptureBuffer.reset();
}

std::uint32_t FrameGrabber::SetFormat(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t code) {
  Routine = &driver::NoFormatRoutine;
  const ConversionRoutine routine = driver::RoutineForFormat(code);
  if (routine == nullptr) return 2;
  Routine = routine;
  FormatCode = code;
  FreeCaptureBuffer();
  // The library has refused every size the board cannot capture, so this
  // is at most 800 x 576 x 2 bytes.
  CaptureBuffer.reset(new (std::nothrow) std::uint8_t[std::size_t{width} * height * 2]());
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
  const bool fits = CaptureBuffer != nullptr && Overlay.Width > 0 && Overlay.Height > 0 &&
                    Overlay.Width <= Width && Overlay.Height <= Lines;
  CopyFits = fits;
  if (!fits) {
    Overlay.GrabDest.store(nullptr);
    StreamCopyRequested = false;
  } else if (Capturing && !Busy && !StreamCopyRequested) {
    // A copy withdrawn while the sizes did not fit: the stream goes on
    // with the frame it was waiting for.
    StreamCopyRequested = RequestCopy(DueMs(FrameIndex), "stream", FrameIndex);
  }
}

std::uint32_t FrameGrabber::SetTranslationTables(std::uint32_t table8, std::uint32_t table16,
                                                 std::uint32_t mode) {
  // Only the table the mode reads is looked at: the three are given and
  // used together.
  const std::uint64_t bytes8 =
      mode == 0 ? YUV_INDEX_TABLE_BYTES : mode == 1 ? LUMA_TABLE_BYTES : 0;
  if (table8 != 0 && bytes8 != 0 && !FitsFlat(table8, bytes8)) return REFUSED;
  if (table16 != 0 && !FitsFlat(table16, WORD_TABLE_BYTES)) return REFUSED;
  const std::lock_guard lock(TablesLock);
  Tables = TranslationTables{mode, FromFlatBytes(table8), FromFlatBytes(table16)};
  return 0;
}

FrameGrabber::TranslationTables FrameGrabber::CurrentTables() {
  const std::lock_guard lock(TablesLock);
  return Tables;
}

std::uint64_t FrameGrabber::FrameBytes() const {
  const std::uint64_t w = static_cast<std::uint32_t>(Width);
  const std::uint64_t h = static_cast<std::uint32_t>(Lines);
  switch (FormatCode) {
    case 0: case 3: return w * h;
    case 1: case 6: case 7: case 8: return 2 * w * h;
    case 2: return 3 * w * h;
    case 5: return w * h + w * h / 16 + (w / 4) * (h / 4);
    default: return 0;
  }
}

std::uint32_t FrameGrabber::DueMs(std::uint32_t frame) const {
  const std::uint64_t due = (std::uint64_t{frame} * FrameInterval + 500) / 1000;
  return due > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(due);
}

bool FrameGrabber::RequestCopy(std::uint32_t dueMs, const char* kind, std::uint32_t frame) {
  const bool accepted = CopyFits && Overlay.RequestGrab(CaptureBuffer.get(), 2 * Width, dueMs);
  RequestLog.Record(kind, frame, dueMs, accepted);
  return accepted;
}

bool FrameGrabber::WaitForCopy() {
  // An ended stream's thread still waiting for its last wake-up would
  // take this copy's completion.
  JoinEndedThread();
  bool requested = false;
  {
    const Lock lock(StreamLock);
    requested = RequestCopy(0, "grab", 0);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(Settings.GrabTimeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || WaitForSingleObject(CompletionEvent, static_cast<DWORD>(left)) != WAIT_OBJECT_0)
      break;
    // Only the copy this grab asked for counts; a completion left from
    // before (a copy that came after an earlier grab had given up) does not.
    if (requested && Overlay.GrabDest.load() == nullptr) {
      HoldsFrame = true;
      return true;
    }
  }
  // Given up: the request goes, so that its copy is not made later behind
  // the next grab's back.
  if (requested) Overlay.GrabDest.store(nullptr);
  return false;
}

bool FrameGrabber::ObtainFrame(std::uint32_t wait, CapturedFrame& frame) {
  if (CaptureBuffer == nullptr) return false;
  if (wait != 0 && !WaitForCopy()) return false;
  // A buffer nothing was copied into holds no frame.
  if (!HoldsFrame) return false;
  frame.Data = CaptureBuffer.get();
  frame.Stride = 2 * Width;
  frame.Width = Width;
  frame.Lines = Lines;
  return true;
}

std::uint32_t FrameGrabber::GrabFrame(std::uint32_t destination, std::uint32_t wait) {
  if (Routine == &driver::NoFormatRoutine) return 2;
  if (!FitsFlat(destination, FrameBytes())) return 1;
  // A waiting grab and a stream share the completion event: a grab that
  // took a stream's wake-up would stall it. While a stream is initialised a
  // grab converts the last copy only.
  if (wait != 0 && Running) return 1;
  return Routine(*this, FromFlatBytes(destination), wait);
}

std::uint32_t FrameGrabber::StreamCaptureRequest(std::uint32_t request, std::uint32_t argument) {
  switch (request) {
    case StreamInitRequest: return StreamInit(argument);
    case StreamFiniRequest: return StreamFini();
    case StreamAddBufferRequest: return StreamAddBuffer(argument);
    case StreamStartRequest: return StreamStart();
    case StreamStopRequest: {
      Lock lock(StreamLock);
      return StreamStop(lock);
    }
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
  // The thread has been told to end (Running is off): a wake-up of its own
  // makes sure it sees that even if another waiter took the last one.
  SetEvent(CompletionEvent);
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
  Thread = nullptr;
  ThreadId = 0;
}

void FrameGrabber::WaitUntilIdle(Lock& lock) {
  // On the capture thread the delivery under way is the caller's own.
  if (OfCaptureThread() == this) return;
  Idle.wait(lock, [this] { return !Busy; });
}

std::uint32_t FrameGrabber::StreamInit(std::uint32_t interval) {
  // The capture thread cannot start its successor: it would have to wait
  // for itself to end first.
  if (OfCaptureThread() == this) return REFUSED;
  if (CaptureBuffer == nullptr) return NO_CAPTURE_BUFFER;
  if (Running) return REFUSED;
  // A stream ended by StreamFini may still have its thread on the way out;
  // a new one starts only after it, so there are never two.
  JoinEndedThread();
  const Lock lock(StreamLock);
  DroppedCount = 0;
  Capturing = false;
  StreamCopyRequested = false;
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
  Lock lock(StreamLock);
  if (!Running) return REFUSED;
  if (!Queue.empty()) return STILL_QUEUED;
  StreamStop(lock);
  // The stop may have waited for a delivery whose callback ended the
  // stream itself, or queued a header again.
  if (!Running) return 0;
  if (!Queue.empty()) return STILL_QUEUED;
  Running = false;
  lock.unlock();
  SetEvent(CompletionEvent);
  return 0;
}

std::uint32_t FrameGrabber::StreamAddBuffer(std::uint32_t address) {
  const Lock lock(StreamLock);
  if (!Running || !FitsFlat(address, HEADER_SIZE)) return REFUSED;
  std::uint8_t* header = FromFlatBytes(address);
  // The frame memory must hold a converted frame; 0 is no memory at all
  // (the header is delivered with nothing written).
  const std::uint32_t data = ReadWord(header, HEADER_DATA);
  if (data != 0 && !FitsFlat(data, FrameBytes())) return REFUSED;
  // A header the queue holds already, or that says it is queued, would be
  // delivered twice and could link to itself.
  if ((ReadWord(header, HEADER_FLAGS) & FLAG_QUEUED) != 0 || Queued.count(header) != 0)
    return REFUSED;
  Enqueue(header);
  return 0;
}

std::uint32_t FrameGrabber::StreamStart() {
  const Lock lock(StreamLock);
  if (!Running || Capturing) return REFUSED;
  FrameIndex = Settings.StreamFirstFrame;
  int fields = 0;
  if (FrameIndex != 0 && Input.FieldPeriod > 0) {
    // The field clock just short of the first frame's due time.
    const std::uint64_t due = DueMs(FrameIndex);
    const std::uint64_t period = static_cast<std::uint64_t>(Input.FieldPeriod);
    std::uint64_t count = due * 1000 / period;
    while (count > 0 && (count * period + 500) / 1000 >= due) --count;
    fields = count > INT_MAX ? INT_MAX : static_cast<int>(count);
  }
  Overlay.FieldCounter = fields;
  Capturing = true;
  ++Timeline;
  StreamCopyRequested = RequestCopy(DueMs(FrameIndex), "stream", FrameIndex);
  return 0;
}

std::uint32_t FrameGrabber::StreamStop(Lock& lock) {
  if (!Capturing) return REFUSED;
  Capturing = false;
  ++Timeline;
  WaitUntilIdle(lock);
  // A request due on the old timeline would hold back the next start; a
  // callback that started the stream again meanwhile keeps its own.
  if (!Capturing) {
    Overlay.GrabDest.store(nullptr);
    StreamCopyRequested = false;
  }
  return 0;
}

std::uint32_t FrameGrabber::StreamReset() {
  std::deque<std::uint8_t*> handedBack;
  {
    Lock lock(StreamLock);
    if (!Running) return REFUSED;
    StreamStop(lock);
    while (std::uint8_t* header = Dequeue()) handedBack.push_back(header);
  }
  // Handed back outside the lock: each notification's callback may make
  // requests, also queue the header again (it stays queued then).
  const int side = OfCaptureThread() == this ? CAPTURE_SIDE : DRIVER_SIDE;
  for (std::uint8_t* header : handedBack) {
    WriteWord(header, HEADER_FLAGS, ReadWord(header, HEADER_FLAGS) | FLAG_DONE);
    Notify(ReadWord(header, HEADER_USER), side);
  }
  return 0;
}

std::uint32_t FrameGrabber::StreamTakeBuffer() {
  const Lock lock(StreamLock);
  std::uint8_t* header = Dequeue();
  return header == nullptr ? 0 : ReadWord(header, HEADER_USER);
}

void FrameGrabber::Enqueue(std::uint8_t* header) {
  WriteWord(header, HEADER_LINK, 0);
  const std::uint32_t flags = ReadWord(header, HEADER_FLAGS);
  WriteWord(header, HEADER_FLAGS, (flags & ~FLAG_DONE) | FLAG_QUEUED);
  if (!Queue.empty()) {
    std::uint32_t flat = 0;
    ToFlat(header, flat);
    WriteWord(Queue.back(), HEADER_LINK, flat);
  }
  Queue.push_back(header);
  Queued.insert(header);
}

std::uint8_t* FrameGrabber::Dequeue() {
  if (Queue.empty()) return nullptr;
  std::uint8_t* header = Queue.front();
  Queue.pop_front();
  Queued.erase(header);
  WriteWord(header, HEADER_FLAGS, ReadWord(header, HEADER_FLAGS) & ~FLAG_QUEUED);
  return header;
}

void FrameGrabber::Notify(std::uint32_t value, int side) {
  const std::uint32_t target = NotifyTarget;
  if (target == 0) return;
  std::uint32_t* record = Records + 2 * side;
  record[0] = target;
  record[1] = value;
  const InsideCallback inside;
  Input.Channel.CallAddress(CODE_NOTIFY, record);
}

void FrameGrabber::Signal(std::uint32_t value) {
  const InsideCallback inside;
  Input.Channel.Call(CODE_SIGNAL, value);
}

DWORD FrameGrabber::CaptureThreadProc(void* self) {
  SetCurrentThreadName("zol-grabber");
  return static_cast<FrameGrabber*>(self)->CaptureThread();
}

DWORD FrameGrabber::CaptureThread() {
  CaptureThreadOwner = this;
  for (;;) {
    WaitForSingleObject(CompletionEvent, INFINITE);
    Lock lock(StreamLock);
    if (!Running) return 0;
    // Only the copy this stream asked for, and the overlay output made, is
    // a frame: a wake-up left from a grab or from an earlier timeline is not.
    if (!Capturing || !StreamCopyRequested || Overlay.GrabDest.load() != nullptr) continue;
    StreamCopyRequested = false;
    HoldsFrame = true;
    Busy = true;
    const std::uint32_t timeline = Timeline;
    std::uint8_t* header = Dequeue();
    lock.unlock();
    DeliverFrame(header);
    lock.lock();
    // Frames keep their place on the timeline even when dropped or late: a
    // request already due is served on the next parity-0 field. A callback
    // that stopped or restarted the stream has a timeline of its own.
    if (Capturing && Timeline == timeline) {
      ++FrameIndex;
      StreamCopyRequested = RequestCopy(DueMs(FrameIndex), "stream", FrameIndex);
    }
    Busy = false;
    lock.unlock();
    Idle.notify_all();
  }
}

void FrameGrabber::DeliverFrame(std::uint8_t* header) {
  if (header == nullptr) {
    ++DroppedCount;
    Notify(0, CAPTURE_SIDE);
  } else {
    // The driver may have changed the word while the header was queued.
    const std::uint32_t data = ReadWord(header, HEADER_DATA);
    if (FitsFlat(data, FrameBytes())) Routine(*this, FromFlatBytes(data), 0);
    WriteWord(header, HEADER_FLAGS, ReadWord(header, HEADER_FLAGS) | FLAG_DONE | FLAG_KEYFRAME);
    WriteWord(header, HEADER_TIME, static_cast<std::uint32_t>(Overlay.GrabTime.load()));
    Notify(ReadWord(header, HEADER_USER), CAPTURE_SIDE);
  }
  const std::uint32_t signal = SignalValue;
  if (signal != NO_SIGNAL) Signal(signal);
}
