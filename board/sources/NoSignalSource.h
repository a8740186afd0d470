#pragma once
// What the board shows when its configured video source cannot be used: a
// plain dark-blue picture at the standard's size, as a monitor shows
// without a signal, so the rest of the pipeline runs on unchanged.

#include "board/sources/VideoSource.h"

namespace board {

class NoSignalSource final : public VideoSource {
 public:
  FrameSize Size(int linesPerField) const override;
  void RenderField(const FieldRequest& request, std::uint8_t* out, std::size_t stride) override;

  // The picture's one colour.
  static constexpr std::uint8_t Y = 41, U = 200, V = 118;
};

}  // namespace board
