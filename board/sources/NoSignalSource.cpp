/*
 * Fills every line of a field with NoSignalSource's one colour, at the pattern's sizes: 768 x 576
 * for 288-line standards, 640 x 480 otherwise.
 */
#include "board/sources/NoSignalSource.h"

namespace board {

FrameSize NoSignalSource::Size(int linesPerField) const {
  return linesPerField == 288 ? FrameSize{768, 576} : FrameSize{640, 480};
}

void NoSignalSource::RenderField(const FieldRequest& request, std::uint8_t* out,
                                 std::size_t stride) {
  const FrameSize size = Size(request.LinesPerField);
  for (int line = 0; line < size.Height / 2; ++line) {
    std::uint8_t* pixel = out + line * stride;
    for (int pair = 0; pair < size.Width / 2; ++pair, pixel += 4) {
      pixel[0] = U;
      pixel[1] = Y;
      pixel[2] = V;
      pixel[3] = Y;
    }
  }
}

}  // namespace board
