/*
 * Applies the decoder's brightness, contrast, saturation and hue to each field another VideoSource
 * renders, in place in the engine's buffer. Wrap builds the wrapper only when some attribute
 * differs from 128, and From reads the four attributes from the decoder's number-to-value map.
 * RenderField lets the inner source draw first, then runs Apply over every line of the field.
 */
#include "board/sources/AdjustedSource.h"

#include <algorithm>
#include <cmath>

namespace board {

namespace {

constexpr int NEUTRAL = 128;
constexpr double PI = 3.14159265358979323846;

// Rounds to the nearest integer before clamping, so 255.6 gives 255 and -0.4 gives 0.
std::uint8_t Clamp(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

int Attribute(const std::map<std::uint16_t, std::uint16_t>& decoder, std::uint16_t number) {
  const auto found = decoder.find(number);
  return found == decoder.end() ? NEUTRAL : found->second;
}

}  // namespace

PictureAttributes PictureAttributes::From(const std::map<std::uint16_t, std::uint16_t>& decoder) {
  return {Attribute(decoder, 1), Attribute(decoder, 2), Attribute(decoder, 3),
          Attribute(decoder, 4)};
}

bool PictureAttributes::Neutral() const {
  return Brightness == NEUTRAL && Contrast == NEUTRAL && Saturation == NEUTRAL && Hue == NEUTRAL;
}

void PictureAttributes::Apply(std::uint8_t* uyvy, int pixels) const {
  // Contrast scales luma before brightness adds its offset: contrast 192 and brightness 138 take Y
  // 100 to 100 x 1.5 + 10 = 160.
  const double gain = Contrast / 128.0;
  const double offset = Brightness - NEUTRAL;
  // 128 steps of hue are a half turn; hue 192 at neutral saturation is a quarter turn, taking (U -
  // 128, V - 128) = (10, 0) to (0, 10).
  const double angle = (Hue - NEUTRAL) * PI / 128.0;
  const double saturation = Saturation / 128.0;
  const double cosine = std::cos(angle) * saturation;
  const double sine = std::sin(angle) * saturation;
  for (int pair = 0; pair < pixels / 2; ++pair, uyvy += 4) {
    const double u = uyvy[0] - 128.0;
    const double v = uyvy[2] - 128.0;
    uyvy[0] = Clamp(128.0 + u * cosine - v * sine);
    uyvy[2] = Clamp(128.0 + u * sine + v * cosine);
    uyvy[1] = Clamp(uyvy[1] * gain + offset);
    uyvy[3] = Clamp(uyvy[3] * gain + offset);
  }
}

AdjustedSource::AdjustedSource(std::shared_ptr<VideoSource> inner,
                               const PictureAttributes& attributes)
    : inner_(std::move(inner)), attributes_(attributes) {}

std::shared_ptr<VideoSource> AdjustedSource::Wrap(std::shared_ptr<VideoSource> source,
                                                  const PictureAttributes& attributes) {
  if (source == nullptr || attributes.Neutral()) return source;
  return std::make_shared<AdjustedSource>(std::move(source), attributes);
}

FrameSize AdjustedSource::Size(int linesPerField) const { return inner_->Size(linesPerField); }

void AdjustedSource::RenderField(const FieldRequest& request, std::uint8_t* out,
                                 std::size_t stride) {
  inner_->RenderField(request, out, stride);
  const FrameSize size = inner_->Size(request.LinesPerField);
  for (int line = 0; line < size.Height / 2; ++line)
    attributes_.Apply(out + line * stride, size.Width);
}

}  // namespace board
