#pragma once
// The picture formats zolcap asks the library for, the translation tables a
// driver builds for them, and the files a captured picture goes into: a
// device-independent bitmap (BMP) for the RGB and 8-bit formats, and the
// top-down frames video files and YUV4MPEG2 streams hold.
//
// Frames as the library delivers them: every format bottom-up without row
// padding (the first picture line in the last row), except YVU9, which is
// top-down: the Y plane, then V, then U, each 4 x 4 subsampled.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/ColourTables.h"

namespace zolcap {

enum class Format { Bgr24, Y8, Index8, First8, Rgb16, Yvu9, Uyvy };

struct FormatInfo {
  Format Id;
  const char* Name;         // the --format value
  std::uint32_t Code;       // SetInputFormat's format code
  std::uint32_t Mode;       // SetTranslationTables' mode (8-bit translated formats)
  int BitsPerPixel;         // of the library's frame; 0 for the planar YVU9
  const char* Description;
};

// The seven formats in --help order.
const std::vector<FormatInfo>& Formats();
// Null for an unknown name.
const FormatInfo* FindFormat(std::string_view name);

// The library's frame size for w x h.
std::size_t FrameBytes(Format format, int width, int height);

// The translation tables and palettes a driver builds (hosts/common).
using zolhost::BuildIndex332Table;
using zolhost::BuildRgb565Table;
using zolhost::GreyPalette;
using zolhost::Palette332;

// Writes a frame of an RGB or 8-bit format as a BMP file: 24-bit, 8-bit
// with its palette (index8: the 3-3-2 palette; y8 and first8: grey), or
// 16-bit with RGB565 bit-field masks. False with a reason (also for YVU9
// and UYVY, which are not bitmaps).
bool WriteBmp(const std::string& path, Format format, int width, int height,
              const std::uint8_t* frame, std::string& error);

// The frame as a top-down picture of the pixel layout video files use:
// bgr24 BGR24, y8 and first8 GRAY8, rgb16 RGB565LE, uyvy UYVY422, yvu9 as
// YUV410P (Y, U, V planes). Index8 is not converted (answers false).
bool TopDownFrame(Format format, int width, int height, const std::uint8_t* frame,
                  std::vector<std::uint8_t>& out);

// The frame as a YUV4MPEG2 frame: uyvy "422", y8 and first8 "mono", yvu9
// "420jpeg" (each chroma sample spread over 2 x 2). The colour space name
// for the format, empty for the formats a YUV4MPEG2 stream cannot hold.
std::string Y4mColour(Format format);
bool Y4mFrame(Format format, int width, int height, const std::uint8_t* frame,
              std::vector<std::uint8_t>& out);

}  // namespace zolcap
