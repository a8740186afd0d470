#include "driver_support/PixelLoops.h"

namespace driver {

void PickBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
               const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
               int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  scalar::PickBytes(dest, destOffset, destStep, src, srcOffset, srcStep, pixels, rows, byteIndex,
                    table);
}

void SampleBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                 const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                 int count, int rows, int byteStep) {
  scalar::SampleBytes(dest, destOffset, destStep, src, srcOffset, srcStep, count, rows, byteStep);
}

void CopyRows(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
              const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
              int pairs, int rows) {
  scalar::CopyRows(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows);
}

void YuvToBgr24(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                int pairs, int rows) {
  scalar::YuvToBgr24(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows);
}

void YuvIndexToByte(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  scalar::YuvIndexToByte(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows, table);
}

void YuvIndexToWord(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  scalar::YuvIndexToWord(dest, destOffset, destStep, src, srcOffset, srcStep, pairs, rows, table);
}

}  // namespace driver
