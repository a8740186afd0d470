#pragma once
// The decoder's picture attributes applied to what it digitises. Attribute
// numbers and meaning (ZolSetPictureAttribute; 128 is neutral, and an
// attribute never set counts as 128):
//   1 brightness  Y' = Y + (value - 128)
//   2 contrast    Y' = Y x value / 128
//   3 saturation  U' - 128 = (U - 128) x value / 128, V likewise
//   4 hue         (U - 128, V - 128) turned by (value - 128) x 180 / 128
//                 degrees (positive: from U towards V)
// Contrast is applied before brightness, saturation before hue; every
// result is rounded to the nearest integer and clamped to 0..255.
//
// Called from the capture engine's thread, like the source it wraps.

#include <cstdint>
#include <map>
#include <memory>

#include "board/sources/VideoSource.h"

namespace board {

struct PictureAttributes {
  int Brightness = 128;
  int Contrast = 128;
  int Saturation = 128;
  int Hue = 128;

  static PictureAttributes From(const std::map<std::uint16_t, std::uint16_t>& decoder);
  bool Neutral() const;
  // Adjusts pixels UYVY pixels (an even count) in place.
  void Apply(std::uint8_t* uyvy, int pixels) const;
};

class AdjustedSource final : public VideoSource {
 public:
  AdjustedSource(std::shared_ptr<VideoSource> inner, const PictureAttributes& attributes);

  // source itself when the attributes are neutral (or source is null),
  // else source with the attributes applied.
  static std::shared_ptr<VideoSource> Wrap(std::shared_ptr<VideoSource> source,
                                           const PictureAttributes& attributes);

  FrameSize Size(int linesPerField) const override;
  void RenderField(const FieldRequest& request, std::uint8_t* out, std::size_t stride) override;

 private:
  std::shared_ptr<VideoSource> inner_;
  PictureAttributes attributes_;
};

}  // namespace board
