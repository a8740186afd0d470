#pragma once
// The one copy per frame that zolvrtsrc makes: from the library's frame (in
// the stream buffer, rows without padding, bottom-up for every format but
// YVU9) into the planes of a GStreamer video frame, top-down with the
// frame's own strides.

#include <cstdint>

namespace zolgst {

enum class PixelLayout { Uyvy, Bgr, Gray8, Rgb16, Yvu9 };

struct Planes {
  std::uint8_t* Data[3] = {};
  int Stride[3] = {};
};

// Rows of a packed layout are width x bytes per pixel long; YVU9's planes
// are Y (width x height), then V and U (width / 4 x height / 4 each), in
// the library's order and GStreamer's alike.
void CopyFrame(PixelLayout layout, int width, int height, const std::uint8_t* frame,
               const Planes& planes);

// Bytes per pixel of a packed layout; 0 for YVU9.
int PackedBytesPerPixel(PixelLayout layout);

}  // namespace zolgst
