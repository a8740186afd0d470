/*
 * Scales source fields to the decoder's video window by nearest neighbour. Reference renders one
 * field from the VideoSource, picks a source line for each destination line with SourceLine, and
 * scales that line with ScaleLine into a tightly packed buffer.
 */
#include "board/capture/FieldScaler.h"

#include <cstring>

namespace board {

void FieldScaler::ScaleLine(const std::uint8_t* source, int sourceWidth, std::uint8_t* out,
                            int width) {
  if (width == sourceWidth) {
    std::memcpy(out, source, LineBytes(width));  // source widths are even
    return;
  }
  // Source pixel of destination pixel x is x * sourceWidth / width, stepped
  // with a quotient and a remainder instead of a division per pixel.
  const int whole = sourceWidth / width;
  const int part = sourceWidth % width;
  int s = 0;
  int remainder = 0;
  // Returns the current source pixel and then advances. For 720 to 640, whole is 1 and part is 80,
  // so every eighth step skips one more: x = 8 takes pixel 9.
  const auto next = [&] {
    const int current = s;
    s += whole;
    remainder += part;
    if (remainder >= width) {
      remainder -= width;
      ++s;
    }
    return current;
  };
  for (int x = 0; x < width; x += 2) {
    const int s0 = next();
    // With an odd width the padding pixel repeats the last one.
    const int s1 = x + 1 < width ? next() : s0;
    // A UYVY pair is U, Y0, V, Y1. Chroma comes only from s0's pair, and each luma comes from byte
    // 1 or 3 of its own pair.
    const std::uint8_t* pair = source + (s0 & ~1) * 2;
    out[0] = pair[0];
    out[1] = pair[1 + (s0 & 1) * 2];
    out[2] = pair[2];
    out[3] = source[(s1 & ~1) * 2 + 1 + (s1 & 1) * 2];
    out += 4;
  }
}

int FieldScaler::SourceLine(int k, int lines, int sourceLines) {
  return static_cast<int>(std::int64_t(k) * sourceLines / lines);
}

std::vector<std::uint8_t> FieldScaler::Reference(VideoSource& source, const FieldRequest& request,
                                                 int width, int lines) {
  const FrameSize size = source.Size(request.LinesPerField);
  const std::size_t sourceStride = static_cast<std::size_t>(size.Width) * 2;
  // Two bytes per pixel, and a field holds half the frame's rows.
  const int sourceLines = size.Height / 2;
  std::vector<std::uint8_t> field(sourceStride * sourceLines);
  source.RenderField(request, field.data(), sourceStride);
  const std::size_t lineBytes = LineBytes(width);
  std::vector<std::uint8_t> picture(lineBytes * lines);
  for (int k = 0; k < lines; ++k) {
    const int from = SourceLine(k, lines, sourceLines);
    ScaleLine(field.data() + from * sourceStride, size.Width, picture.data() + k * lineBytes, width);
  }
  return picture;
}

}  // namespace board
