#pragma once
// The forms of the pixel loops that need more than the SSE2 every x86-64
// processor has; the contracts are those of PixelLoops.h.

#include <cstddef>
#include <cstdint>

namespace driver::simd {

bool HasAvx2();

void YuvToBgr24Avx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows);
// Without a table; byteIndex 0 or 1.
void PickBytesAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                   const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                   int pixels, int rows, int byteIndex);

// The whole blocks of eight pairs at the start of every row; answer the
// pairs per row done, leaving the rest of each row to the caller.
int YuvIndexToByteAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                       const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                       int pairs, int rows, const std::uint8_t* table);
int YuvIndexToWordAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                       const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                       int pairs, int rows, const std::uint8_t* table);

}  // namespace driver::simd
