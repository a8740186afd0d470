#pragma once
// The Windows formatter for the formats the system uses: %d, %u, %x, %X, %s,
// %c, %% with flags '-', '0', width and precision (so "%04d" works). Output
// is limited to 1024 characters including the terminator, as documented.

#include <cstdarg>

namespace platform {

inline constexpr int WSPRINTF_LIMIT = 1024;

int wsprintf(char* buffer, const char* format, ...);
int wvsprintf(char* buffer, const char* format, va_list arguments);
// The same into a buffer of the given size: never writes past it, always
// terminates, returns the characters written.
int FormatBounded(char* buffer, int size, const char* format, va_list arguments);

}  // namespace platform
