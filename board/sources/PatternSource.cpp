#include "board/sources/PatternSource.h"

#include <cstring>

namespace board {

// 75 % colour bars in studio-range BT.601.
const std::array<PatternSource::Uyvy, 8> PatternSource::BARS = {{
    {128, 180, 128},  // white
    {44, 162, 142},   // yellow
    {156, 131, 44},   // cyan
    {72, 112, 58},    // green
    {184, 84, 198},   // magenta
    {100, 65, 212},   // red
    {212, 35, 114},   // blue
    {128, 16, 128},   // black
}};

namespace {

constexpr PatternSource::Uyvy BLACK{128, 16, 128};
constexpr PatternSource::Uyvy WHITE{128, 235, 128};

// Starts at the even pixel at or below fromPixel, since a UYVY pair shares one U and one V; pixels
// 3 to 8 fill pixels 2 to 7.
void FillPairs(std::uint8_t* out, int fromPixel, int toPixel, PatternSource::Uyvy colour) {
  for (int x = fromPixel & ~1; x < toPixel; x += 2) {
    std::uint8_t* pair = out + x * 2;
    pair[0] = colour.U;
    pair[1] = colour.Y;
    pair[2] = colour.V;
    pair[3] = colour.Y;
  }
}

}  // namespace

FrameSize PatternSource::Size(int linesPerField) const {
  return linesPerField == 288 ? FrameSize{768, 576} : FrameSize{640, 480};
}

int PatternSource::BoxLeft(std::uint32_t frame, int parity, int width) {
  // Counts fields, not frames, so the box moves between the two fields of a frame; at width 640,
  // frame 200's even field puts it at 400 x 4 % 608 = 384.
  const std::uint64_t field = std::uint64_t(frame) * 2 + std::uint64_t(parity);
  return static_cast<int>(field * BOX_STEP % std::uint64_t(width - BOX_SIZE)) & ~1;
}

int PatternSource::BoxTop(int height) { return height * 65 / 100; }
int PatternSource::CounterTop(int height) { return height * 85 / 100; }
int PatternSource::CounterHeight(int height) { return height / 20; }
int PatternSource::LabelTop(int height) { return height * 92 / 100; }
// Between the box (65 % plus 32 lines: at most 72 %) and the counter (85 %).
int PatternSource::InputTop(int height) { return height * 76 / 100; }

std::uint16_t PatternSource::InputMark(int pin, bool yc) {
  // Pin 2 on its S-video signal gives 0x0202 (514).
  return static_cast<std::uint16_t>((pin & 0xFF) << 8 | (yc ? 2 : 1));
}

namespace {

// Bit 15 lands leftmost; at width 640 each block is 40 pixels wide and block 0 fills pixels 2 to
// 37.
void FillBlocks(std::uint8_t* line, std::uint32_t value, int block) {
  for (int bit = 0; bit < PatternSource::COUNTER_BITS; ++bit) {
    const bool set = (value >> (PatternSource::COUNTER_BITS - 1 - bit)) & 1;
    // A one-pixel-pair gap keeps neighbouring blocks apart.
    if (set) FillPairs(line, bit * block + 2, (bit + 1) * block - 2, WHITE);
  }
}

}  // namespace

void PatternSource::RenderField(const FieldRequest& request, std::uint8_t* out,
                                std::size_t stride) {
  const FrameSize size = Size(request.LinesPerField);
  const int barsEnd = size.Height * 6 / 10;
  const int boxTop = BoxTop(size.Height);
  const int boxLeft = BoxLeft(request.Frame, request.Parity, size.Width);
  const int counterTop = CounterTop(size.Height);
  const int counterEnd = counterTop + CounterHeight(size.Height);
  const int labelTop = LabelTop(size.Height);
  const int labelEnd = labelTop + CounterHeight(size.Height);
  const int inputTop = InputTop(size.Height);
  const int inputEnd = inputTop + CounterHeight(size.Height);
  const int block = size.Width / COUNTER_BITS;
  const std::size_t lineBytes = static_cast<std::size_t>(size.Width) * 2;
  for (int k = 0; k < size.Height / 2; ++k) {
    const int y = 2 * k + request.Parity;
    std::uint8_t* line = out + k * stride;
    if (y < barsEnd) {
      // Every bar line is the same: draw the first, copy it to the others.
      if (k > 0) {
        std::memcpy(line, out, lineBytes);
        continue;
      }
      for (int bar = 0; bar < 8; ++bar) {
        FillPairs(line, bar * size.Width / 8, (bar + 1) * size.Width / 8, BARS[bar]);
      }
      continue;
    }
    // Each line below the bars starts black, so only set bits draw white blocks and a value of 0
    // shows as an empty row.
    FillPairs(line, 0, size.Width, BLACK);
    if (y >= boxTop && y < boxTop + BOX_SIZE) FillPairs(line, boxLeft, boxLeft + BOX_SIZE, WHITE);
    if (input_ != 0 && y >= inputTop && y < inputEnd) FillBlocks(line, input_, block);
    if (y >= counterTop && y < counterEnd) FillBlocks(line, request.Frame, block);
    if (labelled_ && y >= labelTop && y < labelEnd) FillBlocks(line, label_, block);
  }
}

}  // namespace board
