#pragma once
// Private profile (INI) files with the documented semantics. A file name
// without a directory is looked up in the Windows directory. Section and key
// names compare without regard to case. Writes replace the file atomically
// (write a new file, then rename) and keep every other line, comments too;
// a symbolic link is written through to its target.
//
// Only regular files up to 16 MiB are read. A file that exists but cannot
// be used (a FIFO, a directory, a device, unreadable, too large) is reported
// once on standard error and then reads as missing; writes to it fail.

#include <string>
#include <utility>
#include <vector>

#include "platform/base/Types.h"

namespace platform {

// The leading decimal number of the value (sign allowed, blanks before it
// skipped); 0 when the value has no leading number; def when the key or the
// file is missing.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
// Copies the value (or def) into out, at most size - 1 characters and a
// terminator; returns the characters copied. A null key lists the section's
// keys (each terminated, a final extra terminator), a null section the
// section names, as documented.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              DWORD size, const char* file);
// Sets key = value in section, creating file and section as needed. A null
// value deletes the key, a null key the whole section. FALSE on failure, with
// GetLastError set.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// Sets several keys of one section with a single replacement of the file,
// so a reader (or a writer killed half-way) never sees some of them set
// and others not. FALSE on failure, with GetLastError set.
BOOL WritePrivateProfileKeys(const char* section,
                             const std::vector<std::pair<std::string, std::string>>& keys,
                             const char* file);

}  // namespace platform
