#include "board/capture/CaptureEngine.h"

#include <algorithm>

#include "board/Board.h"
#include "board/DeviceMemory.h"
#include "board/capture/FieldScaler.h"
#include "board/sources/NoSignalSource.h"
#include "platform/base/KernelObject.h"
#include "platform/base/Threads.h"

namespace board {

namespace {

// Overruns up to a second of fields are the source's; longer is a stall.
constexpr long STALL_FIELDS = 60;
// Word B: everything above the offset but the capture enable is fixed.
constexpr std::uint32_t WORD_B_FIXED_MASK = 0xBF800000;
// Word A: bits 23, 26 and 31 are always clear.
constexpr std::uint32_t WORD_A_ZERO_BITS = 0x84800000;
constexpr std::uint32_t STATUS_FIELDS_LOST = 0x1;

std::chrono::steady_clock::rep SteadyNow() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

// The status word the device reports for a field that completed after one
// or more were lost; flag is that field's own flag.
std::uint32_t LostStatus(std::uint32_t flag, BoardSettings::LostFieldForm form) {
  switch (form) {
    case BoardSettings::LostFieldForm::Bit0:
      return flag | STATUS_FIELDS_LOST;
    case BoardSettings::LostFieldForm::Flags:
      return STATUS_FIELD_BITS;
    case BoardSettings::LostFieldForm::Both:
      break;
  }
  return STATUS_FIELD_BITS | STATUS_FIELDS_LOST;
}

// Pixels per surface line of word A's width class; 0 for the class that
// does not exist.
int PitchPixels(std::uint32_t wordA) {
  switch ((wordA >> 27) & 3) {
    case 0:
      return 640;
    case 1:
      return 768;
    case 2:
      return 800;
    default:
      return 0;
  }
}

// Lines per field of word A's line-count bits; 0 for the codes that do not
// exist.
int WordLines(std::uint32_t wordA) {
  switch ((wordA >> 24) & 3) {
    case 1:
      return 240;
    case 3:
      return 288;
    default:
      return 0;
  }
}

bool WordsDescribeField(std::uint32_t wordA, std::uint32_t wordB, int parity, int linesPerField) {
  if ((wordB & WORD_B_FIXED_MASK) != BUFFER_B_FIXED) return false;
  if ((wordA & WORD_A_ZERO_BITS) != 0 || PitchPixels(wordA) == 0) return false;
  if (WordLines(wordA) != linesPerField) return false;
  return parity == 0 || (wordA & BUFFER_CAPTURE_ENABLE) != 0;
}

// Luma only: both chroma samples of every pixel pair at their zero level.
void DropColour(std::uint8_t* line, std::size_t bytes) {
  for (std::size_t i = 0; i + 3 < bytes; i += 4) line[i] = line[i + 2] = 0x80;
}

}  // namespace

CaptureEngine::CaptureEngine(Board& board)
    : board_(board), noSignal_(std::make_shared<NoSignalSource>()) {}

CaptureEngine::~CaptureEngine() {
  Stop();
  SetFieldEvent(nullptr);
}

void CaptureEngine::Start() {
  const std::lock_guard control(control_);
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread(&CaptureEngine::ThreadMain, this);
}

void CaptureEngine::Stop() {
  const std::lock_guard control(control_);
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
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
  platform::SetCurrentThreadName("brd-capture");
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now();
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    const auto period = std::chrono::microseconds(board_.GetDecoder().State().FieldPeriodUs);
    lock.lock();
    deadline += period;
    // After a long stall (a debugger, an overloaded machine) the clock starts
    // afresh instead of delivering a burst of late fields.
    const auto now = Clock::now();
    if (deadline + 4 * period < now) deadline = now + period;
    if (wake_.wait_until(lock, deadline, [this] { return stop_; })) break;
    lock.unlock();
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
    if (overran >= SLOW_SOURCE_ALLOWANCE && overran <= STALL_FIELDS) {
      for (auto field = overran; field > 0; --field) SkipField();
      deadline += overran * period;
    }
    lock.lock();
  }
}

void CaptureEngine::SkipField() {
  lostForm_ = static_cast<int>(board_.Settings().LostFieldReport);
  const std::uint64_t index = fieldIndex_.fetch_add(1);
  const int parity = static_cast<int>(index & 1);
  if (parity == 0) ProgramNextBuffers();
  completed_.fetch_add(1);
  CompleteField(parity, true);
}

void CaptureEngine::RunField() { DoField(); }

void CaptureEngine::ProgramNextBuffers() {
  std::lock_guard lock(mutex_);
  if (!listActive_) return;
  const std::uint32_t buffer = currentBuffer_;
  RegisterFile& registers = board_.Registers();
  registers.Store(REG_BUFFER_A, list_[buffer]);
  // A frozen capture stays frozen: the enable bits are the system's.
  registers.Replace(REG_BUFFER_B, list_[2 + buffer], BUFFER_ENABLE_BITS);
  switchedTo_ = 1 - buffer;
  currentBuffer_ = 1 - buffer;
}

