#include "platform/base/Types.h"

#include <climits>
#include <cstdint>

#include "platform/base/KernelObject.h"

namespace platform {

namespace {
thread_local DWORD lastError = 0;
}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

BOOL CloseHandle(Handle object) {
  if (object == nullptr || object == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->Release();
  return TRUE;
}

// The product is formed in 64 bits so it cannot overflow; the quotient is
// rounded to the nearest integer with halves going away from zero, and a
// result that does not fit in 32 bits (or a zero denominator) answers -1.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  std::int64_t product = std::int64_t{number} * numerator;
  std::int64_t divisor = denominator;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  const std::int64_t half = divisor / 2;
  const std::int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  if (result > INT_MAX || result < INT_MIN) return -1;
  return static_cast<int>(result);
}

}  // namespace platform
