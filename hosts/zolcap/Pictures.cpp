/*
 * Describes the seven picture formats and turns a captured frame into something a file can hold.
 * WriteBmp builds a whole BMP in memory, with header and palette or colour masks, then writes it
 * in one go. TopDownFrame flips packed frames and reorders YVU9's planes. Y4mFrame builds on it,
 * and Y4mColour decides which formats a YUV4MPEG2 stream takes. Every size comes from FrameBytes,
 * so it must match what the library delivers.
 */
#include "hosts/zolcap/Pictures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver_support/include/ZolVrtHW.h"
#include "hosts/common/Y4mWriter.h"

namespace zolcap {

const std::vector<FormatInfo>& Formats() {
  static const std::vector<FormatInfo> formats = {
      {Format::Bgr24, "bgr24", ZOLVRTHW_FORMAT_BGR24, ZOLVRTHW_LUMA_ONLY, 24,
       "24-bit blue, green, red (default for grab)"},
      {Format::Y8, "y8", ZOLVRTHW_FORMAT_8_TRANSLATED, ZOLVRTHW_LUMA_ONLY, 8, "8-bit luma"},
      {Format::Index8, "index8", ZOLVRTHW_FORMAT_8_TRANSLATED, ZOLVRTHW_TRANSLATE_YUV_INDEX, 8,
       "8-bit 3-3-2 palette index through the YUV index table (grab only)"},
      {Format::First8, "first8", ZOLVRTHW_FORMAT_8_FIRST_BYTE, ZOLVRTHW_LUMA_ONLY, 8,
       "8-bit first byte of each sample (U of even, V of odd pixels)"},
      {Format::Rgb16, "rgb16", ZOLVRTHW_FORMAT_16_TRANSLATED, ZOLVRTHW_LUMA_ONLY, 16,
       "16-bit RGB565 through the 16-bit table"},
      {Format::Yvu9, "yvu9", ZOLVRTHW_FORMAT_YVU9, ZOLVRTHW_LUMA_ONLY, 0,
       "planar Y, V, U with 4x4 chroma"},
      {Format::Uyvy, "uyvy", ZOLVRTHW_FORMAT_UYVY, ZOLVRTHW_LUMA_ONLY, 16,
       "the decoder's UYVY as it is (default for stream)"},
  };
  return formats;
}

const FormatInfo* FindFormat(std::string_view name) {
  for (const FormatInfo& info : Formats())
    if (name == info.Name) return &info;
  return nullptr;
}

std::size_t FrameBytes(Format format, int width, int height) {
  const std::size_t pixels = std::size_t(width) * height;
  switch (format) {
    case Format::Bgr24:
      return 3 * pixels;
    case Format::Rgb16:
    case Format::Uyvy:
      return 2 * pixels;
    case Format::Yvu9:
      // The Y plane plus two chroma planes of one sample per 4 x 4 block: at 320 x 240 that is
      // 76800 + 4800 + 4800 = 86400 bytes. The default covers the three 8-bit formats at one byte
      // a pixel.
      return pixels + pixels / 16 + std::size_t(width / 4) * (height / 4);
    default:
      return pixels;
  }
}

namespace {

// Little-endian, the byte order of every BMP header field.
void Put16(std::uint8_t* p, std::uint32_t value) {
  p[0] = std::uint8_t(value);
  p[1] = std::uint8_t(value >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t value) {
  Put16(p, value);
  Put16(p + 2, value >> 16);
}

}  // namespace

bool WriteBmp(const std::string& path, Format format, int width, int height,
              const std::uint8_t* frame, std::string& error) {
  int bits = 0;
  // The bit depth comes from the format table; a format not found there leaves 0 and is refused
  // below.
  for (const FormatInfo& info : Formats())
    if (info.Id == format) bits = info.BitsPerPixel;
  if (format == Format::Yvu9 || format == Format::Uyvy || bits == 0) {
    error = "a bitmap holds only the RGB and 8-bit formats";
    return false;
  }
  // File rows are padded to a multiple of 4 bytes: a 24-bit row of 101 pixels is 303 bytes, stored
  // in 304. The frame has no padding, so rows are copied one by one.
  const std::size_t rowBytes = std::size_t(width) * bits / 8;
  const std::size_t paddedRow = (rowBytes + 3) & ~std::size_t(3);
  // An 8-bit file carries 256 four-byte palette entries; a 16-bit file carries three four-byte
  // colour masks in the same place.
  const std::size_t paletteBytes = bits == 8 ? 256 * 4 : bits == 16 ? 3 * 4 : 0;
  // The 14-byte file header and the 40-byte info header come before the palette; pixel data starts
  // at offset.
  const std::size_t offset = 14 + 40 + paletteBytes;
  const std::size_t fileBytes = offset + paddedRow * height;
  std::vector<std::uint8_t> file(fileBytes, 0);
  std::uint8_t* p = file.data();
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, std::uint32_t(fileBytes));
  Put32(p + 10, std::uint32_t(offset));
  Put32(p + 14, 40);
  Put32(p + 18, std::uint32_t(width));
  Put32(p + 22, std::uint32_t(height));  // positive: bottom-up, as the frame is
  Put16(p + 26, 1);
  Put16(p + 28, std::uint32_t(bits));
  Put32(p + 30, bits == 16 ? 3 : 0);  // BI_BITFIELDS for 16 bits, else BI_RGB
  Put32(p + 34, std::uint32_t(paddedRow * height));
  Put32(p + 38, 2835);  // 72 dpi
  Put32(p + 42, 2835);
  if (bits == 8) {
    Put32(p + 46, 256);
    // Index8's bytes are 3-3-2 colour indices; y8 and first8 are plain levels, hence the grey
    // palette.
    const auto palette = format == Format::Index8 ? Palette332() : GreyPalette();
    for (int i = 0; i < 256; ++i) Put32(p + 54 + 4 * i, palette[i]);
  } else if (bits == 16) {
    // RGB565: red in the top 5 bits, green in the middle 6, blue in the low 5.
    Put32(p + 54, 0xF800);
    Put32(p + 58, 0x07E0);
    Put32(p + 62, 0x001F);
  }
  for (int row = 0; row < height; ++row)
    std::memcpy(p + offset + row * paddedRow, frame + row * rowBytes, rowBytes);

