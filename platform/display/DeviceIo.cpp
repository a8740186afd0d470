// Devices of the simulated board behind the Windows device calls: the kernel
// support device and register access to its mapped block.
#include "platform/DeviceIo.h"

#include <strings.h>

#include "board/Board.h"
#include "platform/KernelObject.h"

namespace platform {

namespace {

constexpr const char* KERNEL_DEVICE_PATH = "\\\\.\\zolvrtks.vxd";

// One open handle of the kernel device; closing the last one unloads it.
class KernelDeviceHandle final : public KernelObject {
 public:
  board::KernelDevice& Device() { return board::Board::Instance().Device(); }

 protected:
  ~KernelDeviceHandle() override { Device().CloseHandle(); }
};

board::RegisterFile& Registers() { return board::Board::Instance().Registers(); }

std::uint32_t OffsetIn(const board::RegisterFile& registers, const volatile void* reg) {
  return static_cast<std::uint32_t>(static_cast<const volatile std::uint8_t*>(reg) -
                                    registers.Base());
}

}  // namespace

Handle CreateFile(const char* path, DWORD access, DWORD shareMode, void* security,
                  DWORD creationDisposition, DWORD flagsAndAttributes, Handle templateFile) {
  (void)access;
  (void)shareMode;
  (void)security;
  (void)flagsAndAttributes;
  (void)templateFile;
  // Only devices are served here; the kernel device exists only as an
  // existing file and only when the board says it is installed.
  if (path == nullptr || strcasecmp(path, KERNEL_DEVICE_PATH) != 0 ||
      creationDisposition != OPEN_EXISTING || !board::Board::Instance().Device().OpenHandle()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return new KernelDeviceHandle();
}

BOOL DeviceIoControl(Handle device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* bytesReturned, void* overlapped) {
  (void)overlapped;
  auto* handle = device == nullptr || device == INVALID_HANDLE_VALUE
                     ? nullptr
                     : dynamic_cast<KernelDeviceHandle*>(device);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::uint32_t returned = 0;
  const std::uint32_t error = handle->Device().Control(code, in, inSize, out, outSize, &returned);
  if (bytesReturned != nullptr) *bytesReturned = returned;
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

DWORD OpenVxDHandle(Handle event) {
  return board::Board::Instance().Device().KernelHandleOf(event);
}

DWORD READ_REGISTER_ULONG(volatile DWORD* reg) {
  board::RegisterFile& registers = Registers();
  if (registers.Contains(reg)) return registers.Read32(OffsetIn(registers, reg));
  return *reg;
}

void WRITE_REGISTER_ULONG(volatile DWORD* reg, DWORD value) {
  board::RegisterFile& registers = Registers();
  if (registers.Contains(reg)) {
    registers.Write32(OffsetIn(registers, reg), value);
  } else {
    *reg = value;
  }
}

void WRITE_REGISTER_USHORT(volatile WORD* reg, WORD value) {
  board::RegisterFile& registers = Registers();
  if (registers.Contains(reg)) {
    registers.Write16(OffsetIn(registers, reg), value);
  } else {
    *reg = value;
  }
}

}  // namespace platform
