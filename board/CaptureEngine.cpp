/*
 * Paces fields on a thread at the decoder's field period and, for each field, plays the board's
 * capture path. On even fields it moves the next buffer pair from the armed list into the buffer
 * registers. It lets the display scan out, writes scaled source lines and VBI rows into video
 * memory, then raises the parity's done flag and signals the field event. The mutex guards the
 * thread, stop flag, event, buffer list and last-written records, while the field counters are
 * atomics. TakeStatus is the read-and-clear side of the status flags that CompleteField sets.
 */
#include "board/CaptureEngine.h"

#include <algorithm>

#include "board/Board.h"
#include "board/DeviceMemory.h"
#include "board/FieldScaler.h"
#include "platform/KernelObject.h"
#include "platform/Threads.h"

namespace board {

namespace {

// Buffer words hold the offset in 8-byte units, so a word of 0x100 places the field at byte 0x800.
constexpr std::uint32_t OFFSET_BITS = 0x7FFFFF;
constexpr std::uint32_t ENABLE_BITS = 0xC0000000;  // bits 30 and 31 of word B
// Overruns up to a second of fields are the source's; longer is a stall.
constexpr long STALL_FIELDS = 60;

// Bits 27 and 28 of word A choose the pitch: 0 gives 640 pixels, 1 gives 768, and 2 or 3 give 800,
// with two bytes per pixel.
int PitchPixels(std::uint32_t wordA) {
  switch ((wordA >> 27) & 3) {
    case 0:
      return 640;
    case 1:
      return 768;
    default:
      return 800;
  }
}

}  // namespace

CaptureEngine::CaptureEngine(Board& board) : board_(board) {}

// Joining first means no field can still be using the event reference that SetFieldEvent(nullptr)
// then releases.
CaptureEngine::~CaptureEngine() {
  Stop();
  SetFieldEvent(nullptr);
}

void CaptureEngine::Start() {
  std::lock_guard lock(mutex_);
  // A second Start while running does nothing; resetting stop_ lets a start after Stop run again.
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread(&CaptureEngine::ThreadMain, this);
}

void CaptureEngine::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    // stop_ is set under the mutex so the wait predicate in ThreadMain cannot miss it; the join
    // happens outside the lock because the thread needs the mutex to leave.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  std::lock_guard lock(mutex_);
  thread_ = std::thread();
}

bool CaptureEngine::Running() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && !stop_;
}

void CaptureEngine::ThreadMain() {
  using Clock = std::chrono::steady_clock;
  // The deadline advances by whole periods rather than from the wake-up time, so wake-up jitter
  // does not drift the average field rate.
  auto deadline = Clock::now();
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // The period is read afresh each field, so a change of standard applies at the next field; the
    // mutex is not held across the decoder call.
    lock.unlock();
    const auto period = std::chrono::microseconds(board_.GetDecoder().State().FieldPeriodUs);
    lock.lock();
    deadline += period;
    // After a long stall (a debugger, an overloaded machine) the clock starts
    // afresh instead of delivering a burst of late fields.
    const auto now = Clock::now();
    // With a 20000 us period, a deadline more than 80 ms behind now restarts at now plus 20 ms.
    if (deadline + 4 * period < now) deadline = now + period;
    if (wake_.wait_until(lock, deadline, [this] { return stop_; })) break;
    lock.unlock();
    // Zeroed so a field that renders no video counts no overrun.
    renderTime_ = Clock::duration::zero();
    DoField();
    // A source that cannot keep up (a huge stream to scale): the field
    // periods its picture took are fields the decoder could not deliver.
    // Each completes unacknowledged, as a lost field does, so the capture
    // core counts losses and the status bar tells the truth, and the clock
    // keeps the standard's rate. Only the source's own time counts: a late
    // wake-up on a busy machine delivers its field late, as before, and a
    // longer stall (a debugger) restarts the clock above.
    const auto overran = renderTime_ / period;
    // A 20 ms period and a 50 ms render give overran 2: two skipped fields, with the deadline
    // moved 40 ms on. Above 60 nothing is skipped and the restart rule applies instead.
    if (overran >= 1 && overran <= STALL_FIELDS) {
      for (auto field = overran; field > 0; --field) SkipField();
      deadline += overran * period;
    }
    lock.lock();
  }
}

void CaptureEngine::SkipField() {
  // Skipped fields share the index sequence with DoField, so parity keeps alternating and an even
  // skipped field still switches buffers.
  const std::uint64_t index = fieldIndex_.fetch_add(1);
  const int parity = static_cast<int>(index & 1);
  if (parity == 0) ProgramNextBuffers();
  completed_.fetch_add(1);
  CompleteField(parity, true);
}

void CaptureEngine::RunField() { DoField(); }

