#pragma once
// How the decoder scales a source field to its video window: nearest
// neighbour both ways. Destination pixel x takes source pixel
// x * sourceWidth / width (luma), with the chroma of that source pixel's
// pair; destination line k takes source field line k * sourceLines / lines.
// Exposed so tests compute the expected picture exactly as the engine does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/sources/VideoSource.h"

namespace board {

class FieldScaler {
 public:
  // Scales one UYVY line of sourceWidth pixels to width pixels, writing
  // LineBytes(width) bytes (an odd width is padded to the next pair).
  static void ScaleLine(const std::uint8_t* source, int sourceWidth, std::uint8_t* out, int width);
  static std::size_t LineBytes(int width) { return static_cast<std::size_t>((width + 1) / 2) * 4; }
  // Source field line that destination line k of lines shows.
  static int SourceLine(int k, int lines, int sourceLines);

  // The picture the engine writes for a field: lines x LineBytes(width)
  // bytes, tightly packed.
  static std::vector<std::uint8_t> Reference(VideoSource& source, const FieldRequest& request,
                                             int width, int lines);
};

}  // namespace board
