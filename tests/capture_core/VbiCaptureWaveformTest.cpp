// The clean waveforms the VBI capture rebuilds for re-insertion, sample by
// sample, and the framing-code check that counts damaged NABTS codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <vector>

#include "capture_core/VbiCapture.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

constexpr std::uint8_t UNTOUCHED = 0x5A;

class VbiWaveform : public ::testing::Test {
 protected:
  testsupport::TemporaryWindowsDirectory Directory;
  VbiCapture Capture;

  std::vector<std::uint8_t> Block(int block) {
    const std::uint8_t* start = Capture.WaveBlock(block);
    return std::vector<std::uint8_t>(start, start + VbiCapture::WAVE_BLOCK_BYTES);
  }
  void Prefill(int block) { std::memset(Capture.WaveBlock(block), UNTOUCHED, VbiCapture::WAVE_BLOCK_BYTES); }
};

// A run of exact samples expected from sample From on.
struct Span {
  int From;
  std::vector<std::uint8_t> Samples;
};
Span Level(int from, int to, std::uint8_t level) {
  return {from, std::vector<std::uint8_t>(std::size_t(to - from), level)};
}
Span Concat(int from, std::initializer_list<std::vector<std::uint8_t>> parts) {
  Span span{from, {}};
  for (const auto& part : parts) span.Samples.insert(span.Samples.end(), part.begin(), part.end());
  return span;
}

const std::vector<std::uint8_t> NABTS_RUN_IN = {
    72,  72,  72,  72,  72,  72,  72,  72,  72,  72,  72,  72,  72,  72,  72,  72,
    88,  128, 168, 184, 168, 128, 88,  72,  88,  128, 168, 184, 168, 128, 88,  72,
    88,  128, 168, 184, 168, 128, 88,  72,  88,  128, 168, 184, 168, 128, 88,  72,
    88,  128, 168, 184, 168, 128, 88,  72,  88,  128, 168, 184, 168, 128, 88,  72,
    88,  128, 168, 184, 168, 128, 88,  72,  88,  128, 168, 184, 168, 128, 88,  72};
// NABTS bit cells by previous bit and bit.
const std::vector<std::uint8_t> N00 = {72, 72, 72, 72}, N01 = {88, 128, 168, 184},
                                 N10 = {168, 128, 88, 72}, N11 = {184, 184, 184, 184};

const std::vector<std::uint8_t> RISING = {66, 67, 72, 78, 86, 96, 106, 116, 125, 132, 137, 140};
const std::vector<std::uint8_t> FALLING = {140, 139, 136, 131, 123, 114, 104, 94, 84, 76, 70, 67};
// The caption clock run-in, start and end (103 - 37 cos(2 pi i / 45.5)).
const std::vector<std::uint8_t> CAPTION_RUN_IN_START = {66,  66,  67,  69,  72,  74,  78,  82,  86,
                                                        91,  96,  101, 106, 111, 116, 121, 125, 129,
                                                        132, 135, 137, 139, 140, 140, 139, 138, 136};
const std::vector<std::uint8_t> CAPTION_RUN_IN_END = {134, 131, 127, 123, 118, 114, 109, 104, 99,
                                                      94,  89,  84,  80,  76,  73,  70,  68,  67};

// Lead-in of every caption line: 20 blank samples, the clock run-in, 75
// blank samples, the start bit (rising edge, 34 high samples); it ends at 459.
std::vector<Span> CaptionLeadIn() {
  return {Level(0, 20, 66), {20, CAPTION_RUN_IN_START}, {320, CAPTION_RUN_IN_END},
          Level(338, 413, 66), {413, RISING}, Level(425, 459, 140)};
}
std::vector<Span> With(std::vector<Span> spans, std::initializer_list<Span> more) {
  spans.insert(spans.end(), more);
  return spans;
}

std::vector<std::uint8_t> Data(std::initializer_list<std::uint8_t> first, std::size_t size,
                               std::uint8_t fill = 0) {
  std::vector<std::uint8_t> data(size, fill);
  std::copy(first.begin(), first.end(), data.begin());
  return data;
}

struct WaveCase {
  const char* Name;
  bool Caption;
  std::vector<std::uint8_t> Input;
  bool Result;
  std::vector<Span> Expected;
};