void CaptureEngine::ProgramNextBuffers() {
  std::lock_guard lock(mutex_);
  // Without an armed list the buffer registers keep whatever the system wrote.
  if (!listActive_) return;
  const std::uint32_t buffer = currentBuffer_;
  RegisterFile& registers = board_.Registers();
  registers.Store(REG_BUFFER_A, list_[buffer]);
  // A frozen capture stays frozen: the enable bits are the system's.
  registers.Replace(REG_BUFFER_B, list_[2 + buffer], ENABLE_BITS);
  switchedTo_ = 1 - buffer;
  currentBuffer_ = 1 - buffer;
}

void CaptureEngine::DoField() {
  // Settings and decoder state are copied once so a change mid-field does not split the field.
  const BoardSettings settings = board_.Settings();
  const DecoderState decoder = board_.GetDecoder().State();
  std::shared_ptr<VideoSource> source = board_.Source();
  const std::uint64_t index = fieldIndex_.fetch_add(1);
  const int parity = static_cast<int>(index & 1);
  // Index 5 gives frame 2, parity 1.
  const auto frame = static_cast<std::uint32_t>(index >> 1);
  RegisterFile& registers = board_.Registers();

  if (parity == 0) ProgramNextBuffers();
  // The display scans out on the same field clock.
  board_.Display().ShowField(index + 1, parity);
  // A field is written only with the capture-enable bit set in word B and a source present; either
  // way it still completes below.
  if ((registers.Read32(REG_BUFFER_B) & BUFFER_CAPTURE_ENABLE) != 0 && source) {
    WriteField(parity, frame, decoder, *source);
    written_.fetch_add(1);
  }
  const std::uint64_t completed = completed_.fetch_add(1) + 1;
  // With LoseFieldEvery 3, completions 3, 6, 9 are missed; skipped fields also advance completed_,
  // so they shift this count.
  CompleteField(parity, settings.LoseFieldEvery > 0 && completed % settings.LoseFieldEvery == 0);
}

void CaptureEngine::CompleteField(int parity, bool missed) {
  RegisterFile& registers = board_.Registers();
  platform::Handle event = nullptr;
  {
    std::lock_guard lock(mutex_);
    event = event_;
    if (event != nullptr) event->AddRef();
  }
  const std::uint32_t flag = parity ? STATUS_PARITY1_DONE : STATUS_PARITY0_DONE;
  const std::uint32_t enable = parity ? STATUS_ENABLE_PARITY1 : STATUS_ENABLE_PARITY0;
  // If this parity's completion is not enabled, no flag is set and no loss is counted.
  if ((registers.Read32(REG_FIELD_STATUS) & enable) != 0) {
    if (missed && event == nullptr) {
      // Without interrupts the field's completion is simply never seen.
      lost_.fetch_add(1);
    } else {
      const std::uint32_t old = registers.SetBits(REG_FIELD_STATUS, flag);
      // A done flag still standing from an earlier field that TakeStatus never took counts as a
      // loss.
      if ((old & STATUS_FIELD_BITS) != 0) lost_.fetch_add(1);
      // A missed interrupt leaves the flag standing for the next field.
      if (event != nullptr && !missed) platform::SetEvent(event);
    }
  }
  if (event != nullptr) event->Release();
  {
    // Taking the mutex before notifying means a WaitForFields caller that checked the count under
    // the mutex is already waiting, so the wake-up is not lost.
    std::lock_guard lock(mutex_);
  }
  fieldDone_.notify_all();
}

