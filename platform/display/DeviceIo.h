#pragma once
// Files and devices as far as the system uses them: the kernel support device
// is opened with CreateFile("\\.\zolvrtks.vxd") and driven with
// DeviceIoControl. Device paths are served by the simulated board.

#include "platform/base/Devices.h"
#include "platform/base/Types.h"

namespace platform {

// INVALID_HANDLE_VALUE on failure, with GetLastError set.
Handle CreateFile(const char* path, DWORD access, DWORD shareMode, void* security,
                  DWORD creationDisposition, DWORD flagsAndAttributes, Handle templateFile);
// FALSE on failure, with GetLastError set.
BOOL DeviceIoControl(Handle device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* bytesReturned, void* overlapped);
// The 32-bit kernel handle of an event, for a device to signal it; 0 for a
// null or invalid handle. The same event always gets the same value. The
// device keeps a reference to the event until its last handle is closed.
DWORD OpenVxDHandle(Handle event);

// Device registers mapped into the process (the block that kernel control
// code 2000 answers). Registers are not memory: a write can have effects of
// its own (bits that clear when a 1 is written to them, a write that starts
// the capture engine), so every access to a mapped register block goes
// through these calls, with the register's address (block + byte offset,
// aligned to the access size). An address outside any mapped block is
// accessed as plain memory, so the same code runs against a test fixture.
// Any thread; each access is atomic with respect to the device.
DWORD READ_REGISTER_ULONG(volatile DWORD* reg);
void WRITE_REGISTER_ULONG(volatile DWORD* reg, DWORD value);
void WRITE_REGISTER_USHORT(volatile WORD* reg, WORD value);

}  // namespace platform