void CaptureEngine::DoField() {
  const BoardSettings settings = board_.Settings();
  lostForm_ = static_cast<int>(settings.LostFieldReport);
  const DecoderState decoder = board_.GetDecoder().State();
  const Board::InputPicture input = board_.Input(decoder.InputPin, decoder.InputMode);
  const std::uint64_t index = fieldIndex_.fetch_add(1);
  const int parity = static_cast<int>(index & 1);
  const auto frame = static_cast<std::uint32_t>(index >> 1);
  RegisterFile& registers = board_.Registers();

  // A decoder that does not free-run has no field timing without a signal:
  // nothing is captured or completed until a signal comes back.
  const bool synced = settings.FreeRun || input.Source != nullptr;
  if (parity == 0 && synced) ProgramNextBuffers();
  // The display scans out on the same field clock.
  board_.Display().ShowField(index + 1, parity);
  if (!synced) return;
  if ((registers.Read32(REG_BUFFER_B) & BUFFER_CAPTURE_ENABLE) != 0 && decoder.Capturing()) {
    VideoSource& source = input.Source ? *input.Source : *noSignal_;
    if (WriteField(parity, frame, decoder, source, input.NoColour))
      written_.fetch_add(1);
    else
      refused_.fetch_add(1);
  }
  const std::uint64_t completed = completed_.fetch_add(1) + 1;
  CompleteField(parity, settings.LoseFieldEvery > 0 && completed % settings.LoseFieldEvery == 0);
}

void CaptureEngine::CompleteField(int parity, bool missed) {
  RegisterFile& registers = board_.Registers();
  const auto form = static_cast<BoardSettings::LostFieldForm>(lostForm_.load());
  platform::Handle event = nullptr;
  {
    std::lock_guard lock(mutex_);
    event = event_;
    if (event != nullptr) event->AddRef();
  }
  const std::uint32_t flag = parity ? STATUS_PARITY1_DONE : STATUS_PARITY0_DONE;
  const std::uint32_t enable = parity ? STATUS_ENABLE_PARITY1 : STATUS_ENABLE_PARITY0;
  if ((registers.Read32(REG_FIELD_STATUS) & enable) == 0) {
    // Flags disabled: the field completes unseen.
  } else if (missed) {
    // Lost from the moment it completes unacknowledged, whatever shows it.
    lost_.fetch_add(1);
    std::lock_guard lock(mutex_);
    missedSince_ = true;
    if (event != nullptr) {
      // A missed interrupt: the flag stands in 0x44 until the handler runs
      // for the next field and finds it there.
      registers.SetBits(REG_FIELD_STATUS, flag);
      missedStanding_ |= flag;
    } else if (form != BoardSettings::LostFieldForm::Bit0) {
      // The poll came too late for it: its flag is still standing when the
      // next field raises its own, and the poll finds the two together.
      // (Bit0: the field leaves no flag; the poll sees the same parity
      // twice.)
      missedFlags_ |= flag;
    }
  } else {
    std::uint32_t raise = flag;
    std::uint32_t missedStanding = 0;
    bool missedBefore = false;
    {
      std::lock_guard lock(mutex_);
      raise |= missedFlags_;
      missedStanding = missedStanding_;
      missedBefore = missedSince_;
      missedFlags_ = missedStanding_ = 0;
      missedSince_ = false;
    }
    if (event == nullptr) lastSignalled_.store(SteadyNow());
    const std::uint32_t old = registers.SetBits(REG_FIELD_STATUS, raise);
    // A flag nobody acknowledged before this field, other than a missed
    // field's (counted already): the poll fell behind.
    std::uint64_t lostFields = (old & STATUS_FIELD_BITS & ~missedStanding) != 0 ? 1 : 0;
    if (event != nullptr) {
      // The interrupt handler takes the flags into the device's status; one
      // still unread there means the service fell behind.
      const std::uint32_t taken =
          registers.ClearBits(REG_FIELD_STATUS, STATUS_FIELD_BITS) & STATUS_FIELD_BITS;
      std::lock_guard lock(mutex_);
      if (pending_ != 0) ++lostFields;
      pending_ = lostFields > 0 || missedBefore ? LostStatus(flag, form) : taken;
      // The status names the buffer as it stood when this field completed,
      // not one the device switches to while the next field is captured.
      pendingBuffer_ = switchedTo_;
    }
    lost_.fetch_add(lostFields);
    if (event != nullptr) {
      lastSignalled_.store(SteadyNow());
      platform::SetEvent(event);
    }
  }
  if (event != nullptr) event->Release();
  {
    std::lock_guard lock(mutex_);
  }
  fieldDone_.notify_all();
}

