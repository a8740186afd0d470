// The device calls: CreateFile of "\\.\NAME.vxd" opens the installed kernel
// device of that name, DeviceIoControl and the register accessors reach it.
#include "platform/display/DeviceIo.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "platform/base/Devices.h"
#include "platform/base/Faults.h"
#include "platform/base/KernelObject.h"

namespace platform {

namespace {

// One open handle of a kernel device; the device hears of its close.
class KernelDeviceHandle final : public KernelObject {
 public:
  explicit KernelDeviceHandle(KernelDeviceDriver& device) : device_(device) {}
  KernelDeviceDriver& Device() { return device_; }

 protected:
  ~KernelDeviceHandle() override { device_.CloseHandle(); }

 private:
  KernelDeviceDriver& device_;
};

// The device name of "\\.\NAME.vxd" (case-insensitive suffix), or "" when
// path does not name a virtual device.
std::string VirtualDeviceName(const char* path) {
  static constexpr char PREFIX[] = "\\\\.\\";
  static constexpr char SUFFIX[] = ".vxd";
  const std::size_t prefix = sizeof PREFIX - 1, suffix = sizeof SUFFIX - 1;
  const std::size_t length = std::strlen(path);
  if (length <= prefix + suffix || std::strncmp(path, PREFIX, prefix) != 0 ||
      strcasecmp(path + length - suffix, SUFFIX) != 0) {
    return {};
  }
  return std::string(path + prefix, length - prefix - suffix);
}

}  // namespace

Handle CreateFile(const char* path, DWORD access, DWORD shareMode, void* security,
                  DWORD creationDisposition, DWORD flagsAndAttributes, Handle templateFile) {
  (void)security;
  (void)templateFile;
  // Only devices are served here, and a device exists only as an existing
  // file.
  const std::string name = path == nullptr ? std::string() : VirtualDeviceName(path);
  KernelDeviceDriver* device = name.empty() ? nullptr : FindKernelDevice(name.c_str());
  if (device == nullptr || creationDisposition != OPEN_EXISTING) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const DWORD error = device->OpenHandle(access, shareMode, flagsAndAttributes);
  if (error != 0) {
    SetLastError(static_cast<LONG>(error));
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return new KernelDeviceHandle(*device);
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
  if (CallFails("DeviceIoControl")) {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  DWORD returned = 0;
  const DWORD error = handle->Device().Control(code, in, inSize, out, outSize, &returned);
  if (bytesReturned != nullptr) *bytesReturned = returned;
  if (error != 0) {
    SetLastError(static_cast<LONG>(error));
    return FALSE;
  }
  return TRUE;
}

// Kernel handles are the business of the kernel devices that signal them.
DWORD OpenVxDHandle(Handle event) {
  KernelDeviceDriver* device = KernelDeviceAt(0);
  return device == nullptr ? 0 : device->KernelHandleOf(event);
}

DWORD READ_REGISTER_ULONG(volatile DWORD* reg) {
  DWORD value = 0;
  for (std::size_t index = 0; KernelDeviceDriver* device = KernelDeviceAt(index); ++index) {
    if (device->ReadRegister32(reg, &value)) return value;
  }
  return *reg;
}

void WRITE_REGISTER_ULONG(volatile DWORD* reg, DWORD value) {
  for (std::size_t index = 0; KernelDeviceDriver* device = KernelDeviceAt(index); ++index) {
    if (device->WriteRegister32(reg, value)) return;
  }
  *reg = value;
}

void WRITE_REGISTER_USHORT(volatile WORD* reg, WORD value) {
  for (std::size_t index = 0; KernelDeviceDriver* device = KernelDeviceAt(index); ++index) {
    if (device->WriteRegister16(reg, value)) return;
  }
  *reg = value;
}

}  // namespace platform
