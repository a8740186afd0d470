/*
 * Wraps the kernel support device's handle so each control call becomes one DeviceIoControl
 * exchange. Open builds the device path and opens it; Control sends an input buffer and reads back
 * four bytes, and Query, Call, CallAddress and CallBuffer differ only in the input they hand it.
 * Submit sends a record's flat address and returns a system error code instead. Calls on a closed
 * channel never reach the device.
 */
#include "capture_core/KernelChannel.h"

#include <cstring>

#include "platform/display/DeviceIo.h"
#include "platform/base/FlatMemory.h"
#include "platform/base/Format.h"

using namespace platform;

KernelChannel::~KernelChannel() { Close(); }

Handle KernelChannel::Open(const char* name, bool unloadOnClose) {
  Close();
  // The device path lives in a 64-character buffer. A name that does not fit
  // is refused rather than cut, so no other device is opened by accident.
  char path[64];
  std::size_t length = name != nullptr ? std::strlen(name) : sizeof(path);
  // The sizeof counts the prefix, the suffix and the terminator (9 bytes), so a 55-character name
  // fills the buffer exactly and a 56-character one is refused; a null name takes length 64 and is
  // always refused.
  if (length + sizeof("\\\\.\\.vxd") > sizeof(path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Device;
  }
  wsprintf(path, "\\\\.\\%s.vxd", name);
  DWORD flags = unloadOnClose ? FILE_FLAG_DELETE_ON_CLOSE : 0;
  Device = CreateFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, flags, nullptr);
  // Mapping a null handle keeps IsOpen the only test needed.
  if (Device == nullptr) Device = INVALID_HANDLE_VALUE;
  return Device;
}

void KernelChannel::Close() {
  if (!IsOpen()) return;
  CloseHandle(Device);
  Device = INVALID_HANDLE_VALUE;
}

std::uint32_t KernelChannel::Control(std::uint32_t code, const void* in,
                                     std::uint32_t inSize) const {
  if (!IsOpen()) return CALL_FAILED;
  std::uint32_t out = 0;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(Device, code, const_cast<void*>(in), inSize, &out, sizeof(out),
                            &returned, nullptr);
  // A device answer of 0xFFFFFFFF reads the same as a refused call.
  return ok ? out : CALL_FAILED;
}

std::uint32_t KernelChannel::Query(std::uint32_t code) const { return Control(code, nullptr, 0); }

std::uint32_t KernelChannel::Call(std::uint32_t code, std::uint32_t value) const {
  return Control(code, &value, sizeof(value));
}

std::uint32_t KernelChannel::CallAddress(std::uint32_t code, const void* address) const {
  std::uint32_t flat = 0;
  if (!ToFlat(address, flat)) return CALL_FAILED;
  return Call(code, flat);
}

std::uint32_t KernelChannel::CallBuffer(std::uint32_t code, std::uint32_t size,
                                        const void* buffer) const {
  // With size 0 no buffer is passed, whatever buffer points at.
  return Control(code, size != 0 ? buffer : nullptr, size);
}

DWORD KernelChannel::Submit(std::uint32_t code, const void* record) const {
  std::uint32_t flat = 0;
  // The address is checked before the handle, so an address without a flat value reports
  // ERROR_INVALID_PARAMETER even on a closed channel.
  if (!ToFlat(record, flat)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  if (!IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR_INVALID_HANDLE;
  }
  DWORD returned = 0;
  if (DeviceIoControl(Device, code, &flat, sizeof(flat), nullptr, 0, &returned, nullptr)) return 0;
  return GetLastError();
}
