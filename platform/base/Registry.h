#pragma once
// The registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE kept in one SQLite
// database in the Windows directory (WAL mode, busy timeout), so the viewer,
// the panel and tools may write at the same time without losing anything.
// Values keep their bytes exactly as given (a one-byte REG_SZ stays one byte).
// Key paths are separated by '\' and compare without regard to case, in
// every script (names are UTF-8); names are limited in characters (255 for
// a key, 16383 for a value) and a tree is at most 512 keys deep. Every
// write is copied from the log into registry.db at once. A database that
// cannot be written is opened read-only: reads work, writes answer
// ERROR_ACCESS_DENIED.

#include <string>

#include "platform/base/Types.h"

namespace platform {

struct RegistryKey;
using HKEY = RegistryKey*;
HKEY RootKey(std::uintptr_t id);
#define HKEY_CURRENT_USER (::platform::RootKey(0x80000001u))
#define HKEY_LOCAL_MACHINE (::platform::RootKey(0x80000002u))

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

// All answer ERROR_SUCCESS or an error code (ERROR_FILE_NOT_FOUND for a
// missing key or value, ERROR_MORE_DATA when the buffer is too small, ...).
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* keyClass,
                    DWORD options, DWORD samDesired, void* security, HKEY* result,
                    DWORD* disposition);
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, DWORD samDesired, HKEY* result);
LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result);
// size is in and out: the buffer's size, then the value's size. A null data
// pointer asks for type and size only. ERROR_MORE_DATA leaves data untouched.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size);
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size);
LONG RegDeleteValue(HKEY key, const char* valueName);
// Deletes a key without subkeys.
LONG RegDeleteKey(HKEY key, const char* subKey);
// Enumeration by index, for tools. nameSize is in and out (characters,
// without terminator on output). The class of a key comes with RegQueryInfoKey.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                  char* keyClass, DWORD* classSize, void* lastWrite);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved,
                     DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                     DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                     DWORD* securityDescriptor, void* lastWrite);
LONG RegCloseKey(HKEY key);

// Why the last call that failed for a reason of the database itself could
// not use it, as one line naming the file ("registry.db: file is not a
// database"); empty after a call that could.
std::string RegistryProblem();

}  // namespace platform
