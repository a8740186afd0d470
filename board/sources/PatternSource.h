#pragma once
// The synthetic test picture: 640 x 480 for 240-line standards, 768 x 576
// for 288-line ones, in UYVY.
//   - the top 60 % of the frame: the eight 75 % colour bars (white, yellow,
//     cyan, green, magenta, red, blue, black), each 1/8 of the width;
//   - below: a black band with a white 32 x 32 box that moves 4 pixels per
//     field (so the two fields of a frame differ), and a row of 16 binary
//     blocks giving the frame number (bit 15 on the left, white = 1);
//   - with a label (the tuner's plan and channel, board/Tuner.h), a second
//     row of 16 blocks below the first giving the label the same way;
//   - on a decoder input, a row of 16 blocks between the box and the
//     counter naming the input (InputMark: its pin and which of the pin's
//     signals), so a picture taken from the wrong input is a wrong picture.
// Deterministic: the same request renders the same bytes.

#include <array>

#include "board/sources/VideoSource.h"

namespace board {

class PatternSource final : public VideoSource {
 public:
  PatternSource() = default;
  // The pattern as decoder input pin (1-3) shows it: on its composite signal
  // (yc false, read in mode 4) or its S-video signal (the Y/C modes).
  PatternSource(int pin, bool yc) : input_(InputMark(pin, yc)) {}
  // The same with the tuner's label (board/Tuner.h).
  PatternSource(int pin, bool yc, std::uint16_t label)
      : input_(InputMark(pin, yc)), label_(label), labelled_(true) {}

  FrameSize Size(int linesPerField) const override;
  void RenderField(const FieldRequest& request, std::uint8_t* out, std::size_t stride) override;

  struct Uyvy {
    std::uint8_t U, Y, V;
  };
  // The bars' colours, left to right.
  static const std::array<Uyvy, 8> BARS;
  static constexpr int BOX_SIZE = 32;
  static constexpr int BOX_STEP = 4;  // pixels per field
  static constexpr int COUNTER_BITS = 16;

  // Left edge of the moving box in the given field, and its top line.
  static int BoxLeft(std::uint32_t frame, int parity, int width);
  static int BoxTop(int height);
  // First line of the counter blocks and their height.
  static int CounterTop(int height);
  static int CounterHeight(int height);
  // First line of the label blocks (same height as the counter's).
  static int LabelTop(int height);
  // First line of the input's blocks (same height as the counter's).
  static int InputTop(int height);
  // The number the input's blocks show: the pin in the high byte, 1 for its
  // composite signal or 2 for its S-video signal in the low byte (never 0).
  static std::uint16_t InputMark(int pin, bool yc);

 private:
  std::uint16_t input_ = 0;  // 0: no input row
  std::uint16_t label_ = 0;
  bool labelled_ = false;
};

}  // namespace board
