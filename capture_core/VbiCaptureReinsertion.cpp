// VbiCapture's re-insertion: clean waveforms rebuilt from decoded VBI lines
// and handed to the kernel device. Worker thread only (tests call these while
// no worker is busy).

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "capture_core/KernelChannel.h"
#include "capture_core/VbiCapture.h"
#include "platform/base/FlatMemory.h"
#include "platform/base/KernelControlCodes.h"

namespace {

using platform::CODE_REINSERTION_ON;
using platform::CODE_SUBMIT;

constexpr std::uint8_t NABTS_FRAMING_CODE = 0xE7;
constexpr std::uint8_t CAPTION_MARKER = 0xC2;
constexpr int NABTS_BYTES = 34;
constexpr int NABTS_LINES = 11;  // lines 0..10 of the window, output lines 10..20
constexpr int FIRST_OUTPUT_LINE = 10;
constexpr int CAPTION_OUTPUT_LINE = 21;
constexpr int CAPTION_DATA_OFFSET = 11 * VbiCapture::DECODED_LINE_BYTES + 2;

constexpr std::uint8_t NABTS_LOW = 72;
constexpr std::uint8_t CAPTION_LOW = 66;
constexpr std::uint8_t CAPTION_HIGH = 140;

constexpr std::uint8_t TELETEXT_NABTS_SIGNATURE[8] = {0x27, 0xD0, 0xEA, 0x15,
                                                      0x38, 0x15, 0x15, 0x15};

// 80 samples: 16 at the low level, then eight repeats of the 8-sample cycle, which ends at 72 so
// that the data bits start from the low level.
constexpr std::array<std::uint8_t, 80> NabtsRunIn() {
  std::array<std::uint8_t, 80> samples{};
  constexpr std::uint8_t cycle[8] = {88, 128, 168, 184, 168, 128, 88, 72};
  for (int i = 0; i < 16; ++i) samples[i] = NABTS_LOW;
  for (int i = 0; i < 64; ++i) samples[16 + i] = cycle[i % 8];
  return samples;
}
constexpr std::array<std::uint8_t, 80> NABTS_RUN_IN = NabtsRunIn();

// Four samples of a bit cell, by previous bit and bit: the edges go through
// 88, 128 and 168 so that the line's bandwidth stays within the channel.
constexpr std::uint8_t NABTS_CELLS[2][2][4] = {
    {{72, 72, 72, 72}, {88, 128, 168, 184}},
    {{168, 128, 88, 72}, {184, 184, 184, 184}},
};

constexpr std::uint8_t CAPTION_RISING[12] = {66, 67, 72, 78, 86, 96, 106, 116, 125, 132, 137, 140};
constexpr std::uint8_t CAPTION_FALLING[12] = {140, 139, 136, 131, 123, 114,
                                              104, 94,  84,  76,  70,  67};

const std::array<std::uint8_t, 318>& CaptionRunIn() {
  static const std::array<std::uint8_t, 318> samples = [] {
    std::array<std::uint8_t, 318> s{};
    for (int i = 0; i < 318; ++i)
      s[i] = static_cast<std::uint8_t>(
          std::lround(103.0 - 37.0 * std::cos(2.0 * std::numbers::pi * i / 45.5)));
    return s;
  }();
  return samples;
}

// Appends samples to a block, keeping its position.
class WaveWriter {
 public:
  explicit WaveWriter(std::uint8_t* block) : Block(block) {}
  void Append(const std::uint8_t* samples, int count) {
    std::memcpy(Block + Position, samples, std::size_t(count));
    Position += count;
  }
  void Repeat(std::uint8_t level, int count) {
    std::memset(Block + Position, level, std::size_t(count));
    Position += count;
  }
  // Reads the sample before Position, so at least one sample must have been appended.
  std::uint8_t Last() const { return Block[Position - 1]; }

 private:
  std::uint8_t* Block;
  int Position = 0;
};

}  // namespace

bool VbiCapture::CheckFraming(std::uint8_t code, std::uint8_t expected) {
  // Any nonzero code passes; only NABTS lines are counted, so caption markers never touch the
  // framing statistics.
  if (code == 0) return false;
  if (expected != NABTS_FRAMING_CODE) return true;
  FramingCodes.fetch_add(1, std::memory_order_relaxed);
  // For example, 0xE6 differs from 0xE7 in one bit and counts as a 1-bit error; 0xE4 differs in
  // two bits and counts as an X-bit error.
  int wrong = std::popcount(static_cast<unsigned>(code ^ NABTS_FRAMING_CODE));
  if (wrong == 1) FramingCodesError1Bit.fetch_add(1, std::memory_order_relaxed);
  if (wrong > 1) FramingCodesErrorXBit.fetch_add(1, std::memory_order_relaxed);
  // A damaged framing code is counted, not rejected.
  return true;
}

bool VbiCapture::SynthesizeNabts(int block, const std::uint8_t* data) {
  if (WaveBuffer == nullptr) return false;
  std::uint8_t* out = WaveBlock(block);
  // Filled before the check, so a rejected line leaves a flat block, and the 1168 or 1172 samples
  // written below leave the rest of the 1300 at the low level.
  std::memset(out, NABTS_LOW, WAVE_BLOCK_BYTES);
  if (!CheckFraming(data[0], NABTS_FRAMING_CODE)) return false;
  WaveWriter wave(out);
  wave.Append(NABTS_RUN_IN.data(), int(NABTS_RUN_IN.size()));
  int previous = 0;
  for (int i = 0; i < NABTS_BYTES; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      // Bits go out least significant first; previous starts at 0 because the run-in ends low.
      int value = (data[i] >> bit) & 1;
      wave.Append(NABTS_CELLS[previous][value], 4);
      previous = value;
    }
  }
  // A final 1 would leave the line high, so a falling cell brings it back to 72.
  if (previous == 1) wave.Append(NABTS_CELLS[1][0], 4);
  return true;
}

