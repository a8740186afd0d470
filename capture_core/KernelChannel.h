#pragma once
// The open kernel support device and its control calls. VideoInput owns the
// only channel of a process from Open to Close; the VBI capture, the 3D view
// and the driver library's stream capture borrow it through the video input.
//
// Every call may be made from any thread (the field service asks for the
// field status on its own thread); the handle itself changes only on the
// owner's thread, in Open and Close, while no other thread uses the channel.

#include <cstdint>

#include "platform/base/Types.h"

class KernelChannel {
 public:
  // The answer of Query, Call and CallBuffer when the device refuses the call.
  static constexpr std::uint32_t CALL_FAILED = 0xFFFFFFFF;

  KernelChannel() = default;
  ~KernelChannel();
  KernelChannel(const KernelChannel&) = delete;
  KernelChannel& operator=(const KernelChannel&) = delete;

  // Opens "\\.\<name>.vxd" for reading and writing, shared, existing only;
  // with unloadOnClose the device goes away when its last handle closes.
  // Returns the handle, or INVALID_HANDLE_VALUE (the "-1" of a closed
  // channel). A channel that is already open is closed first.
  platform::Handle Open(const char* name, bool unloadOnClose);
  void Close();
  bool IsOpen() const { return Device != platform::INVALID_HANDLE_VALUE; }
  platform::Handle Handle() const { return Device; }

  // No input, four bytes out. The output, or CALL_FAILED.
  std::uint32_t Query(std::uint32_t code) const;
  // value as four bytes in, four bytes out. The output, or CALL_FAILED.
  std::uint32_t Call(std::uint32_t code, std::uint32_t value) const;
  // The flat 32-bit value of address as input (codes 10 and 100). An address
  // that has no 32-bit value is refused here, before the device sees it:
  // CALL_FAILED.
  std::uint32_t CallAddress(std::uint32_t code, const void* address) const;
  // size bytes of input, four bytes out. The output, or CALL_FAILED.
  std::uint32_t CallBuffer(std::uint32_t code, std::uint32_t size, const void* buffer) const;
  // The flat address of record as four bytes in, nothing out. 0, or the
  // system's error code (ERROR_INVALID_PARAMETER for an address without a
  // 32-bit value).
  platform::DWORD Submit(std::uint32_t code, const void* record) const;

 private:
  std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t inSize) const;

  platform::Handle Device = platform::INVALID_HANDLE_VALUE;
};
