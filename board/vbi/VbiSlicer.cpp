#include "board/vbi/VbiSlicer.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace board {

namespace {

// A receiver locks onto the run-in's clock and then expects every sample of
// the line where the nominal bit rate puts it: a sample may be off its
// nominal level by at most this much (a small fraction of the swing between
// the two data levels), and there is no slack in time beyond that. So a
// run-in out of phase or frequency, a bit cell that starts a sample early or
// late, a level that is wrong, or framing that is missing all fail the line.
constexpr int LEVEL_TOLERANCE = 8;

bool Near(std::uint8_t sample, int level) {
  const int difference = int(sample) - level;
  return difference >= -LEVEL_TOLERANCE && difference <= LEVEL_TOLERANCE;
}

// NABTS: 72 blank and 0, 184 for 1, edges through 88, 128 and 168.
constexpr int NABTS_LOW = 72;
constexpr int NABTS_HIGH = 184;
constexpr int NABTS_THRESHOLD = 128;
constexpr std::uint8_t NABTS_RUN_IN_CYCLE[8] = {88, 128, 168, 184, 168, 128, 88, 72};
constexpr int NABTS_RUN_IN_BLANK = 16;
constexpr std::uint8_t NABTS_RISE[4] = {88, 128, 168, 184};
constexpr std::uint8_t NABTS_FALL[4] = {168, 128, 88, 72};
// Blank samples a receiver wants after the last edge before it accepts the
// line as ended.
constexpr int NABTS_TAIL = 8;

// The four samples of a bit cell, given the bit before it.
const std::uint8_t* NabtsCell(int previous, int bit) {
  static constexpr std::uint8_t LOW[4] = {72, 72, 72, 72};
  static constexpr std::uint8_t HIGH[4] = {184, 184, 184, 184};
  if (bit == previous) return bit ? HIGH : LOW;
  return bit ? NABTS_RISE : NABTS_FALL;
}

bool Matches(const std::uint8_t* samples, const std::uint8_t* expected, int count) {
  for (int i = 0; i < count; ++i)
    if (!Near(samples[i], expected[i])) return false;
  return true;
}

bool HasNabtsRunIn(const std::uint8_t* samples) {
  for (int i = 0; i < NABTS_RUN_IN_BLANK; ++i)
    if (!Near(samples[i], NABTS_LOW)) return false;
  for (int cycle = 0; cycle < 8; ++cycle)
    if (!Matches(samples + NABTS_RUN_IN_BLANK + cycle * 8, NABTS_RUN_IN_CYCLE, 8)) return false;
  return true;
}

// Closed captions: 66 blank and 0, 140 for 1, a seven-cycle clock run-in
// centred on 103, bits of 45 samples (46 for odd bits) that begin with a
// 12-sample edge when the level changes.
constexpr int CAPTION_LOW = 66;
constexpr int CAPTION_HIGH = 140;
constexpr int CAPTION_THRESHOLD = 103;
constexpr int CAPTION_LEAD = 20;
constexpr int CAPTION_RUN_IN = 318;
constexpr int CAPTION_GAP = 75;
constexpr int CAPTION_EDGE = 12;
constexpr int CAPTION_START_LEVEL = 34;
constexpr int CAPTION_BITS = 16;
constexpr std::uint8_t CAPTION_RISE[CAPTION_EDGE] = {66, 67, 72, 78, 86, 96,
                                                     106, 116, 125, 132, 137, 140};
constexpr std::uint8_t CAPTION_FALL[CAPTION_EDGE] = {140, 139, 136, 131, 123, 114,
                                                     104, 94, 84, 76, 70, 67};

int CaptionBitSamples(int bit) { return 45 + (bit & 1); }

// Computed once: a cosine per sample made up much of the slicer's time.
int CaptionRunInSample(int i) {
  static const std::array<std::uint8_t, CAPTION_RUN_IN> samples = [] {
    std::array<std::uint8_t, CAPTION_RUN_IN> table{};
    for (int k = 0; k < CAPTION_RUN_IN; ++k)
      table[k] = static_cast<std::uint8_t>(
          std::lround(103.0 - 37.0 * std::cos(2.0 * std::numbers::pi * k / 45.5)));
    return table;
  }();
  return samples[static_cast<std::size_t>(i)];
}

// The caption line a transmitter makes of 16 bits: where it must end, and
// whether samples match it.
class CaptionLine {
 public:
  explicit CaptionLine(const std::uint8_t* samples) : samples_(samples) {}
  int Position() const { return position_; }
  bool Level(int level, int count) {
    for (int i = 0; i < count; ++i)
      if (!Near(samples_[position_ + i], level)) return false;
    position_ += count;
    return true;
  }
  bool Edge(const std::uint8_t* edge) {
    if (!Matches(samples_ + position_, edge, CAPTION_EDGE)) return false;
    position_ += CAPTION_EDGE;
    return true;
  }
  bool RunIn() {
    for (int i = 0; i < CAPTION_RUN_IN; ++i)
      if (!Near(samples_[position_ + i], CaptionRunInSample(i))) return false;
    position_ += CAPTION_RUN_IN;
    return true;
  }
  // One bit, starting at the current position; the bit's value is read at
  // the middle of its cell and the whole cell then checked against it.
  bool Bit(int j, bool& high, int& value) {
    const int width = CaptionBitSamples(j);
    value = samples_[position_ + width / 2] > CAPTION_THRESHOLD ? 1 : 0;
    const int level = value ? CAPTION_HIGH : CAPTION_LOW;
    int plateau = width;
    if (value != (high ? 1 : 0)) {
      if (!Edge(value ? CAPTION_RISE : CAPTION_FALL)) return false;
      plateau -= CAPTION_EDGE;
    }
    high = value == 1;
    return Level(level, plateau);
  }

