#include "board/capture/KernelDevice.h"

#include <cstring>

#include "board/Board.h"
#include "board/capture/KsCallbacks.h"

#include "board/BoardSettings.h"
#include "platform/base/Devices.h"
#include "platform/base/FlatMemory.h"
#include "platform/base/KernelControlCodes.h"
#include "platform/base/KernelObject.h"

namespace board {

namespace {

using namespace platform::kernel_codes;

constexpr std::uint32_t NOT_IN_VIDEO_MEMORY = 0xFFFFFFFF;
// Bits 23-31 of a code-100 answer: where the board's memory aperture sits in
// the bus address space. Only the low 23 bits are the offset.
constexpr std::uint32_t APERTURE_BITS = 0xE3800000;
constexpr platform::DWORD SHARE_BITS = 0x7;  // read, write, delete
constexpr platform::DWORD ERROR_SHARING_VIOLATION = 32;
// What a register read answers when nothing is mapped at the address.
constexpr platform::DWORD UNMAPPED_READ = 0xFFFFFFFF;
// What the capability queries answer when the capability is there. Callers
// are promised only a nonzero (code 6, 1001) or positive (code 1000) answer,
// so the device does not answer 1: the interrupt line it signals on, the
// number of line kinds it can re-insert, and a status word whose top bit
// says re-insertion is on.
constexpr std::uint32_t INTERRUPT_LINE = 11;
constexpr std::uint32_t REINSERTION_LINE_KINDS = 2;
constexpr std::uint32_t REINSERTION_ACTIVE = 0x80000000;

std::uint32_t Word(const std::uint8_t* in, std::uint32_t index) {
  std::uint32_t value = 0;
  std::memcpy(&value, in + 4 * index, 4);
  return value;
}

// Codes whose answer is a 32-bit word, and codes that need a 32-bit input.
bool HasOutput(std::uint32_t code) { return code != CODE_SUBMIT; }
bool NeedsInput(std::uint32_t code) {
  switch (code) {
    case CODE_SET_FIELD_EVENT: case CODE_NOTIFY: case CODE_SIGNAL: case CODE_BOARD_OFFSET:
    case CODE_LINE_KIND: case CODE_LINE_BYTES: case CODE_CHANNEL: case CODE_SUBMIT:
    case CODE_UNMAP_REGISTERS:
      return true;
    default:
      return false;
  }
}

}  // namespace

KernelDevice::KernelDevice(Board& board) : board_(board) {}

KernelDevice::~KernelDevice() { ReleaseKernelHandles(); }

platform::DWORD KernelDevice::OpenHandle(platform::DWORD access, platform::DWORD shareMode,
                                         platform::DWORD flags) {
  (void)flags;
  std::lock_guard lock(mutex_);
  if (handles_ == 0) {
    board_.ReloadSettings();
    notifications_ = 0;
  }
  if (!board_.Settings().KernelDevice) return static_cast<platform::DWORD>(platform::ERROR_FILE_NOT_FOUND);
  if ((shareMode & ~SHARE_BITS) != 0) return static_cast<platform::DWORD>(platform::ERROR_INVALID_PARAMETER);
  // A new handle must share what the open ones use and be shared what it uses.
  const platform::DWORD uses = access & (platform::GENERIC_READ | platform::GENERIC_WRITE);
  const auto needs = [](platform::DWORD used) {
    return ((used & platform::GENERIC_READ) ? platform::FILE_SHARE_READ : 0u) |
           ((used & platform::GENERIC_WRITE) ? platform::FILE_SHARE_WRITE : 0u);
  };
  if (handles_ > 0 && ((needs(openAccess_) & ~shareMode) != 0 || (needs(uses) & ~openShare_) != 0))
    return ERROR_SHARING_VIOLATION;
  openAccess_ = handles_ == 0 ? uses : openAccess_ | uses;
  openShare_ = handles_ == 0 ? shareMode : openShare_ & shareMode;
  if (handles_++ == 0) board_.Engine().Start();
  return 0;
}

void KernelDevice::CloseHandle() {
  std::lock_guard lock(mutex_);
  if (handles_ == 0 || --handles_ > 0) return;
  // The device unloads with its last handle: nothing it set up survives.
  CaptureEngine& engine = board_.Engine();
  engine.Stop();
  engine.SetFieldEvent(nullptr);
  engine.SetBufferList(nullptr);
  released_ = released_ || mapped_;
  mapped_ = false;
  ReleaseKernelHandles();
}

int KernelDevice::OpenHandles() const {
  std::lock_guard lock(mutex_);
  return handles_;
}

std::uint32_t KernelDevice::Control(std::uint32_t code, const void* in, std::uint32_t inSize,
                                    void* out, std::uint32_t outSize,
                                    std::uint32_t* bytesReturned) {
  constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
  if (bytesReturned != nullptr) *bytesReturned = 0;
  if (NeedsInput(code) && (in == nullptr || inSize < 4)) return ERROR_INVALID_PARAMETER;
  // The list is four words or nothing; any other size is not a request the
  // device knows.
  if (code == 20 && inSize != 0 && (in == nullptr || inSize != 16)) return ERROR_INVALID_PARAMETER;
  if (HasOutput(code) && (out == nullptr || outSize < 4)) return ERROR_INVALID_PARAMETER;
  std::uint32_t error = 0;
  const std::uint32_t answer = Answer(code, static_cast<const std::uint8_t*>(in), inSize, error);
  if (error != 0) return error;
  if (HasOutput(code)) {
    std::memcpy(out, &answer, 4);
    if (bytesReturned != nullptr) *bytesReturned = 4;
  }
  DeliverToProcess(code, static_cast<const std::uint8_t*>(in));
  return 0;
}

void KernelDevice::DeliverToProcess(std::uint32_t code, const std::uint8_t* in) {
  if (code == 11) DeliverSignal(Word(in, 0));
  if (code != 10) return;
  std::uint32_t words[2] = {0, 0};
  const std::uint32_t record = Word(in, 0);
  if (record != 0) std::memcpy(words, platform::FromFlat(record), sizeof words);
  if (NotificationLosesBuffer()) words[1] = 0;
  DeliverNotify(words[0], words[1]);
}

bool KernelDevice::NotificationLosesBuffer() {
  std::lock_guard lock(mutex_);
  const int every = board_.Settings().NotifyBufferLostEvery;
  ++notifications_;
  return every > 0 && notifications_ % static_cast<std::uint64_t>(every) == 0;
}

std::uint32_t KernelDevice::Answer(std::uint32_t code, const std::uint8_t* in,
                                   std::uint32_t inSize, std::uint32_t& error) {
  constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
  std::lock_guard lock(mutex_);
  const BoardSettings settings = board_.Settings();
  CaptureEngine& engine = board_.Engine();
  const std::uint32_t value = NeedsInput(code) ? Word(in, 0) : 0;
  switch (code) {
    case CODE_CAN_SIGNAL:
      return settings.Interrupts ? INTERRUPT_LINE : 0;
    case CODE_SET_FIELD_EVENT: {
      platform::Handle event = EventOf(value);
      if (!settings.Interrupts || event == nullptr) return 0;
      engine.SetFieldEvent(event);
      return 1;
    }
    case CODE_END_SIGNALLING:
      engine.SetFieldEvent(nullptr);
      return 0;
    case CODE_FIELD_STATUS:
      return engine.TakeStatus();
    case CODE_NOTIFY: {
      RecordedCall call{code, value, {0, 0}};
      if (value != 0) std::memcpy(call.Words, platform::FromFlat(value), sizeof call.Words);
      Record(call);
      return 0;
    }
    case CODE_SIGNAL:
      Record(RecordedCall{code, value, {0, 0}});
      return 0;
    case CODE_BUFFER_LIST:
      if (inSize == 0) {
        engine.SetBufferList(nullptr);
      } else {
        const std::uint32_t words[4] = {Word(in, 0), Word(in, 1), Word(in, 2), Word(in, 3)};
        engine.SetBufferList(words);
      }
      return 0;
    case CODE_BOARD_OFFSET: {
      const std::uint32_t offset = board_.Memory().OffsetOf(platform::FromFlat(value));
      return offset == VideoMemory::NO_OFFSET ? NOT_IN_VIDEO_MEMORY : offset | APERTURE_BITS;
    }
    case CODE_REINSERTION_EXISTS:
      return settings.Reinsertion ? REINSERTION_LINE_KINDS : 0;
    case CODE_REINSERTION_ON:
      return ReinsertionOn(settings) ? REINSERTION_ACTIVE : 0;
    case CODE_LINE_KIND:
      board_.Reinsertion().SetLineKind(value);
      return 0;
    case CODE_LINE_BYTES:
      board_.Reinsertion().SetLineBytes(value);
      return 0;
    case CODE_CHANNEL:
      board_.Reinsertion().SetChannel(value);
      return 0;
    case CODE_SUBMIT: {
      std::uint32_t record[4];
      std::memcpy(record, platform::FromFlat(value), sizeof record);
      board_.Reinsertion().Submit(record, ReinsertionOn(settings));
      return 0;
    }
    case CODE_MAP_REGISTERS: {
      if (!settings.Present) return 0;
      std::uint32_t flat = 0;
      if (!platform::ToFlat(board_.Registers().Base(), flat)) return 0;
      mapped_ = true;
      released_ = false;
      return flat;
    }
    case CODE_UNMAP_REGISTERS: {
      std::uint32_t flat = 0;
      if (!mapped_ || !platform::ToFlat(board_.Registers().Base(), flat) || value != flat) {
        error = static_cast<std::uint32_t>(platform::ERROR_INVALID_PARAMETER);
        return 0;
      }
      mapped_ = false;
      released_ = true;
      return 0;
    }
    default:
      error = ERROR_NOT_SUPPORTED;
      return 0;
  }
}

bool KernelDevice::ReinsertionOn(const BoardSettings& settings) const {
  const int every = settings.ReinsertionToggleEvery;
  const bool toggled = every > 0 && (board_.Engine().FieldsCompleted() / every) % 2 == 1;
  return settings.ReinsertionOn != toggled;
}

std::uint32_t KernelDevice::KernelHandleOf(platform::Handle event) {
  if (event == nullptr || event == platform::INVALID_HANDLE_VALUE) return 0;
  std::lock_guard lock(mutex_);
  for (const auto& [id, known] : kernelHandles_) {
    if (known == event) return id;
  }
  event->AddRef();
  const std::uint32_t id = nextKernelHandle_;
  nextKernelHandle_ += 4;
  kernelHandles_.emplace(id, event);
  return id;
}

platform::Handle KernelDevice::EventOf(std::uint32_t kernelHandle) const {
  std::lock_guard lock(mutex_);
  const auto found = kernelHandles_.find(kernelHandle);
  return found == kernelHandles_.end() ? nullptr : found->second;
}

void KernelDevice::Record(const RecordedCall& call) {
  // A stream of hours must not grow the device: keep the latest calls.
  if (recorded_.size() == RECORDED_CALLS_KEPT) recorded_.pop_front();
  recorded_.push_back(call);
}

std::vector<KernelDevice::RecordedCall> KernelDevice::RecordedCalls() const {
  std::lock_guard lock(mutex_);
  return {recorded_.begin(), recorded_.end()};
}

void KernelDevice::ClearRecordedCalls() {
  std::lock_guard lock(mutex_);
  recorded_.clear();
  accessFaults_ = 0;
  released_ = false;
}

bool KernelDevice::RegistersMapped() const {
  std::lock_guard lock(mutex_);
  return mapped_;
}

namespace {

std::uint32_t OffsetIn(const RegisterFile& registers, const volatile void* reg) {
  return static_cast<std::uint32_t>(static_cast<const volatile std::uint8_t*>(reg) -
                                    registers.Base());
}

}  // namespace

// Once the mapping is released (code 2001, or the device unloaded) the block
// is not there: an access is a fault, counted; reads answer all ones and
// writes are lost. Before the first mapping the board's own test bench may
// reach its registers.
bool KernelDevice::Accessible() {
  std::lock_guard lock(mutex_);
  if (!released_) return true;
  ++accessFaults_;
  return false;
}

bool KernelDevice::ReadRegister32(const volatile void* reg, platform::DWORD* value) {
  RegisterFile& registers = board_.Registers();
  if (!registers.Contains(reg)) return false;
  *value = Accessible() ? registers.Read32(OffsetIn(registers, reg)) : UNMAPPED_READ;
  return true;
}

bool KernelDevice::WriteRegister32(volatile void* reg, platform::DWORD value) {
  RegisterFile& registers = board_.Registers();
  if (!registers.Contains(reg)) return false;
  if (Accessible()) registers.Write32(OffsetIn(registers, reg), value);
  return true;
}

bool KernelDevice::WriteRegister16(volatile void* reg, platform::WORD value) {
  RegisterFile& registers = board_.Registers();
  if (!registers.Contains(reg)) return false;
  if (Accessible()) registers.Write16(OffsetIn(registers, reg), value);
  return true;
}

std::uint64_t KernelDevice::RegisterAccessFaults() const {
  std::lock_guard lock(mutex_);
  return accessFaults_;
}

void KernelDevice::ReleaseKernelHandles() {
  std::lock_guard lock(mutex_);
  for (auto& [id, event] : kernelHandles_) event->Release();
  kernelHandles_.clear();
}

}  // namespace board
