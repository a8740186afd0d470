/*
 * Copies one captured frame into a mapped GStreamer frame. Packed layouts are read from the
 * frame's last row upwards through CopyRows with a negative source stride. YVU9 is copied plane by
 * plane, top-down. Each destination row is placed by the destination plane's own stride.
 */
#include "hosts/gst/FrameCopy.h"

#include <cstddef>
#include <cstring>

namespace zolgst {

// Bytes per pixel of a packed layout: 3 for BGR, 2 for UYVY and 16-bit RGB, 1 for gray. YVU9 has
// no single value and gets 0.
int PackedBytesPerPixel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Bgr:
      return 3;
    case PixelLayout::Uyvy:
    case PixelLayout::Rgb16:
      return 2;
    case PixelLayout::Gray8:
      return 1;
    case PixelLayout::Yvu9:
      return 0;
  }
  // Reached only for a value outside the enumerators.
  return 0;
}

namespace {

// Strides are signed, so a negative fromStride walks the source upwards; only rowBytes of each row
// are copied, and any destination padding is left untouched.
void CopyRows(const std::uint8_t* from, std::ptrdiff_t fromStride, std::uint8_t* to,
              std::ptrdiff_t toStride, std::size_t rowBytes, int rows) {
  for (int row = 0; row < rows; ++row)
    std::memcpy(to + row * toStride, from + row * fromStride, rowBytes);
}

}  // namespace

void CopyFrame(PixelLayout layout, int width, int height, const std::uint8_t* frame,
               const Planes& planes) {
  if (layout == PixelLayout::Yvu9) {
    // The Y plane's size, which is also the offset of the first chroma plane.
    const std::size_t y = std::size_t(width) * std::size_t(height);
    const std::size_t chromaWidth = std::size_t(width / 4);
    const std::size_t chroma = chromaWidth * std::size_t(height / 4);
    // Source rows are tightly packed, so the luma stride is the width itself.
    CopyRows(frame, width, planes.Data[0], planes.Stride[0], std::size_t(width), height);
    CopyRows(frame + y, std::ptrdiff_t(chromaWidth), planes.Data[1], planes.Stride[1], chromaWidth,
             height / 4);
    CopyRows(frame + y + chroma, std::ptrdiff_t(chromaWidth), planes.Data[2], planes.Stride[2],
             chromaWidth, height / 4);
    return;
  }
  // Bottom-up: the picture's first line is the frame's last row.
  const std::size_t rowBytes = std::size_t(width) * std::size_t(PackedBytesPerPixel(layout));
  // Example: UYVY at 768x288 has 1536-byte rows, so reading starts at 287 * 1536 and steps back
  // 1536 bytes per row.
  CopyRows(frame + (std::size_t(height) - 1) * rowBytes, -std::ptrdiff_t(rowBytes), planes.Data[0],
           planes.Stride[0], rowBytes, height);
}

}  // namespace zolgst
