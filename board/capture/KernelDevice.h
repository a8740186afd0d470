#pragma once
// The kernel support device "zolvrtks": the board's driver of the platform's
// KernelDeviceDriver interface, reached through CreateFile / DeviceIoControl
// and the register access calls (platform/base/DeviceIo.h). Control
// codes (inputs and outputs 32-bit little-endian words):
//    6  -> nonzero (the interrupt line, 11) when the device can signal field
//          events ([Board] Interrupts)
//    7  kernel handle of an event -> 1, the event is set after every field
//    8  -> 0, field signalling ends
//    9  -> field status (CaptureEngine::TakeStatus)
//   10, 11  recorded (stream notification record, driver value), then
//           handed to the process's callbacks (board/include/ZolKsCallbacks.h);
//           [Faults] NotifyBufferLostEvery hands a notification on with value 0
//   20  16 bytes A0 A1 B0 B1: alternate them frame by frame; 0 bytes: stop
//       (another size is refused: ERROR_INVALID_PARAMETER)
//  100  linear address -> the board's bus address: bits 0-22 the offset in
//       video memory, bits 23-31 the memory aperture; 0xFFFFFFFF outside
//       video memory
// 1000 -> 2 (line kinds it re-inserts) with [Board] Reinsertion, else 0
// 1001 -> 0x80000000 while re-insertion is on ([Board] ReinsertionOn, flipped
//       every [Faults] ReinsertionToggleEvery fields), else 0
// 1002, 1003, 1004  re-insertion line kind, bytes per line, channel
// 1005  address of a 16-byte re-insertion record (VbiReinsertion)
// 2000 -> address of the register block, 0 when [Board] Present=0
// 2001  address from 2000: the mapping is released (ERROR_INVALID_PARAMETER
//       for another address or when nothing is mapped); register accesses
//       are then faults
//
// Opening checks the share mode the way the file system does: a handle may
// open only if it shares what the open handles use and they share what it
// asks for (ERROR_SHARING_VIOLATION). The open handles are kept as one
// union of access and intersection of share modes until the last closes.
//
// Any thread; an internal lock serialises control calls.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/Devices.h"
#include "platform/base/Types.h"

namespace board {

class Board;
struct BoardSettings;

class KernelDevice final : public platform::KernelDeviceDriver {
 public:
  explicit KernelDevice(Board& board);
  ~KernelDevice() override;
  KernelDevice(const KernelDevice&) = delete;
  KernelDevice& operator=(const KernelDevice&) = delete;

  const char* Name() const override { return "zolvrtks"; }

  // A handle opens: re-reads the settings when no handle is open, then
  // answers ERROR_FILE_NOT_FOUND when [Board] KernelDevice=0, and checks the
  // share mode. The first handle starts the capture engine.
  platform::DWORD OpenHandle(platform::DWORD access, platform::DWORD shareMode,
                             platform::DWORD flags) override;
  // The last handle's close stops the engine, ends signalling, stops the
  // code-20 list and releases the kernel handles.
  void CloseHandle() override;
  int OpenHandles() const;

  // One control call. Returns 0, or a Windows error code
  // (ERROR_INVALID_PARAMETER for a short buffer, ERROR_NOT_SUPPORTED for an
  // unknown code). bytesReturned gets the output size.
  std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                        std::uint32_t outSize, std::uint32_t* bytesReturned) override;

  // Kernel handles of events (OpenVxDHandle): a reference to the event is
  // kept until the last device handle closes. 0 for null.
  std::uint32_t KernelHandleOf(platform::Handle event) override;
  platform::Handle EventOf(std::uint32_t kernelHandle) const;

  // What codes 10 and 11 were given, in order: the latest
  // RECORDED_CALLS_KEPT of them (over two minutes of a stream).
  static constexpr std::size_t RECORDED_CALLS_KEPT = 4096;
  // For code 10, Words are the record's two words (notification target,
  // completed buffer) read at the call; otherwise 0.
  struct RecordedCall {
    std::uint32_t Code = 0;
    std::uint32_t Value = 0;
    std::uint32_t Words[2] = {0, 0};
    bool operator==(const RecordedCall&) const = default;
  };
  std::vector<RecordedCall> RecordedCalls() const;
  // Forgets the recorded calls, the register access faults and a released
  // mapping (the registers are reachable again, as at power-on).
  void ClearRecordedCalls();
  bool RegistersMapped() const;

  // Access to the register block (RegisterFile), with its hardware effects,
  // while it is mapped; accesses without the mapping are counted here.
  std::uint64_t RegisterAccessFaults() const;
  bool ReadRegister32(const volatile void* reg, platform::DWORD* value) override;
  bool WriteRegister32(volatile void* reg, platform::DWORD value) override;
  bool WriteRegister16(volatile void* reg, platform::WORD value) override;

 private:
  void ReleaseKernelHandles();
  void Record(const RecordedCall& call);  // caller holds mutex_
  // Codes 10 and 11 go on to the process's callbacks, outside the lock.
  void DeliverToProcess(std::uint32_t code, const std::uint8_t* in);
  // Counts a notification; true when [Faults] NotifyBufferLostEvery makes
  // it lose its buffer.
  bool NotificationLosesBuffer();

  bool Accessible();
  bool ReinsertionOn(const BoardSettings& settings) const;
  // The answer word of a code, or an error in error.
  std::uint32_t Answer(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                       std::uint32_t& error);

  Board& board_;
  mutable std::recursive_mutex mutex_;
  int handles_ = 0;
  bool mapped_ = false;
  bool released_ = false;  // a mapping was given and taken back
  std::uint64_t accessFaults_ = 0;
  platform::DWORD openAccess_ = 0;  // union over the open handles
  platform::DWORD openShare_ = 0;   // intersection over the open handles
  std::map<std::uint32_t, platform::Handle> kernelHandles_;
  std::uint32_t nextKernelHandle_ = 0xC1000010;
  std::deque<RecordedCall> recorded_;
  std::uint64_t notifications_ = 0;  // code-10 calls since the device opened
};

}  // namespace board