 private:
  const std::uint8_t* samples_;
  int position_ = 0;
};

// Samples the caption line needs at most: lead, run-in, gap, start bit, 16
// bits and the closing low.
constexpr int CAPTION_MAX_SAMPLES = CAPTION_LEAD + CAPTION_RUN_IN + CAPTION_GAP + CAPTION_EDGE +
                                    CAPTION_START_LEVEL + CAPTION_BITS * 46 + 45;

}  // namespace

bool SliceNabtsLine(const std::uint8_t* samples, int count, std::uint8_t out[NABTS_PACKET_BYTES]) {
  constexpr int needed = NABTS_RUN_IN_SAMPLES + NABTS_PACKET_BYTES * 8 * NABTS_SAMPLES_PER_BIT +
                         4 + NABTS_TAIL;
  if (count < needed || !HasNabtsRunIn(samples)) return false;
  int previous = 0;
  for (int byte = 0; byte < NABTS_PACKET_BYTES; ++byte) {
    std::uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const std::uint8_t* cell =
          samples + NABTS_RUN_IN_SAMPLES + (byte * 8 + bit) * NABTS_SAMPLES_PER_BIT;
      // The cell's last sample has settled on the bit's level.
      const int current = cell[NABTS_SAMPLES_PER_BIT - 1] >= NABTS_THRESHOLD ? 1 : 0;
      if (!Matches(cell, NabtsCell(previous, current), NABTS_SAMPLES_PER_BIT)) return false;
      if (current) value |= static_cast<std::uint8_t>(1u << bit);
      previous = current;
    }
    out[byte] = value;
  }
  const std::uint8_t* end =
      samples + NABTS_RUN_IN_SAMPLES + NABTS_PACKET_BYTES * 8 * NABTS_SAMPLES_PER_BIT;
  if (previous) {
    if (!Matches(end, NABTS_FALL, 4)) return false;
    end += 4;
  }
  for (int i = 0; i < NABTS_TAIL; ++i)
    if (!Near(end[i], NABTS_LOW)) return false;
  return true;
}

bool SliceCaptionLine(const std::uint8_t* samples, int count, std::uint8_t out[2]) {
  if (count < CAPTION_MAX_SAMPLES) return false;
  CaptionLine line(samples);
  // Lead-in, clock run-in, gap and the start bit.
  if (!line.Level(CAPTION_LOW, CAPTION_LEAD) || !line.RunIn() ||
      !line.Level(CAPTION_LOW, CAPTION_GAP) || !line.Edge(CAPTION_RISE) ||
      !line.Level(CAPTION_HIGH, CAPTION_START_LEVEL))
    return false;
  bool high = true;
  out[0] = out[1] = 0;
  for (int j = 0; j < CAPTION_BITS; ++j) {
    int value = 0;
    if (!line.Bit(j, high, value)) return false;
    if (value) out[j / 8] |= static_cast<std::uint8_t>(1u << (j % 8));
  }
  // The line closes low.
  if (high) return line.Edge(CAPTION_FALL) && line.Level(CAPTION_LOW, 33);
  return line.Level(CAPTION_LOW, 45);
}

std::vector<SlicedLine> SliceSubmission(std::uint32_t mask, const std::uint8_t* blocks,
                                        std::uint32_t lineBytes) {
  std::vector<SlicedLine> lines;
  lines.reserve(std::popcount(mask));
  const std::uint8_t* block = blocks;
  for (int line = 0; line < 32; ++line) {
    if ((mask & (1u << line)) == 0) continue;
    SlicedLine sliced;
    sliced.Line = line;
    sliced.Caption = line == CAPTION_OUTPUT_LINE;
    int count = static_cast<int>(lineBytes);
    if (lineBytes != VBI_SYNTH_LINE_BYTES) {
      sliced.Valid = true;
      sliced.Bytes.assign(block, block + lineBytes);
    } else if (sliced.Caption) {
      sliced.Bytes.resize(2);
      sliced.Valid = SliceCaptionLine(block, count, sliced.Bytes.data());
    } else {
      sliced.Bytes.resize(NABTS_PACKET_BYTES);
      sliced.Valid = SliceNabtsLine(block, count, sliced.Bytes.data());
    }
    lines.push_back(std::move(sliced));
    block += lineBytes;
  }
  return lines;
}

std::vector<std::uint8_t> ReinsertionRecord(std::uint32_t mask, std::uint32_t fieldFlag,
                                            std::uint32_t fourthWord, std::uint32_t lineBytes,
                                            const std::vector<std::uint8_t>& lines) {
  const std::size_t blocks = lineBytes == 0 ? 0 : lines.size() / lineBytes;
  const std::uint32_t header[5] = {mask, fieldFlag, static_cast<std::uint32_t>(blocks), lineBytes,
                                   fourthWord};
  std::vector<std::uint8_t> record;
  record.reserve(sizeof header + blocks * lineBytes);
  for (std::uint32_t word : header)
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  record.insert(record.end(), lines.begin(), lines.begin() + std::ptrdiff_t(blocks * lineBytes));
  return record;
}

}  // namespace board
