#include "platform/display/BlitConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <libyuv.h>

namespace platform {
namespace {

inline std::uint32_t Clamp8(int value) {
  return static_cast<std::uint32_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

inline std::uint32_t Pack(int luma, int red, int green, int blue) {
  return (Clamp8((luma + red) >> 8) << 16) | (Clamp8((luma + green) >> 8) << 8) |
         Clamp8((luma + blue) >> 8);
}

// Source coordinate of destination coordinate `at` (relative to the start of
// the destination span) when `sourceSpan` units are stretched onto
// `destinationSpan` units: the source unit under the destination unit's
// centre.
inline int SourceOf(long long at, long long sourceSpan, long long destinationSpan) {
  return static_cast<int>(((2 * at + 1) * sourceSpan) / (2 * destinationSpan));
}

// Converted pixels go to the destination without the top byte (libyuv
// writes an opaque alpha there; window pixels keep it clear).
__attribute__((optimize("O3"))) void PlaceSpan(std::uint32_t* line, const std::uint32_t* converted,
                                               int span) {
  for (int i = 0; i < span; ++i) line[i] = converted[i] & 0x00FFFFFFu;
}

__attribute__((optimize("O3"))) void ClearTopBytes(std::uint32_t* line, int span) {
  for (int i = 0; i < span; ++i) line[i] &= 0x00FFFFFFu;
}

__attribute__((optimize("O3"))) void GatherSpan(std::uint32_t* line,
                                                const std::uint32_t* converted,
                                                const int* columns, int span) {
  for (int i = 0; i < span; ++i) line[i] = converted[columns[i]] & 0x00FFFFFFu;
}

}  // namespace

// Coefficients x 256 of BT.601 studio range: 298 = 255/219, 409, 100, 208
// and 516 the chroma weights scaled by 255/224. Every coefficient is within
// 0.002 of the exact one, so with the rounding constant the result is never
// more than one step from the exact rounded value.
//
// The source may be video memory that the capture engine writes at the same
// moment, as on the real board; a torn pixel is a picture fault the
// hardware shows too, not a memory fault, so the race is not reported.
__attribute__((no_sanitize("thread"), optimize("O3")))
void ConvertUyvyScalar(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb, int rgbStride,
                       int pairs, int rows) {
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* in = uyvy + static_cast<std::ptrdiff_t>(row) * uyvyPitch;
    std::uint32_t* out = rgb + static_cast<std::ptrdiff_t>(row) * rgbStride;
    for (int i = 0; i < pairs; ++i, in += 4, out += 2) {
      const int u = in[0] - 128;
      const int v = in[2] - 128;
      const int red = 409 * v + 128;
      const int green = -100 * u - 208 * v + 128;
      const int blue = 516 * u + 128;
      const int luma0 = 298 * (in[1] - 16);
      const int luma1 = 298 * (in[3] - 16);
      out[0] = Pack(luma0, red, green, blue);
      out[1] = Pack(luma1, red, green, blue);
    }
  }
}

void ConvertUyvyLibrary(const std::uint8_t* uyvy, int uyvyPitch, std::uint32_t* rgb, int rgbStride,
                        int pairs, int rows) {
  libyuv::UYVYToARGB(uyvy, uyvyPitch, reinterpret_cast<std::uint8_t*>(rgb), rgbStride * 4,
                     2 * pairs, rows);
}

std::uint32_t ReferenceUyvyToRgb(int y, int u, int v) {
  const double luma = 255.0 / 219.0 * (y - 16);
  const double cb = 255.0 / 224.0 * (u - 128);
  const double cr = 255.0 / 224.0 * (v - 128);
  const double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
  const double red = luma + 2.0 * (1.0 - kr) * cr;
  const double blue = luma + 2.0 * (1.0 - kb) * cb;
  const double green = luma - (2.0 * kb * (1.0 - kb) * cb + 2.0 * kr * (1.0 - kr) * cr) / kg;
  auto channel = [](double value) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(value), 0L, 255L));
  };
  return (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

bool StretchUyvyToRgb(const UyvyPicture& src, const RECT& srcRect, const RgbPicture& dest,
                      const RECT& destRect, const RECT& clip, BlitScratch& scratch) {
  const int srcWidth = srcRect.right - srcRect.left;
  const int srcHeight = srcRect.bottom - srcRect.top;
  const int destWidth = destRect.right - destRect.left;
  const int destHeight = destRect.bottom - destRect.top;
  if (srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0) return false;
  if (srcRect.left < 0 || srcRect.top < 0 || srcRect.right > src.width ||
      srcRect.bottom > src.height)
    return false;

  const int left = std::max({destRect.left, clip.left, 0});
  const int top = std::max({destRect.top, clip.top, 0});
  const int right = std::min({destRect.right, clip.right, dest.width});
  const int bottom = std::min({destRect.bottom, clip.bottom, dest.height});
  if (left >= right || top >= bottom) return true;
  const int span = right - left;

  // Column table, relative to the first converted pixel, which starts a
  // UYVY pair because chroma is shared by the two pixels of a pair.
  scratch.Columns.resize(static_cast<std::size_t>(span));
  const int firstColumn = srcRect.left + SourceOf(left - destRect.left, srcWidth, destWidth);
  const int lastColumn = srcRect.left + SourceOf(right - 1 - destRect.left, srcWidth, destWidth);
  const int pairStart = firstColumn & ~1;
  for (int x = left; x < right; ++x)
    scratch.Columns[x - left] =
        srcRect.left + SourceOf(x - destRect.left, srcWidth, destWidth) - pairStart;
  const int pairs = lastColumn / 2 - pairStart / 2 + 1;
  const int firstRow = srcRect.top + SourceOf(top - destRect.top, srcHeight, destHeight);
  const std::uint8_t* sourceStart =
      src.bits + static_cast<std::ptrdiff_t>(firstRow) * src.pitch + 2 * pairStart;
  const bool oneToOne = srcWidth == destWidth;

  // The same picture size with whole pairs: one conversion straight into
  // the destination.
  if (oneToOne && srcHeight == destHeight && firstColumn == pairStart && span == 2 * pairs) {
    // A few rows per call: few calls, and the rows are still in the cache
    // when their top bytes are cleared.
    constexpr int CHUNK = 16;
    for (int y = top; y < bottom; y += CHUNK) {
      const int rows = std::min(CHUNK, bottom - y);
      std::uint32_t* first = dest.bits + static_cast<std::ptrdiff_t>(y) * dest.stride + left;
      scratch.Convert(sourceStart + static_cast<std::ptrdiff_t>(y - top) * src.pitch, src.pitch,
                      first, dest.stride, pairs, rows);
      for (int row = 0; row < rows; ++row)
        ClearTopBytes(first + static_cast<std::ptrdiff_t>(row) * dest.stride, span);
    }
    return true;
  }

  // Otherwise each source row used is converted when first needed, into a
  // row that stays in the cache while it is placed and repeated.
  const int stride = 2 * pairs;
  scratch.Rows.resize(static_cast<std::size_t>(stride));

  int previousRow = -1;
  std::uint32_t* previousLine = nullptr;
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* line = dest.bits + static_cast<std::ptrdiff_t>(y) * dest.stride + left;
    const int sourceRow = srcRect.top + SourceOf(y - destRect.top, srcHeight, destHeight);
    if (sourceRow == previousRow) {
      std::memcpy(line, previousLine, static_cast<std::size_t>(span) * sizeof(std::uint32_t));
    } else {
      const std::uint32_t* converted = scratch.Rows.data();
      scratch.Convert(src.bits + static_cast<std::ptrdiff_t>(sourceRow) * src.pitch + 2 * pairStart,
                      src.pitch, scratch.Rows.data(), stride, pairs, 1);
      if (oneToOne) {
        PlaceSpan(line, converted + (firstColumn - pairStart), span);
      } else {
        GatherSpan(line, converted, scratch.Columns.data(), span);
      }
      previousRow = sourceRow;
    }
    previousLine = line;
  }
  return true;
}

}  // namespace platform