void CaptureEngine::WriteField(int parity, std::uint32_t frame, const DecoderState& decoder,
                               VideoSource& source) {
  RegisterFile& registers = board_.Registers();
  VideoMemory& memory = board_.Memory();
  const std::uint32_t wordA = registers.Read32(REG_BUFFER_A);
  // Parity 1 writes at word A's offset, parity 0 at word B's.
  const std::uint32_t word = parity ? wordA : registers.Read32(REG_BUFFER_B);
  const std::uint32_t offset = (word & OFFSET_BITS) * 8;
  const int pitchPixels = PitchPixels(wordA);
  const int pitch = pitchPixels * 2;
  // In frame mode the two fields interleave: a 640-pixel pitch is 1280 bytes and each field row
  // steps 2560.
  const int step = (wordA & BUFFER_FRAME_MODE) ? 2 * pitch : pitch;

  const int top = decoder.WindowTop();
  const int videoFirst = decoder.VideoFirstLine();
  const int lines = decoder.VideoLines();
  const int width = std::min(decoder.VideoWidth(), pitchPixels);
  const bool video = lines > 0 && width > 0;
  int rows = video ? videoFirst - top + lines : decoder.VbiLastLine() - top + 1;
  if (top <= 0 || rows <= 0) rows = 0;

  const FieldRequest request{frame, parity, decoder.LinesPerField};
  const FrameSize size = source.Size(decoder.LinesPerField);
  const std::size_t sourceStride = static_cast<std::size_t>(size.Width) * 2;
  // The source size is a frame, so one field has half its lines.
  const int sourceLines = size.Height / 2;
  if (video) {
    field_.resize(sourceStride * sourceLines);
    const auto start = std::chrono::steady_clock::now();
    source.RenderField(request, field_.data(), sourceStride);
    renderTime_ = std::chrono::steady_clock::now() - start;
  }
  row_.assign(static_cast<std::size_t>(pitch), 0);

  VbiSource& vbi = board_.Vbi();
  const VbiFieldContext context{frame, parity, &decoder};
  vbi.BeginField(context);
  int written = 0;
  for (int row = 0; row < rows; ++row) {
    // 64-bit arithmetic keeps large offsets from wrapping; any start past 32 bits yields no
    // address.
    const std::uint64_t start = std::uint64_t(offset) + std::uint64_t(row) * step;
    std::uint8_t* line = start <= 0xFFFFFFFFu ? memory.Address(static_cast<std::uint32_t>(start)) : nullptr;
    // Writing stops at the first row outside video memory, and written counts only rows actually
    // stored.
    if (line == nullptr || !memory.Contains(line, static_cast<std::size_t>(pitch))) break;
    const int fieldLine = top + row;
    std::size_t bytes = static_cast<std::size_t>(pitch);
    if (video && fieldLine >= videoFirst) {
      const int k = fieldLine - videoFirst;
      const int from = FieldScaler::SourceLine(k, lines, sourceLines);
      FieldScaler::ScaleLine(field_.data() + from * sourceStride, size.Width, row_.data(), width);
      // Only the scaled width is copied; the rest of the line in memory keeps its old bytes.
      bytes = FieldScaler::LineBytes(width);
    } else {
      // Rows above the first video line, or every row without video, carry VBI content.
      vbi.WriteRow(context, row, fieldLine, row_.data(), row_.size());
    }
    DeviceMemory::Copy(line, row_.data(), bytes);
    ++written;
  }

  WrittenField result;
  result.Valid = true;
  result.Frame = frame;
  result.Parity = parity;
  result.Offset = offset;
  result.LineStep = step;
  result.Pitch = pitch;
  result.WindowTop = top;
  result.VideoRow = video ? videoFirst - top : 0;
  // 200 rows written with 16 rows above the video gives 184 video lines.
  result.Lines = video ? std::max(0, written - (videoFirst - top)) : 0;
  result.Width = video ? width : 0;
  result.LinesPerField = decoder.LinesPerField;
  std::lock_guard lock(mutex_);
  last_[parity] = result;
}

void CaptureEngine::SetFieldEvent(platform::Handle event) {
  // The new handle is referenced before the swap and the old one released outside the lock.
  if (event != nullptr) event->AddRef();
  platform::Handle old;
  {
    std::lock_guard lock(mutex_);
    old = event_;
    event_ = event;
  }
  if (old != nullptr) old->Release();
}

bool CaptureEngine::HasFieldEvent() const {
  std::lock_guard lock(mutex_);
  return event_ != nullptr;
}

void CaptureEngine::SetBufferList(const std::uint32_t* words) {
  std::lock_guard lock(mutex_);
  listActive_ = words != nullptr;
  // Four words: list_[0] and list_[1] are word A for buffers 0 and 1, and list_[2] and list_[3]
  // are word B.
  if (words != nullptr) std::copy(words, words + 4, list_);
  currentBuffer_ = 0;
  switchedTo_ = 0;
}

std::uint32_t CaptureEngine::TakeStatus() {
  std::uint32_t buffer = 0;
  {
    std::lock_guard lock(mutex_);
    if (listActive_) buffer = switchedTo_;
  }
  // Read-and-clear: a parity-0 flag with buffer 1 switched in returns that flag | 0x10000.
  const std::uint32_t old = board_.Registers().ClearBits(REG_FIELD_STATUS, STATUS_FIELD_BITS);
  return (old & STATUS_FIELD_BITS) | (buffer << 16);
}

void CaptureEngine::ResetCounters() {
  completed_ = 0;
  written_ = 0;
  lost_ = 0;
}

void CaptureEngine::ResetSequence() {
  // The next field becomes frame 0, parity 0.
  fieldIndex_ = 0;
  std::lock_guard lock(mutex_);
  last_[0] = last_[1] = WrittenField{};
}

WrittenField CaptureEngine::LastWritten(int parity) const {
  std::lock_guard lock(mutex_);
  return last_[parity & 1];
}

bool CaptureEngine::WaitForFields(std::uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count includes missed and skipped fields, since both advance completed_.
  return fieldDone_.wait_for(lock, timeout, [&] { return completed_.load() >= count; });
}

}  // namespace board
