#pragma once
// The vector forms of the pixel loops, one set per instruction-set level,
// and the choice among them. Every form has the contract of its loop in
// PixelLoops.h (whole rows, tails included) and writes exactly the bytes of
// the scalar form. The forms of a level are compiled with that level's flags
// in a file of their own and are called only when the processor has it.
//
// Threads: the loops may run on any thread. LimitLevelForTests must not run
// while a loop is running.

#include <cstddef>
#include <cstdint>

namespace driver::simd {

// SSE2 is what every x86-64 processor has. Avx512 stands for F, BW, VL and
// VBMI together: the byte permutes of VBMI are what the level is for.
enum class Level { Sse2, Avx2, Avx512 };

// The highest level this processor (and its operating system) runs.
Level ProcessorLevel();
// The level whose forms the loops call.
Level ActiveLevel();
// Makes the loops use the forms of `level`, or of the processor's level if
// that is lower; for tests, which hold every level to the scalar forms.
void LimitLevelForTests(Level level);

void YuvToBgr24Avx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows);
void PickBytesAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                   const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                   int pixels, int rows, int byteIndex, const std::uint8_t* table);
void YuvIndexToByteAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                        const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                        int pairs, int rows, const std::uint8_t* table);
void YuvIndexToWordAvx2(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                        const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                        int pairs, int rows, const std::uint8_t* table);

void PickBytesAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                     const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                     int pixels, int rows, int byteIndex, const std::uint8_t* table);
void YuvIndexToByteAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                          const std::uint8_t* src, std::ptrdiff_t srcOffset,
                          std::ptrdiff_t srcStep, int pairs, int rows,
                          const std::uint8_t* table);
void YuvIndexToWordAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                          const std::uint8_t* src, std::ptrdiff_t srcOffset,
                          std::ptrdiff_t srcStep, int pairs, int rows,
                          const std::uint8_t* table);
void SampleBytesAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                       const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                       int count, int rows, int byteStep);
void CopyRowsAvx512(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows);
void Yvu9PlanesAvx512(std::uint8_t* dest, const std::uint8_t* src, std::ptrdiff_t srcStep,
                      int width, int lines);

}  // namespace driver::simd
