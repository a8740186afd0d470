#pragma once
// A source of interlaced video for the capture engine: the synthetic test
// pattern (PatternSource) or a file. The engine asks for one field at a
// time at the source's own size and scales it to the decoder's window
// (FieldScaler).
//
// Called from the capture engine's thread only (and from tests rendering a
// reference picture while the engine does not use the same object).

#include <cstddef>
#include <cstdint>

namespace board {

struct FrameSize {
  int Width = 0;   // pixels, even
  int Height = 0;  // lines of the whole frame (both fields)
};

struct FieldRequest {
  std::uint32_t Frame = 0;  // frame number, counting up by one per frame
  int Parity = 0;           // 0: the frame's even lines, 1: its odd lines
  int LinesPerField = 240;  // the decoder's standard: 240 or 288
};

class VideoSource {
 public:
  virtual ~VideoSource() = default;

  // The frame size the source renders for a standard of linesPerField.
  virtual FrameSize Size(int linesPerField) const = 0;
  // Writes the field's Size().Height / 2 lines, each Size().Width UYVY
  // pixels, into out; line k at out + k x stride. Field line k is frame
  // line 2k + parity. Must not fail: a source with nothing to show renders
  // black.
  virtual void RenderField(const FieldRequest& request, std::uint8_t* out, std::size_t stride) = 0;
};

}  // namespace board
