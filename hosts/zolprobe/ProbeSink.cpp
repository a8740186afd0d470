/*
 * Acts as a field sink that asks for the active picture and copies the last parity-0 field, or the
 * whole frame in frame mode, into a buffer guarded by a mutex. NegotiateWindow states the needed
 * window, and OnStart reads the geometry the input settled on and programs the board window to
 * match. OnField then hands each field to Keep, and TakePicture lets another thread copy out the
 * last picture.
 */
#include "hosts/zolprobe/ProbeSink.h"

#include <cstring>

#include "board/ZolApi32/ZolApi32.h"
#include "capture_core/VideoInput.h"

namespace {

int FirstActiveLine(int linesPerField) { return linesPerField == 240 ? 22 : 23; }
// UYVY packs two pixels into 4 bytes, and an odd width rounds up: width 721 gives 361 × 4 = 1444
// bytes.
std::size_t LineBytes(int width) { return static_cast<std::size_t>((width + 1) / 2) * 4; }

}  // namespace

ProbeSink::ProbeSink(VideoInput& input, bool keepPicture) : Input(input), KeepPicture(keepPicture) {}

bool ProbeSink::NegotiateWindow(platform::RECT& need, int width, int, int linesPerField, int) {
  need.left = 0;
  need.top = FirstActiveLine(linesPerField);
  need.right = width;
  need.bottom = need.top + linesPerField;
  Input.FieldModeRequested = false;
  return true;
}

bool ProbeSink::OnStart() {
  Width = Input.CaptureWidth;
  LinesPerField = Input.LinesPerField;
  int top = FirstActiveLine(LinesPerField);
  // The input's window may start above the active picture, so this is the number of lines to skip
  // at the start of each buffer. For example, top 23 with WindowTop 20 skips 3 lines.
  FirstLineOffset = top - Input.WindowTop;
  FrameMode = Input.FrameMode;
  auto lines = static_cast<std::uint16_t>(LinesPerField);
  auto width = static_cast<std::uint16_t>(Width);
  ZolSetWindow(1, static_cast<std::uint16_t>(top), lines, lines, 0, width, width, 0, 0);
  return true;
}

bool ProbeSink::OnStop() { return true; }

void ProbeSink::OnField(const platform::BYTE* fieldStart, int parity, int pitch, int) {
  // Fields of parity 1 are skipped. In frame mode the buffer holds interleaved lines, so both the
  // offset and the line count are doubled.
  if (!KeepPicture || fieldStart == nullptr || parity != 0) return;
  // In frame mode slot 2 receives the whole frame once both fields are in.
  if (FrameMode)
    Keep(fieldStart + 2 * FirstLineOffset * pitch, pitch, 2 * LinesPerField, true);
  else
    Keep(fieldStart + FirstLineOffset * pitch, pitch, LinesPerField, false);
}

void ProbeSink::Keep(const platform::BYTE* first, int pitch, int lines, bool interleaved) {
  std::size_t lineBytes = LineBytes(Width);
  // The lock covers the whole copy, so TakePicture never sees rows from two different fields.
  std::lock_guard lock(Mutex);
  Last.Width = Width;
  Last.Lines = lines;
  Last.Interleaved = interleaved;
  Last.Rows.resize(lineBytes * static_cast<std::size_t>(lines));
  for (int line = 0; line < lines; ++line)
    std::memcpy(Last.Rows.data() + line * lineBytes, first + static_cast<std::ptrdiff_t>(line) * pitch,
                lineBytes);
  HasPicture = true;
}

bool ProbeSink::TakePicture(Picture& picture) const {
  std::lock_guard lock(Mutex);
  if (!HasPicture) return false;
  // The picture is copied under the lock, so the caller keeps a stable picture while later fields
  // overwrite Last.
  picture = Last;
  return true;
}
