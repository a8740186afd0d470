#include "viewer/StatusRate.h"

#include "platform/base/Format.h"

namespace viewer {

int NextLostRateAverage(int average, int fields, int lost) {
  if (fields == 0) return average;
  // 64-bit intermediate: a burst of lost fields must not overflow the product.
  const long long rate = static_cast<long long>(lost) * 10000 / fields;
  return static_cast<int>((rate + 4LL * average) / 5);
}

void FormatLostRate(char* buffer, int average) {
  platform::wsprintf(buffer, "%d.%04d", average / 10000, average % 10000);
}

}  // namespace viewer
