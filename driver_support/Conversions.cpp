/*
 * Picks a conversion routine for each input format code and implements each one. Each routine
 * first gets the captured frame from the grabber; a false answer means nothing is written and the
 * routine answers 1. It then hands the frame to one pixel loop, passing a destination start offset
 * and a signed row step from Rows, so the frame's lines land bottom-up in the driver's buffer. The
 * grabber stores the routine that RoutineForFormat gives and calls it from GrabFrame and from
 * stream delivery.
 */
#include "driver_support/Conversions.h"

#include <cstddef>

#include "driver_support/PixelLoops.h"

namespace driver {

namespace {

constexpr std::uint32_t CONVERTED = 0;
constexpr std::uint32_t NO_FRAME = 1;
constexpr std::uint32_t NO_FORMAT = 2;

// Modes of the table set given to SetTranslationTables; any other mode writes nothing but still
// answers 0.
constexpr std::uint32_t TRANSLATE_YUV_INDEX = 0;
constexpr std::uint32_t TRANSLATE_LUMA = 1;
constexpr std::uint32_t LUMA_ONLY = 2;

// A bottom-up picture: the frame's first line goes to the last row.
struct BottomUp {
  // Byte offset in dest where the frame's first line starts.
  std::ptrdiff_t FirstRow;
  // Signed distance in dest from one frame line to the next; it is negative, so the lines go
  // upward.
  std::ptrdiff_t Step;
};

BottomUp Rows(const CapturedFrame& frame, std::ptrdiff_t rowLength) {
  return {(static_cast<std::ptrdiff_t>(frame.Lines) - 1) * rowLength, -rowLength};
}

}  // namespace

std::uint32_t NoFormatRoutine(FrameGrabber&, std::uint8_t*, std::uint32_t) { return NO_FORMAT; }

std::uint32_t ConvertTranslated8(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait) {
  const FrameGrabber::TranslationTables tables = grabber.CurrentTables();
  const std::uint32_t mode = tables.Mode;
  const std::uint8_t* table = tables.Table8;
  // Reading a table that was never given would read address 0.
  if ((mode == TRANSLATE_YUV_INDEX || mode == TRANSLATE_LUMA) && table == nullptr) return NO_FRAME;
  CapturedFrame frame;
  if (!grabber.ObtainFrame(wait, frame)) return NO_FRAME;
  const BottomUp rows = Rows(frame, frame.Width);
  switch (mode) {
    case TRANSLATE_YUV_INDEX:
      // Width / 2 counts pixel pairs, so an odd width's last pixel is not written.
      YuvIndexToByte(dest, rows.FirstRow, rows.Step, frame.Data, 0, frame.Stride, frame.Width / 2,
                     frame.Lines, table);
      break;
    case TRANSLATE_LUMA:
      // Same loop and byte offset as LUMA_ONLY, but each byte is looked up in the 8-bit table.
      PickBytes(dest, rows.FirstRow, rows.Step, frame.Data, 0, frame.Stride, frame.Width,
                frame.Lines, 1, table);
      break;
    case LUMA_ONLY:
      PickBytes(dest, rows.FirstRow, rows.Step, frame.Data, 0, frame.Stride, frame.Width,
                frame.Lines, 1, nullptr);
      break;
    default:
      break;  // an unknown mode writes nothing; the grab still succeeds
  }
  return CONVERTED;
}

std::uint32_t ConvertTranslated16(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait) {
  const std::uint8_t* table = grabber.CurrentTables().Table16;
  // This format always reads the 16-bit table, so without one it answers 1 before any frame is
  // taken.
  if (table == nullptr) return NO_FRAME;
  CapturedFrame frame;
  if (!grabber.ObtainFrame(wait, frame)) return NO_FRAME;
  // Two destination bytes per pixel.
  const BottomUp rows = Rows(frame, 2 * static_cast<std::ptrdiff_t>(frame.Width));
  YuvIndexToWord(dest, rows.FirstRow, rows.Step, frame.Data, 0, frame.Stride, frame.Width / 2,
                 frame.Lines, table);
  return CONVERTED;
}

std::uint32_t ConvertBgr24(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait) {
  CapturedFrame frame;
  if (!grabber.ObtainFrame(wait, frame)) return NO_FRAME;
  // Three destination bytes per pixel.
  const BottomUp rows = Rows(frame, 3 * static_cast<std::ptrdiff_t>(frame.Width));
  YuvToBgr24(dest, rows.FirstRow, rows.Step, frame.Data, 0, frame.Stride, frame.Width / 2,
             frame.Lines);
  return CONVERTED;
}

std::uint32_t ConvertFirstByte8(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait) {
  CapturedFrame frame;
  if (!grabber.ObtainFrame(wait, frame)) return NO_FRAME;
  const BottomUp rows = Rows(frame, frame.Width);
  PickBytes(dest, rows.FirstRow, rows.Step, frame.Data, 0, frame.Stride, frame.Width, frame.Lines,
            0, nullptr);
  return CONVERTED;
}

std::uint32_t ConvertYvu9(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait) {
  CapturedFrame frame;
  if (!grabber.ObtainFrame(wait, frame)) return NO_FRAME;
  // Writes the planes top-down, so no BottomUp is used.
  Yvu9Planes(dest, frame.Data, frame.Stride, frame.Width, frame.Lines);
  return CONVERTED;
}

std::uint32_t CopyUyvy(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait) {
  CapturedFrame frame;
  if (!grabber.ObtainFrame(wait, frame)) return NO_FRAME;
  const BottomUp rows = Rows(frame, 2 * static_cast<std::ptrdiff_t>(frame.Width));
  CopyRows(dest, rows.FirstRow, rows.Step, frame.Data, 0, frame.Stride, frame.Width / 2,
           frame.Lines);
  return CONVERTED;
}

// Code 4 gives null, which makes SetFormat answer 2. Unknown codes give NoFormatRoutine, which
// answers 2 at every grab.
ConversionRoutine RoutineForFormat(std::uint32_t code) {
  switch (code) {
    case 0: return &ConvertTranslated8;
    case 1: return &ConvertTranslated16;
    case 2: return &ConvertBgr24;
    case 3: return &ConvertFirstByte8;
    case 4: return nullptr;
    case 5: return &ConvertYvu9;
    // These codes copy the pixel pairs unchanged.
    case 6: case 7: case 8: return &CopyUyvy;
    default: return &NoFormatRoutine;
  }
}

}  // namespace driver
