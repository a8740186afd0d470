#pragma once
// The board's VBI output slicer: the kernel device puts re-inserted lines on
// the wire, and this turns the waveforms handed to it back into bytes so
// that what would have been broadcast can be checked.
//
// Wire format of synthesised lines (1300 bytes a line, one sample a byte):
// NABTS at 4 samples a bit after an 80-sample run-in, levels 72 (0) and 184
// (1); closed captions at 45 or 46 samples a bit (odd bits take 46), levels
// 66 (0) and 140 (1), after a seven-cycle clock run-in, a low gap and a start
// bit. Pure functions; usable from any thread.

#include <cstdint>
#include <vector>

namespace board {

inline constexpr int VBI_SYNTH_LINE_BYTES = 1300;
inline constexpr int VBI_RAW_LINE_BYTES = 1100;
inline constexpr int NABTS_PACKET_BYTES = 34;  // framing code and 33 data bytes
inline constexpr int NABTS_RUN_IN_SAMPLES = 80;
inline constexpr int NABTS_SAMPLES_PER_BIT = 4;
inline constexpr int CAPTION_OUTPUT_LINE = 21;

// The 34 bytes (least significant bit first) of a NABTS line; false when the
// run-in is not there or the line is too short.
bool SliceNabtsLine(const std::uint8_t* samples, int count, std::uint8_t out[NABTS_PACKET_BYTES]);

// The two caption bytes (parity bits included) of a caption line; false when
// no start bit follows the run-in or the line is too short.
bool SliceCaptionLine(const std::uint8_t* samples, int count, std::uint8_t out[2]);

struct SlicedLine {
  int Line = 0;        // output line (bit number of the mask)
  bool Caption = false;
  bool Valid = false;  // the slicer found its signal on the line
  std::vector<std::uint8_t> Bytes;  // 34 NABTS bytes, 2 caption bytes, or the raw samples
};

// Splits a submission into its lines: one block of lineBytes per set mask bit,
// in increasing line order. Output line 21 is a caption line, the others
// NABTS; blocks of raw samples (any lineBytes other than 1300) are handed on
// as they are.
std::vector<SlicedLine> SliceSubmission(std::uint32_t mask, const std::uint8_t* blocks,
                                        std::uint32_t lineBytes);

// One submission as other VBI tools read it from a dump: a 20-byte header of
// five little-endian 32-bit words (line mask, field flag, number of blocks
// n, bytes per line, the submitted record's fourth word), then the n blocks
// exactly as submitted, in increasing line order. lines holds the submitted
// blocks back to back; n is how many whole blocks it has (the mask announces
// that many unless the device got no line data).
inline constexpr std::size_t REINSERTION_RECORD_HEADER = 20;
std::vector<std::uint8_t> ReinsertionRecord(std::uint32_t mask, std::uint32_t fieldFlag,
                                            std::uint32_t fourthWord, std::uint32_t lineBytes,
                                            const std::vector<std::uint8_t>& lines);

}  // namespace board
