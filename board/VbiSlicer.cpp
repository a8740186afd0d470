#include "board/VbiSlicer.h"

#include <bit>

namespace board {

namespace {

constexpr int NABTS_THRESHOLD = 128;
constexpr int CAPTION_THRESHOLD = 103;
// The caption clock run-in occupies about the first 340 samples; the start
// bit is searched after it.
constexpr int CAPTION_SEARCH_FROM = 340;
// Samples from the start of a rising edge to its first sample above the
// threshold, and the length of the start bit.
constexpr int CAPTION_EDGE_TO_THRESHOLD = 6;
constexpr int CAPTION_START_BIT_SAMPLES = 46;
constexpr int CAPTION_BITS = 16;

// The run-in is a clock of 1010... at the NABTS bit rate behind 16 blank
// samples; its high and low halves must read as such.
bool HasNabtsRunIn(const std::uint8_t* samples) {
  for (int i = 0; i < 16; ++i)
    if (samples[i] >= NABTS_THRESHOLD) return false;
  for (int cycle = 0; cycle < 8; ++cycle) {
    const std::uint8_t* group = samples + 16 + cycle * 8;
    if (group[3] < NABTS_THRESHOLD || group[7] >= NABTS_THRESHOLD) return false;
  }
  return true;
}

int CaptionBitSamples(int bit) { return 45 + (bit & 1); }

}  // namespace

bool SliceNabtsLine(const std::uint8_t* samples, int count, std::uint8_t out[NABTS_PACKET_BYTES]) {
  constexpr int needed = NABTS_RUN_IN_SAMPLES + NABTS_PACKET_BYTES * 8 * NABTS_SAMPLES_PER_BIT;
  if (count < needed || !HasNabtsRunIn(samples)) return false;
  for (int byte = 0; byte < NABTS_PACKET_BYTES; ++byte) {
    std::uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      // The last sample of a bit cell has settled on the bit's level.
      int cell = NABTS_RUN_IN_SAMPLES + (byte * 8 + bit) * NABTS_SAMPLES_PER_BIT;
      if (samples[cell + NABTS_SAMPLES_PER_BIT - 1] >= NABTS_THRESHOLD) value |= 1u << bit;
    }
    out[byte] = value;
  }
  return true;
}

bool SliceCaptionLine(const std::uint8_t* samples, int count, std::uint8_t out[2]) {
  int crossing = CAPTION_SEARCH_FROM;
  while (crossing < count && samples[crossing] <= CAPTION_THRESHOLD) ++crossing;
  int position = crossing - CAPTION_EDGE_TO_THRESHOLD + CAPTION_START_BIT_SAMPLES;
  int end = position;
  for (int bit = 0; bit < CAPTION_BITS; ++bit) end += CaptionBitSamples(bit);
  if (crossing >= count || end > count) return false;
  out[0] = out[1] = 0;
  for (int bit = 0; bit < CAPTION_BITS; ++bit) {
    int width = CaptionBitSamples(bit);
    if (samples[position + width / 2] > CAPTION_THRESHOLD) out[bit / 8] |= 1u << (bit % 8);
    position += width;
  }
  return true;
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
                                            std::uint32_t lineBytes,
                                            const std::vector<std::uint8_t>& lines) {
  const std::size_t blocks = lineBytes == 0 ? 0 : lines.size() / lineBytes;
  const std::uint32_t header[4] = {mask, fieldFlag, static_cast<std::uint32_t>(blocks), lineBytes};
  std::vector<std::uint8_t> record;
  record.reserve(16 + blocks * lineBytes);
  for (std::uint32_t word : header)
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  record.insert(record.end(), lines.begin(), lines.begin() + std::ptrdiff_t(blocks * lineBytes));
  return record;
}

}  // namespace board