bool CaptureEngine::WriteField(int parity, std::uint32_t frame, const DecoderState& decoder,
                               VideoSource& source, bool noColour) {
  RegisterFile& registers = board_.Registers();
  VideoMemory& memory = board_.Memory();
  const std::uint32_t wordA = registers.Read32(REG_BUFFER_A);
  const std::uint32_t wordB = registers.Read32(REG_BUFFER_B);
  if (!WordsDescribeField(wordA, wordB, parity, decoder.LinesPerField)) return false;
  const std::uint32_t word = parity ? wordA : wordB;
  const std::uint32_t offset = (word & BOARD_OFFSET_MASK) * 8;
  const int pitchPixels = PitchPixels(wordA);
  const int pitch = pitchPixels * 2;
  const int step = (wordA & BUFFER_FRAME_MODE) ? 2 * pitch : pitch;

  const int top = decoder.WindowTop();
  const int videoFirst = decoder.VideoFirstLine();
  const int lines = decoder.VideoLines();
  const int width = std::min(decoder.VideoWidth(), pitchPixels);
  const bool video = lines > 0 && width > 0;
  int rows = video ? videoFirst - top + lines : decoder.VbiLastLine() - top + 1;
  if (top <= 0 || rows <= 0) rows = 0;
  // The engine cannot write past the end of video memory: a field that
  // would not fit is not captured at all.
  const std::uint64_t end = std::uint64_t(offset) + std::uint64_t(rows > 0 ? rows - 1 : 0) * step + pitch;
  if (rows > 0 && end > memory.TotalBytes()) return false;

  const FieldRequest request{frame, parity, decoder.LinesPerField};
  const FrameSize size = source.Size(decoder.LinesPerField);
  const std::size_t sourceStride = static_cast<std::size_t>(size.Width) * 2;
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
    const std::uint64_t start = std::uint64_t(offset) + std::uint64_t(row) * step;
    std::uint8_t* line = start <= 0xFFFFFFFFu ? memory.Address(static_cast<std::uint32_t>(start)) : nullptr;
    if (line == nullptr || !memory.Contains(line, static_cast<std::size_t>(pitch))) break;
    const int fieldLine = top + row;
    std::size_t bytes = static_cast<std::size_t>(pitch);
    if (video && fieldLine >= videoFirst) {
      const int k = fieldLine - videoFirst;
      const int from = FieldScaler::SourceLine(k, lines, sourceLines);
      FieldScaler::ScaleLine(field_.data() + from * sourceStride, size.Width, row_.data(), width);
      bytes = FieldScaler::LineBytes(width);
      if (noColour) DropColour(row_.data(), bytes);
    } else {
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
  result.Lines = video ? std::max(0, written - (videoFirst - top)) : 0;
  result.Width = video ? width : 0;
  result.LinesPerField = decoder.LinesPerField;
  std::lock_guard lock(mutex_);
  last_[parity] = result;
  return true;
}

void CaptureEngine::SetFieldEvent(platform::Handle event) {
  if (event != nullptr) event->AddRef();
  platform::Handle old;
  {
    std::lock_guard lock(mutex_);
    old = event_;
    event_ = event;
    if (event == nullptr) pending_ = 0;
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
  if (words != nullptr) std::copy(words, words + 4, list_);
  currentBuffer_ = 0;
  switchedTo_ = 0;
}

std::uint32_t CaptureEngine::TakeStatus() {
  statusQueries_.fetch_add(1);
  std::uint32_t buffer = 0;
  std::uint32_t pending = 0;
  {
    std::lock_guard lock(mutex_);
    pending = pending_;
    pending_ = 0;
    if (listActive_) buffer = pending != 0 ? pendingBuffer_ : switchedTo_;
  }
  const std::uint32_t standing =
      board_.Registers().ClearBits(REG_FIELD_STATUS, STATUS_FIELD_BITS) & STATUS_FIELD_BITS;
  std::uint32_t status = pending | standing;
  // A field that completed while this read was on its way, beside the one
  // the status held: two fields for one read, so one of them is lost (a
  // missed field's flag is counted already, and its loss is reported here).
  if (pending != 0 && standing != 0) {
    status = LostStatus(standing, static_cast<BoardSettings::LostFieldForm>(lostForm_.load()));
    std::lock_guard lock(mutex_);
    if ((standing & ~missedStanding_) != 0) lost_.fetch_add(1);
  }
  if (standing != 0) {
    std::lock_guard lock(mutex_);
    if ((missedStanding_ & standing) != 0) missedSince_ = false;
    missedStanding_ &= ~standing;
  }
  return status | (buffer << 16);
}

void CaptureEngine::ResetCounters() {
  completed_ = 0;
  written_ = 0;
  lost_ = 0;
  refused_ = 0;
}

void CaptureEngine::ResetSequence() {
  fieldIndex_ = 0;
  std::lock_guard lock(mutex_);
  last_[0] = last_[1] = WrittenField{};
  pending_ = 0;
  missedFlags_ = missedStanding_ = 0;
  missedSince_ = false;
}

WrittenField CaptureEngine::LastWritten(int parity) const {
  std::lock_guard lock(mutex_);
  return last_[parity & 1];
}

bool CaptureEngine::WaitForFields(std::uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return fieldDone_.wait_for(lock, timeout, [&] { return completed_.load() >= count; });
}

}  // namespace board