  // The unique_ptr closes the file on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
  // The fflush result is checked, so a write error still held in the stdio buffer is reported
  // instead of a false success.
  if (!out || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size() ||
      std::fflush(out.get()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool TopDownFrame(Format format, int width, int height, const std::uint8_t* frame,
                  std::vector<std::uint8_t>& out) {
  // Index8 has no layout in video files; out is left untouched.
  if (format == Format::Index8) return false;
  out.resize(FrameBytes(format, width, height));
  if (format == Format::Yvu9) {
    // The library's YVU9 is already top-down, so only the chroma planes swap: the source holds V
    // right after Y and U after that, at y + y / 16; the result reads Y, U, V.
    const std::size_t y = std::size_t(width) * height, chroma = std::size_t(width / 4) * (height / 4);
    std::memcpy(out.data(), frame, y);
    std::memcpy(out.data() + y, frame + y + y / 16, chroma);  // U
    std::memcpy(out.data() + y + chroma, frame + y, chroma);   // V
    return true;
  }
  // Every other format is packed, so a row is size / height bytes; the output's first row is the
  // frame's last.
  const std::size_t rowBytes = out.size() / height;
  for (int row = 0; row < height; ++row)
    std::memcpy(out.data() + row * rowBytes, frame + (height - 1 - row) * rowBytes, rowBytes);
  return true;
}

std::string Y4mColour(Format format) {
  switch (format) {
    case Format::Uyvy:
      return "422";
    case Format::Y8:
    case Format::First8:
      return "mono";
    case Format::Yvu9:
      return "420jpeg";
    default:
      return "";
  }
}

bool Y4mFrame(Format format, int width, int height, const std::uint8_t* frame,
              std::vector<std::uint8_t>& out) {
  // Formats with no YUV4MPEG2 colour name are refused before any conversion.
  if (Y4mColour(format).empty()) return false;
  std::vector<std::uint8_t> topDown;
  // Its result is not checked: the only format it refuses, index8, has already been refused by the
  // colour check.
  TopDownFrame(format, width, height, frame, topDown);
  if (format == Format::Uyvy) {
    // UYVY rows are 2 bytes a pixel; the call splits them into the separate planes of 4:2:2.
    zolhost::UyvyToPlanar422(topDown.data(), std::size_t(width) * 2, width, height, out);
    return true;
  }
  // y8 and first8 need nothing beyond the flip: the plane goes out as it is.
  if (format != Format::Yvu9) {
    out = std::move(topDown);
    return true;
  }
  // 4 x 4 chroma onto the 2 x 2 grid: each sample covers 2 x 2 of the new
  // ones; the edge of a size that is not a multiple of 4 repeats the last.
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  // Clamping to at least 1 keeps sw - 1 and sh - 1 from going negative. At 322 x 240, cw = 161
  // against a source width of 80, so column 160 reads column min(80, 79) = 79.
  const int sw = std::max(width / 4, 1), sh = std::max(height / 4, 1);
  const std::size_t y = std::size_t(width) * height;
  out.resize(y + 2 * std::size_t(cw) * ch);
  std::memcpy(out.data(), topDown.data(), y);
  for (int plane = 0; plane < 2; ++plane) {
    const std::uint8_t* from = topDown.data() + y + plane * std::size_t(width / 4) * (height / 4);
    std::uint8_t* to = out.data() + y + plane * std::size_t(cw) * ch;
    // A frame less than 4 pixels wide or high has no chroma samples, so every chroma byte becomes
    // 128, the neutral value.
    for (int row = 0; row < ch; ++row)
      for (int col = 0; col < cw; ++col)
        to[row * cw + col] = width / 4 == 0 || height / 4 == 0
                                 ? 128
                                 : from[std::min(row / 2, sh - 1) * (width / 4) + std::min(col / 2, sw - 1)];
  }
  return true;
}

}  // namespace zolcap
