#pragma once
// Files and devices as far as the system uses them: the kernel support device
// is opened with CreateFile("\\.\zolvrtks.vxd") and driven with
// DeviceIoControl. Device paths are served by the simulated board.

#include "platform/Types.h"

namespace platform {

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

// INVALID_HANDLE_VALUE on failure, with GetLastError set.
Handle CreateFile(const char* path, DWORD access, DWORD shareMode, void* security,
                  DWORD creationDisposition, DWORD flagsAndAttributes, Handle templateFile);
// FALSE on failure, with GetLastError set.
BOOL DeviceIoControl(Handle device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* bytesReturned, void* overlapped);
// The 32-bit kernel handle of an event, for a device to signal it.
DWORD OpenVxDHandle(Handle event);

}  // namespace platform