bool VbiCapture::SynthesizeCaption(int block, const std::uint8_t* data) {
  if (WaveBuffer == nullptr) return false;
  if (!CheckFraming(data[0], CAPTION_MARKER)) return false;
  // Little-endian; only the 16 even bits (0, 2, ..., 30) are sent.
  std::uint32_t bits = std::uint32_t(data[1]) | (std::uint32_t(data[2]) << 8) |
                       (std::uint32_t(data[3]) << 16) | (std::uint32_t(data[4]) << 24);
  WaveWriter wave(WaveBlock(block));
  // Fixed length: 20 + 318 + 75 + 12 + 34 = 459 samples before the bits, 8 * 45 + 8 * 46 = 728 for
  // them and 45 after, 1232 in all.
  wave.Repeat(CAPTION_LOW, 20);
  wave.Append(CaptionRunIn().data(), int(CaptionRunIn().size()));
  wave.Repeat(CAPTION_LOW, 75);
  wave.Append(CAPTION_RISING, 12);
  wave.Repeat(CAPTION_HIGH, 34);
  for (int j = 0; j < 16; ++j) {
    bool one = (bits >> (2 * j)) & 1;
    int count = 45;
    // A level change spends 12 of the bit's samples on the edge, so the bit still lasts 45 or 46
    // samples.
    if (one && wave.Last() == CAPTION_LOW) {
      wave.Append(CAPTION_RISING, 12);
      count = 33;
    } else if (!one && wave.Last() == CAPTION_HIGH) {
      wave.Append(CAPTION_FALLING, 12);
      count = 33;
    }
    // Odd bits take one sample more, so a bit lasts 45.5 samples on average.
    if (j & 1) count += 1;
    wave.Repeat(one ? CAPTION_HIGH : CAPTION_LOW, count);
  }
  if (wave.Last() == CAPTION_HIGH) {
    wave.Append(CAPTION_FALLING, 12);
    wave.Repeat(CAPTION_LOW, 33);
  } else {
    wave.Repeat(CAPTION_LOW, 45);
  }
  return true;
}

bool VbiCapture::ReinsertionOn() const {
  const KernelChannel* channel = Channel();
  return channel != nullptr && channel->Query(CODE_REINSERTION_ON) != 0;
}

void VbiCapture::SubmitWaves(const std::uint8_t* lines, std::uint32_t mask, int fieldFlag) {
  const KernelChannel* channel = Channel();
  std::uint32_t flat = 0;
  // Without a flat address for lines, nothing is submitted.
  if (channel == nullptr || Record == nullptr || !platform::ToFlat(lines, flat)) return;
  // The device's record: flat address of the lines, output line mask, field flag, and a zero word.
  Record[0] = flat;
  Record[1] = mask;
  Record[2] = static_cast<std::uint32_t>(fieldFlag);
  Record[3] = 0;
  channel->Submit(CODE_SUBMIT, Record);
}

void VbiCapture::ReinsertNtsc(std::uint8_t* b, int fieldFlag) {
  if (VbiLines != 12 || !ReinsertionOn()) return;
  std::uint32_t mask = 0;
  int block = 0;
  for (int k = 0; k < NABTS_LINES; ++k) {
    if (SynthesizeNabts(block, b + k * DECODED_LINE_BYTES + 2)) {
      mask |= 1u << (FIRST_OUTPUT_LINE + k);
      ++block;
    }
  }
  if (SynthesizeCaption(block, b + CAPTION_DATA_OFFSET)) mask |= 1u << CAPTION_OUTPUT_LINE;
  if (mask != 0) SubmitWaves(WaveBuffer, mask, fieldFlag);
}

// NABTS packets travel inside teletext packets of magazine 8, packet 31;
// the last signature byte is where the NABTS framing code belongs.
void VbiCapture::ReinsertPal(std::uint8_t* b, int fieldFlag) {
  if (VbiLines != 16 || !ReinsertionOn()) return;
  std::uint32_t mask = 0;
  int block = 0;
  for (int k = 0; k < NABTS_LINES; ++k) {
    std::uint8_t* line = b + k * DECODED_LINE_BYTES;
    // The signature occupies bytes 2 to 9, and byte 9 is then set to the framing code, so
    // CheckFraming always sees 0xE7 and the 34 NABTS bytes are read from byte 9.
    if (std::memcmp(line + 2, TELETEXT_NABTS_SIGNATURE, sizeof TELETEXT_NABTS_SIGNATURE) != 0)
      continue;
    // This edits the decoded field in place; ProcessEntry feeds the library before calling
    // ReinsertPal, so the library sees the line unchanged.
    line[9] = NABTS_FRAMING_CODE;
    if (SynthesizeNabts(block, line + 9)) {
      mask |= 1u << (FIRST_OUTPUT_LINE + k);
      ++block;
    }
  }
  if (mask != 0) SubmitWaves(WaveBuffer, mask, fieldFlag);
}
