#pragma once
// The pixel loops the frame conversions are made of. Each takes a whole
// picture of rows: a destination (address, offset of the first row, row
// step, negative for a bottom-up bitmap) and a source (address, offset of the
// first row, row step); row r starts at dest + destOffset + r * destStep and
// at src + srcOffset + r * srcStep. The source is packed UYVY: per pixel
// pair the bytes U, Y0, V, Y1.
//
// The loops check nothing: the caller guarantees that every row lies inside
// its buffers and that a table, when one is read, has its full size. Counts
// and row counts of zero or below write nothing.
//
// Every loop has a plain scalar form (namespace driver::scalar) that is the
// reference; the forms in namespace driver are the ones the library calls and
// produce exactly the same bytes (a faster form chosen at run time where the
// processor allows).
//
// Threads: any thread; the loops keep no state.

#include <cstddef>
#include <cstdint>

namespace driver {

// Entries of the translation tables the driver supplies.
inline constexpr std::size_t kLumaTableEntries = 256;      // indexed by Y
inline constexpr std::size_t kYuvIndexTableEntries = 32768;  // indexed by YuvIndex

// The 15-bit index of a pixel into the 8-bit and 16-bit tables: the top five
// bits of Y, of U - 128 and of V - 128 (the chroma parts as signed 5-bit
// numbers), from bit 14 down.
constexpr std::uint32_t YuvIndex(std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  return (std::uint32_t{y} >> 3) << 10 | (std::uint32_t(u ^ 0x80u) >> 3) << 5 |
         (std::uint32_t(v ^ 0x80u) >> 3);
}

// For each of `pixels` pixels, byte `byteIndex` of its 2-byte sample (1: Y;
// 0: U for even pixels, V for odd ones), through `table` (256 entries) when
// one is given.
void PickBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
               const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
               int pixels, int rows, int byteIndex, const std::uint8_t* table);

// `count` bytes per row, the source bytes `byteStep` apart starting at the
// row's first byte (the chroma planes of the planar format: step 8 from byte
// 0 or 2, a source row step of four lines).
void SampleBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                 const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                 int count, int rows, int byteStep);

// `pairs` pixel pairs per row copied as they are, 4 bytes each.
void CopyRows(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
              const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
              int pairs, int rows);

// `pairs` pixel pairs per row to 6 bytes blue, green, red, blue, green, red.
// With u = U - 128 and v = V - 128, offsets b = (57 u) >> 5,
// g = (-11 u - 23 v) >> 5, r = (45 v) >> 5 (arithmetic shifts, rounding
// towards minus infinity) are added to each Y and clamped to 0..255.
void YuvToBgr24(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                int pairs, int rows);

// `pairs` pixel pairs per row to 2 bytes: table[YuvIndex(Y0, U, V)], then
// table[YuvIndex(Y1, U, V)]; the table has kYuvIndexTableEntries bytes.
void YuvIndexToByte(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table);

// As YuvIndexToByte with 16-bit entries, written low byte first; the table
// has kYuvIndexTableEntries entries (it need not be 2-byte aligned, nor the
// destination).
void YuvIndexToWord(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table);

// The planar picture of the planar format, top-down, from `lines` source
// lines of `width` pixels: the Y plane (`width` bytes per row), then the V
// plane at width * lines and the U plane at width * lines + width * lines / 16,
// each width / 4 bytes per row for lines / 4 rows, holding the chroma of the
// pair of pixels 4k and 4k + 1 of every fourth line. The scalar form is
// PickBytes and SampleBytes in a pass per plane; the faster forms make all
// three planes in one pass.
void Yvu9Planes(std::uint8_t* dest, const std::uint8_t* src, std::ptrdiff_t srcStep, int width,
                int lines);

// The reference forms, one plain loop each, with the same contracts.
namespace scalar {
void PickBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
               const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
               int pixels, int rows, int byteIndex, const std::uint8_t* table);
void SampleBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                 const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                 int count, int rows, int byteStep);
void CopyRows(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
              const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
              int pairs, int rows);
void YuvToBgr24(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                int pairs, int rows);
void YuvIndexToByte(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table);
void YuvIndexToWord(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table);
void Yvu9Planes(std::uint8_t* dest, const std::uint8_t* src, std::ptrdiff_t srcStep, int width,
                int lines);
}  // namespace scalar

}  // namespace driver