std::vector<WaveCase> WaveCases() {
  constexpr int END = VbiCapture::WAVE_BLOCK_BYTES;
  constexpr int LAST_NABTS_CELL = 80 + 34 * 32 - 4;
  // Caption bits are bits 0, 2, 4, ... of the word; the odd bits are set
  // here to prove they are ignored: bits 0, 1, 1, 0, then zeros.
  const std::uint32_t word = (1u << 2) | (1u << 4) | 0xAAAAAAAAu;
  std::vector<std::uint8_t> lastBitOnly = Data({0xE7}, 34, 0xFF);
  lastBitOnly[33] = 0x80;
  return {
      {"NABTS 0xE7 then zeros", false, Data({0xE7}, 34), true,
       {{0, NABTS_RUN_IN},
        // 0xE7 least significant bit first: 1 1 1 0 0 1 1 1, then a 0.
        Concat(80, {N01, N11, N11, N10, N00, N01, N11, N11, N10}),
        Level(116, END, 72)}},
      {"NABTS ending in a 1 bit", false, lastBitOnly, true,
       {Concat(LAST_NABTS_CELL - 4, {N00, N01, N10}), Level(LAST_NABTS_CELL + 8, END, 72)}},
      {"NABTS 0xE7 then all ones", false, Data({0xE7}, 34, 0xFF), true,
       {{0, NABTS_RUN_IN}, Concat(80, {N01, N11, N11, N10, N00, N01, N11, N11}),
        Level(112, 1168, 184), {1168, N10}, Level(1172, END, 72)}},
      {"NABTS without framing code", false, Data({0x00, 0xFF, 0xFF}, 34), false,
       {Level(0, END, 72)}},
      {"caption bytes all 0xFF", true, Data({0xC2, 0xFF, 0xFF, 0xFF, 0xFF}, 5), true,
       With(CaptionLeadIn(), {Level(459, 459 + 8 * 45 + 8 * 46, 140), {1187, FALLING},
                              Level(1199, 1232, 66), Level(1232, END, UNTOUCHED)})},
      {"caption bits of 45 and 46 samples", true,
       {0x01, std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
        std::uint8_t(word >> 24)},
       true,
       With(CaptionLeadIn(), {{459, FALLING}, Level(471, 504, 66),   // bit 0 = 0: edge + 33
                              {504, RISING}, Level(516, 550, 140),   // bit 1 = 1: edge + 34
                              Level(550, 595, 140),                  // bit 2 = 1: 45
                              {595, FALLING}, Level(607, 641, 66),   // bit 3 = 0: edge + 34
                              Level(641, 1187, 66),                  // bits 4..15 = 0
                              Level(1187, 1232, 66),                 // closing: 45 blank
                              Level(1232, END, UNTOUCHED)})},
      {"caption with marker 0", true, Data({0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 5), false,
       {Level(0, END, UNTOUCHED)}},
  };
}

// Each case into a block prefilled with a pattern, so that what a builder
// must not touch shows.
TEST_F(VbiWaveform, BuildersWriteTheExactSampleSequences) {
  for (const WaveCase& c : WaveCases()) {
    SCOPED_TRACE(c.Name);
    for (int block : {0, 11}) {
      Prefill(block);
      bool result = c.Caption ? Capture.SynthesizeCaption(block, c.Input.data())
                              : Capture.SynthesizeNabts(block, c.Input.data());
      EXPECT_EQ(result, c.Result);
      auto samples = Block(block);
      for (const Span& span : c.Expected)
        for (std::size_t i = 0; i < span.Samples.size(); ++i)
          ASSERT_EQ(int(samples[span.From + i]), int(span.Samples[i])) << "sample " << span.From + i;
    }
  }
}

TEST_F(VbiWaveform, FramingCheckCountsOnlyNabtsCodes) {
  struct Case {
    std::uint8_t Code, Expected;
    bool Result;
    int Codes, OneBit, MoreBits;
  };
  const Case cases[] = {
      {0x00, 0xE7, false, 0, 0, 0},  // no data on the line
      {0xE7, 0xE7, true, 1, 0, 0},
      {0xE6, 0xE7, true, 1, 1, 0},   // one wrong bit: counted, not refused
      {0x67, 0xE7, true, 1, 1, 0},
      {0xE4, 0xE7, true, 1, 0, 1},   // two wrong bits
      {0x18, 0xE7, true, 1, 0, 1},   // all bits wrong
      {0xC2, 0xC2, true, 0, 0, 0},   // caption markers are not framing codes
      {0x17, 0xC2, true, 0, 0, 0},
      {0x00, 0xC2, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    VbiStatistics before = Capture.Statistics();
    EXPECT_EQ(Capture.CheckFraming(c.Code, c.Expected), c.Result) << int(c.Code);
    VbiStatistics after = Capture.Statistics();
    EXPECT_EQ(after.FramingCodes - before.FramingCodes, c.Codes) << int(c.Code);
    EXPECT_EQ(after.FramingCodesError1Bit - before.FramingCodesError1Bit, c.OneBit) << int(c.Code);
    EXPECT_EQ(after.FramingCodesErrorXBit - before.FramingCodesErrorXBit, c.MoreBits) << int(c.Code);
  }
}

}  // namespace
