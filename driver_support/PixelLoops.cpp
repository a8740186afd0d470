/*
 * Scalar loops that turn packed UYVY rows into the driver's layouts: single bytes picked or
 * sampled, rows copied whole, pairs converted to BGR or looked up in a table, and three YVU9
 * planes. Each loop takes destination and source bases with their own offset and row step, so one
 * call can walk a strided source into a packed destination. A UYVY pair is four bytes, U, Y0, V,
 * Y1, so both pixels share one U and V. Callers must give counts that fit both buffers.
 */
#include "driver_support/PixelLoops.h"

#include <algorithm>

namespace driver::scalar {

namespace {

// Keeps a luma-plus-offset sum in byte range: y0 250 with b 28 gives 278, stored as 255.
std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

// Reads every second source byte from byteIndex, so index 1 yields each pixel's Y. With a table,
// each byte is mapped through it; without one, it is stored as read.
void PickBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
               const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
               int pixels, int rows, int byteIndex, const std::uint8_t* table) {
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep + byteIndex;
    for (int x = 0; x < pixels; ++x) {
      const std::uint8_t value = in[2 * x];
      out[x] = table != nullptr ? table[value] : value;
    }
  }
}

// Copies count bytes per row, byteStep apart; a step of 8 in UYVY is one byte per four pixels.
void SampleBytes(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                 const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                 int count, int rows, int byteStep) {
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int i = 0; i < count; ++i) out[i] = in[static_cast<std::ptrdiff_t>(i) * byteStep];
  }
}

// The destination stays UYVY: each row's 4 x pairs bytes are copied unchanged.
void CopyRows(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
              const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
              int pairs, int rows) {
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int i = 0; i < 4 * pairs; ++i) out[i] = in[i];
  }
}

void YuvToBgr24(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                int pairs, int rows) {
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int pair = 0; pair < pairs; ++pair, in += 4, out += 6) {
      // Flipping the top bit and reading the byte as signed centres chroma on zero: 0x90 becomes
      // 16 and 0x00 becomes -128.
      const int u = static_cast<std::int8_t>(in[0] ^ 0x80);
      const int v = static_cast<std::int8_t>(in[2] ^ 0x80);
      // Arithmetic shifts of negative values round towards minus infinity
      // (defined behaviour since C++20).
      const int b = (57 * u) >> 5;
      // Both pixels of a pair add the same b, g and r to their own Y; u 16 and v 0 give b 28, g -6
      // and r 0.
      const int g = (-11 * u - 23 * v) >> 5;
      const int r = (45 * v) >> 5;
      const int y0 = in[1];
      const int y1 = in[3];
      out[0] = Clamp(y0 + b);
      out[1] = Clamp(y0 + g);
      out[2] = Clamp(y0 + r);
      out[3] = Clamp(y1 + b);
      out[4] = Clamp(y1 + g);
      out[5] = Clamp(y1 + r);
    }
  }
}

void YuvIndexToByte(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int pair = 0; pair < pairs; ++pair, in += 4, out += 2) {
      // Each index combines the pixel's own Y with the pair's shared U and V.
      out[0] = table[YuvIndex(in[1], in[0], in[2])];
      out[1] = table[YuvIndex(in[3], in[0], in[2])];
    }
  }
}

void YuvIndexToWord(std::uint8_t* dest, std::ptrdiff_t destOffset, std::ptrdiff_t destStep,
                    const std::uint8_t* src, std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep,
                    int pairs, int rows, const std::uint8_t* table) {
  for (int row = 0; row < rows; ++row) {
    std::uint8_t* out = dest + destOffset + row * destStep;
    const std::uint8_t* in = src + srcOffset + row * srcStep;
    for (int pair = 0; pair < pairs; ++pair, in += 4, out += 4) {
      // Each table entry is two bytes, hence the doubled index.
      const std::uint8_t* first = table + 2 * YuvIndex(in[1], in[0], in[2]);
      const std::uint8_t* second = table + 2 * YuvIndex(in[3], in[0], in[2]);
      out[0] = first[0];
      out[1] = first[1];
      out[2] = second[0];
      out[3] = second[1];
    }
  }
}

void Yvu9Planes(std::uint8_t* dest, const std::uint8_t* src, std::ptrdiff_t srcStep, int width,
                int lines) {
  const std::ptrdiff_t w = width, h = lines;
  // For width 8 and 4 lines, Y fills bytes 0 to 31, V starts at 32 and U at 34, and each chroma
  // plane is two bytes.
  const std::ptrdiff_t vPlane = w * h, uPlane = w * h + (w * h) / 16;
  // Each plane in a pass of its own; V is byte 2 of the pair, U byte 0.
  PickBytes(dest, 0, w, src, 0, srcStep, width, lines, 1, nullptr);
  // One chroma sample is taken per four lines (4 x srcStep) and per four pixels (8 bytes).
  SampleBytes(dest, vPlane, w / 4, src, 2, 4 * srcStep, width / 4, lines / 4, 8);
  SampleBytes(dest, uPlane, w / 4, src, 0, 4 * srcStep, width / 4, lines / 4, 8);
}

}  // namespace driver::scalar
