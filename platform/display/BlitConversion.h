#pragma once
// The pixel work of a FourCC blit: a rectangle of a UYVY picture converted to
// 32-bit RGB and stretched onto a rectangle of an RGB picture, nearest
// sample in both directions, written only inside a clip rectangle.
//
// Colour: ITU-R BT.601 with studio range (Y 16..235, Cb/Cr 16..240), the
// form a video decoder delivers. Rows are converted with libyuv's SIMD
// arithmetic (within 3 steps of the exact formula; the benchmark in
// bench/blit measures it beside our scalar routine, which stays within 1
// step but is about eight times slower). Each source row used is converted
// once; repeated rows are copied, columns picked from a table; where the
// width is kept, rows are converted straight into the destination.
//
// Threads: any thread; the functions keep no state beyond the scratch the
// caller passes, so one BlitScratch per blitting thread.

#include <cstdint>
#include <vector>

#include "platform/base/Types.h"

namespace platform {

// UYVY: four bytes U, Y0, V, Y1 per pair of pixels; rows pitch bytes apart.
struct UyvyPicture {
  const std::uint8_t* bits = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
};

// 32-bit pixels 0x00RRGGBB, as window pixels keep them; rows stride pixels
// apart.
struct RgbPicture {
  std::uint32_t* bits = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

// Conversion of `rows` rows of `pairs` UYVY pixel pairs (rows uyvyPitch
// bytes apart) into 2 x pairs window pixels per row (rgbStride pixels
// apart), the top byte clear.
using UyvyConversion = void (*)(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb,
                                int rgbStride, int pairs, int rows);
// libyuv's SIMD routine, each row's opaque alpha then cleared.
void ConvertUyvyLibrary(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb,
                        int rgbStride, int pairs, int rows);
// The same bytes as ConvertUyvyLibrary in one pass: libyuv's fixed-point
// arithmetic (its own coefficient table) in our AVX-512 or AVX2 loop, the
// widest the machine runs, which stores the top byte clear instead of
// clearing it afterwards. Without AVX2 it is ConvertUyvyLibrary. The one
// blits use.
void ConvertUyvyFused(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb,
                      int rgbStride, int pairs, int rows);
// The same, never wider than AVX2 (the form machines without AVX-512 run).
void ConvertUyvyFusedAvx2(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb,
                          int rgbStride, int pairs, int rows);
// Our scalar routine.
void ConvertUyvyScalar(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb,
                       int rgbStride, int pairs, int rows);

// Buffers a stretch reuses from one blit to the next, so a blit allocates
// only when it is wider than every blit before it.
class BlitScratch {
 public:
  std::vector<std::uint32_t> Rows;  // one converted source row
  std::vector<int> Columns;         // source column of each destination column
  UyvyConversion Convert = ConvertUyvyFused;
};

// The exact conversion of one pixel, rounded: the reference the integer
// routine is measured against (tests, benchmarks).
std::uint32_t ReferenceUyvyToRgb(int y, int u, int v);

// Stretches srcRect of src onto destRect of dest (both may be of any size;
// destRect may reach outside dest), writing only pixels inside clip and
// inside dest. Destination pixel centres map to source pixels:
//   sx = srcRect.left + floor((2 (x - destRect.left) + 1) srcW / (2 destW))
// and the same for rows. Answers false, writing nothing, when srcRect is
// empty or not inside src, or destRect is empty.
bool StretchUyvyToRgb(const UyvyPicture& src, const RECT& srcRect, const RgbPicture& dest,
                      const RECT& destRect, const RECT& clip, BlitScratch& scratch);

}  // namespace platform
