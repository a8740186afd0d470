// The board's VBI content and its wire forms: what the decoder writes for a
// clean signal, where each injected fault lands, and the slicer that reads
// re-inserted waveforms back.

#include <gtest/gtest.h>

#include <functional>

#include <cmath>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "board/Linecap32/LinecapObservation.h"
#include "board/vbi/VbiSignal.h"
#include "board/vbi/VbiSlicer.h"

namespace {

using board::VBI_DECODED_LINE_BYTES;

// Prefills with 0xAA so that any byte NextField leaves unwritten stands out; the buffer holds one
// decoded line of VBI_DECODED_LINE_BYTES per line of the field.
std::vector<std::uint8_t> Field(board::VbiSignal& signal, int parity, int lines) {
  std::vector<std::uint8_t> decoded(std::size_t(lines) * VBI_DECODED_LINE_BYTES, 0xAA);
  signal.NextField(parity, lines, decoded.data());
  return decoded;
}

// The 10-bit line number: the low two bits of byte 0 form the high part and byte 1 the low part,
// e.g. 0x05, 14 gives 1*256+14 = 270.
int LineNumber(const std::uint8_t* line) { return (line[0] & 3) * 256 + line[1]; }

TEST(VbiSignal, CleanFieldsCarryCounterIdentifierAndLineNumbers) {
  struct Case {
    int Lines;
    int FirstParity0;
    int FirstParity1;
  };
  // Each case gives the line count and the first line number of each parity; 70 fields make 35
  // field pairs, enough for the 5-bit counter to wrap past 31.
  for (Case c : {Case{12, 7, 270}, Case{16, 7, 320}}) {
    board::VbiSignal signal;
    for (int field = 0; field < 70; ++field) {
      int parity = field % 2;
      auto decoded = Field(signal, parity, c.Lines);
      // The counter advances once per field pair and wraps at 32, e.g. field 69 is pair 34, so the
      // counter is 2.
      int counter = (field / 2) & 0x1F;
      int first = parity == 0 ? c.FirstParity0 : c.FirstParity1;
      for (int k = 0; k < c.Lines; ++k) {
        const std::uint8_t* line = decoded.data() + k * VBI_DECODED_LINE_BYTES;
        // Byte 0 holds the counter in bits 7..3, a flag in bit 2 that is set only for parity 0,
        // and the line number's high bits in bits 1..0.
        ASSERT_EQ(line[0] >> 3, counter) << "field " << field << " line " << k;
        ASSERT_EQ((line[0] >> 2) & 1, parity == 0 ? 1 : 0);
        ASSERT_EQ(LineNumber(line), first + k);
      }
    }
  }
}

TEST(VbiSignal, NtscCarriesNabtsAndCaptionsInTheFirstFieldOnly) {
  board::VbiSignal signal;
  auto first = Field(signal, 0, 12);
  auto second = Field(signal, 1, 12);
  for (int k = 0; k < 12; ++k) {
    bool nabts = k >= board::NTSC_NABTS_FIRST && k < board::NTSC_NABTS_FIRST + board::NTSC_NABTS_LINES;
    // Byte 2 of each decoded line marks its content: 0xE7 on the NABTS lines, 0xC2 on the caption
    // line at index 11, and 0 elsewhere; 64 is the decoded line stride used here.
    std::uint8_t expected = nabts ? 0xE7 : (k == 11 ? 0xC2 : 0);
    EXPECT_EQ(first[k * 64 + 2], expected) << k;
  }
  EXPECT_EQ(second[11 * 64 + 2], 0) << "second field's line 21 has no captions";
  // Two characters of the running text, each caption bit sent twice.
  std::string text;
  std::uint32_t word = 0;
  // The caption word is the four bytes that start at byte 3; DecodeCaptionWord appends what it
  // decodes to text and returns how many characters it decoded.
  std::memcpy(&word, &first[11 * 64 + 3], 4);
  EXPECT_EQ(linecap::DecodeCaptionWord(word, text), 2);
  EXPECT_EQ(text, std::string(board::VbiSignal::CAPTION_TEXT).substr(0, 2));
}

TEST(VbiSignal, PalCarriesTeletextPacketsWithTheSignature) {
  board::VbiSignal signal;
  auto decoded = Field(signal, 0, 16);
  for (int k = 0; k < 16; ++k) {
    bool teletext = k >= board::PAL_TELETEXT_FIRST &&
                    k < board::PAL_TELETEXT_FIRST + board::PAL_TELETEXT_LINES;
    // Only the teletext lines begin at byte 2 with the 8-byte signature, and every other line must
    // differ from it.
    EXPECT_EQ(std::memcmp(&decoded[k * 64 + 2], board::TELETEXT_NABTS_SIGNATURE, 8) == 0, teletext)
        << k;
  }
}

// Faults count fields from 1, each on every Nth field; 84 fields is a common multiple of 3, 4, 6
// and 7, so each of those periods comes round whole.
TEST(VbiSignal, EachFaultLandsOnEveryNthFieldOnly) {
  board::VbiFaults faults;
  faults.CounterJumpEvery = 5;
  faults.LineNumberErrorEvery = 3;
  faults.OverwriteEvery = 4;
  faults.FramingError1BitEvery = 6;
  faults.FramingErrorMultiBitEvery = 7;
  board::VbiSignal clean;
  board::VbiSignal faulty(faults);
  int jumps = 0;
  for (int n = 1; n <= 84; ++n) {
    // Both signals are fed the same parity sequence starting at 0, so every byte that no fault
    // touches matches.
    int parity = (n - 1) % 2;
    auto good = Field(clean, parity, 12);
    auto bad = Field(faulty, parity, 12);
    // Counter jumps add up, so at field 10 the faulty counter is two ahead of the clean one,
    // modulo 32.
    if (n % 5 == 0) ++jumps;
    ASSERT_EQ((bad[0] >> 3), ((good[0] >> 3) + jumps) & 0x1F) << n;
    EXPECT_EQ(LineNumber(bad.data()) != LineNumber(good.data()), n % 3 == 0) << n;
    std::uint8_t last = bad[11 * 64];
    // In a clean field every line shares byte 0's counter and parity bits (mask 0xFC); the
    // overwrite fault leaves the last line with different ones.
    EXPECT_EQ(((last ^ bad[0]) & 0xFC) != 0, n % 4 == 0) << n;
    EXPECT_EQ(bad[3 * 64 + 2], n % 6 == 0 ? 0xE6 : 0xE7) << n;
    EXPECT_EQ(bad[4 * 64 + 2], n % 7 == 0 ? 0x18 : 0xE7) << n;
  }
}

TEST(VbiSignal, SlicedFormKeepsEachByteInTheHighNibbles) {
  std::uint8_t decoded[64];
  // Multiplying by 37 and adding 11, modulo 256, gives 64 varied bytes, so a nibble landing in the
  // wrong place would show.
  for (int i = 0; i < 64; ++i) decoded[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::uint8_t units[128];
  board::EncodeSlicedLine(decoded, units);
  for (int i = 0; i < 64; ++i) {
    // Each decoded byte is spread over two units with its nibbles in their high halves, e.g. 0xB7
    // gives 0xB? then 0x7?; the low nibbles are not checked.
    std::uint8_t back = static_cast<std::uint8_t>((units[2 * i] & 0xF0) | (units[2 * i + 1] >> 4));
    EXPECT_EQ(back, decoded[i]) << i;
  }
}

TEST(VbiSignal, RawFieldIsStoredWithEveryUnitSwapped) {
  board::VbiSignal signal;
  std::vector<std::uint8_t> decoded(12 * 64);
  signal.NextField(0, 12, decoded.data());
  std::vector<std::uint8_t> raw(12 * board::VBI_RAW_SAMPLES);
  signal.RawField(raw.data());
  for (int k = 0; k < 12; ++k)
    for (int i = 0; i < board::VBI_RAW_SAMPLES; ++i)
      ASSERT_EQ(raw[k * board::VBI_RAW_SAMPLES + (i ^ 1)], board::VbiSignal::RawSample(1, k, i));
}

// Caption characters: odd parity, and what fails parity is dropped.
TEST(Linecap32, CaptionWordsDecodeWithParity) {
  std::string text;
  // CaptionCharacter gives each character odd parity before the two are packed into one word.
  std::uint32_t word = board::CaptionWord(board::CaptionCharacter('H'), board::CaptionCharacter('i'));
  EXPECT_EQ(linecap::DecodeCaptionWord(word, text), 2);
  EXPECT_EQ(text, "Hi");
  word = board::CaptionWord('H', board::CaptionCharacter('!'));  // 'H' alone has even parity
  // Only '!' passes the parity check, so one character is decoded and text grows from "Hi" to
  // "Hi!"; text is appended to, not replaced.
  EXPECT_EQ(linecap::DecodeCaptionWord(word, text), 1);
  EXPECT_EQ(text, "Hi!");
}

// ---------------------------------------------------------------- slicer

// A NABTS line written from the wire format's own rules: the run-in, then
// four samples a bit whose shape depends on the bit before, and a closing
// edge after a final 1.
std::vector<std::uint8_t> NabtsWave(const std::uint8_t bytes[34]) {
  // The line rests at the low level 72; samples 16..79 hold the run-in, eight cycles of an
  // 8-sample wave, and the data bits start at sample 80.
  std::vector<std::uint8_t> wave(board::VBI_SYNTH_LINE_BYTES, 72);
  const std::uint8_t cycle[8] = {88, 128, 168, 184, 168, 128, 88, 72};
  for (int i = 0; i < 64; ++i) wave[16 + i] = cycle[i % 8];
  const std::uint8_t rise[4] = {88, 128, 168, 184}, fall[4] = {168, 128, 88, 72};
  int previous = 0;
  std::size_t at = 80;
  for (int bit = 0; bit < 34 * 8; ++bit, at += 4) {
    // Bits are taken least significant first within each byte; 34 bytes of four samples per bit
    // end at sample 1168, plus the closing edge.
    int value = (bytes[bit / 8] >> (bit % 8)) & 1;
    for (int s = 0; s < 4; ++s)
      wave[at + s] = value == previous ? (value ? 184 : 72) : (value ? rise[s] : fall[s]);
    previous = value;
  }
  // A line that ends on a 1 must fall back to the low level.
  if (previous)
    for (int s = 0; s < 4; ++s) wave[at + s] = fall[s];
  return wave;
}

// A caption line written from the wire format's own rules.
std::vector<std::uint8_t> CaptionWave(const std::uint8_t bytes[2]) {
  std::vector<std::uint8_t> wave;
  const std::vector<std::uint8_t> rise = {66, 67, 72, 78, 86, 96, 106, 116, 125, 132, 137, 140};
  const std::vector<std::uint8_t> fall = {140, 139, 136, 131, 123, 114, 104, 94, 84, 76, 70, 67};
  const auto level = [&wave](int value, int count) { wave.insert(wave.end(), count, value); };
  // Layout: 20 low samples, a 318-sample cosine run-in with a period of 45.5 samples swinging
  // between 66 and 140, 75 low samples, then a start bit of a 12-sample rise plus 34 high samples,
  // ending at sample 459.
  level(66, 20);
  for (int i = 0; i < 318; ++i)
    wave.push_back(static_cast<std::uint8_t>(std::lround(103 - 37 * std::cos(2 * M_PI * i / 45.5))));
  level(66, 75);
  wave.insert(wave.end(), rise.begin(), rise.end());
  level(140, 34);
  for (int j = 0; j < 16; ++j) {
    // Sixteen data bits, least significant first within each byte; bit cells alternate between 45
    // and 46 samples, an average of 45.5.
    const int bit = (bytes[j / 8] >> (j % 8)) & 1;
    int n = 45;
    // A change of level spends 12 samples of the cell on the rise or fall ramp, leaving 33 at the
    // new level.
    if ((bit == 1) != (wave.back() == 140)) {
      wave.insert(wave.end(), bit ? rise.begin() : fall.begin(), bit ? rise.end() : fall.end());
      n = 33;
    }
    level(bit ? 140 : 66, n + (j & 1));
  }
  // A final high bit gets a closing fall so that the line ends low.
  if (wave.back() == 140) {
    wave.insert(wave.end(), fall.begin(), fall.end());
    level(66, 33);
  } else {
    level(66, 45);
  }
  // Pads with the low level up to the line length, or cuts the line down to it.
  wave.resize(board::VBI_SYNTH_LINE_BYTES, 66);
  return wave;
}

TEST(VbiSlicer, NabtsLineSlicesBackToItsBytes) {
  std::uint8_t bytes[34];
  for (int i = 0; i < 34; ++i) bytes[i] = static_cast<std::uint8_t>(0xE7 + i * 71);
  auto wave = NabtsWave(bytes);
  std::uint8_t out[34] = {};
  // The undamaged wave must slice back to exactly the bytes it was built from.
  ASSERT_TRUE(board::SliceNabtsLine(wave.data(), int(wave.size()), out));
  EXPECT_EQ(std::memcmp(out, bytes, 34), 0);

  std::vector<std::uint8_t> blank(board::VBI_SYNTH_LINE_BYTES, 72);
  EXPECT_FALSE(board::SliceNabtsLine(blank.data(), int(blank.size()), out)) << "no run-in";
  // 1000 samples end before the 34 data bytes, which need samples up to 1168.
  EXPECT_FALSE(board::SliceNabtsLine(wave.data(), 1000, out)) << "too short";
}

// The slicers check the waveform as a receiver would: every kind of damage
// to a line that a lenient slicer would still read is refused, and a
// swapped bit reads back as other data.
TEST(VbiSlicer, DamagedLinesAreRefused) {
  std::uint8_t packet[34];
  for (int i = 0; i < 34; ++i) packet[i] = static_cast<std::uint8_t>(0xE7 + i * 71);
  const std::uint8_t caption[2] = {0xC8, 0x69};
  struct Case {
    const char* what;
    bool captionLine;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    bool valid;  // still a line, but with other bytes
  };
  // Repeats the sample at from, which moves the rest of the line one sample later, and drops the
  // last sample so the length stays the same.
  const auto shift = [](std::size_t from) {
    return [from](std::vector<std::uint8_t>& wave) {
      wave.insert(wave.begin() + std::ptrdiff_t(from), wave[from]);
      wave.pop_back();
    };
  };
  // Exchanges two runs of width samples without re-forming the edges between them.
  const auto swapCells = [](std::size_t a, std::size_t b, std::size_t width) {
    return [=](std::vector<std::uint8_t>& wave) {
      std::swap_ranges(wave.begin() + std::ptrdiff_t(a), wave.begin() + std::ptrdiff_t(a + width),
                       wave.begin() + std::ptrdiff_t(b));
    };
  };
  // The cell swap exchanges the cells of bits 0 and 3 of 0xE7 (a 1 and a 0), so the ramps no
  // longer match their neighbours and the line is refused; a line built from 0xEE, with those bits
  // exchanged, is well formed and reads as other data.
  const Case cases[] = {
      {"NABTS run-in one sample late", false, shift(16), false},
      {"NABTS run-in sample off its level", false, [](auto& w) { w[35] = 150; }, false},
      {"NABTS bit cell one sample late", false, shift(80 + 40 * 4), false},
      {"NABTS high level too low", false, [](auto& w) { std::replace(w.begin() + 80, w.end(), std::uint8_t(184), std::uint8_t(170)); }, false},
      {"NABTS edge at the wrong level", false, [](auto& w) { std::replace(w.begin() + 80, w.end(), std::uint8_t(128), std::uint8_t(110)); }, false},
      {"NABTS bit cells swapped", false, swapCells(80 + 0 * 4, 80 + 3 * 4, 4), false},
      {"NABTS line of two different bits swapped", false, [&packet](auto& w) {
         std::uint8_t swapped[34];
         std::memcpy(swapped, packet, 34);
         swapped[0] ^= 0x09;  // 0xE7: bits 0 and 3 differ
         w = NabtsWave(swapped);
       }, true},
      {"caption run-in one sample early", true, [](auto& w) { w.erase(w.begin() + 20); }, false},
      {"caption run-in at another frequency", true, [](auto& w) {
         for (int i = 0; i < 318; ++i)
           w[20 + i] = static_cast<std::uint8_t>(std::lround(103 - 37 * std::cos(2 * M_PI * i / 44.0)));
       }, false},
      {"caption start bit missing", true, [](auto& w) { std::fill(w.begin() + 413, w.begin() + 459, 66); }, false},
      {"caption bit cell one sample late", true, shift(459 + 45 * 3), false},
      {"caption high level too low", true, [](auto& w) { std::replace(w.begin() + 459, w.end(), std::uint8_t(140), std::uint8_t(125)); }, false},
      {"caption line of two different bits swapped", true, [](auto& w) {
         const std::uint8_t swapped[2] = {0xD0, 0x69};  // 0xC8 with bits 3 and 4 exchanged
         w = CaptionWave(swapped);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh line and first proves that it reads back, so a refusal below
    // can come only from the damage.
    std::vector<std::uint8_t> wave = c.captionLine ? CaptionWave(caption) : NabtsWave(packet);
    std::uint8_t out[34] = {};
    // The undamaged line reads back exactly.
    if (c.captionLine) {
      ASSERT_TRUE(board::SliceCaptionLine(wave.data(), int(wave.size()), out));
      ASSERT_EQ(std::memcmp(out, caption, 2), 0);
    } else {
      ASSERT_TRUE(board::SliceNabtsLine(wave.data(), int(wave.size()), out));
      ASSERT_EQ(std::memcmp(out, packet, 34), 0);
    }
    c.damage(wave);
    const bool valid = c.captionLine ? board::SliceCaptionLine(wave.data(), int(wave.size()), out)
                                     : board::SliceNabtsLine(wave.data(), int(wave.size()), out);
    EXPECT_EQ(valid, c.valid);
    if (valid) {
      // A damaged line that still slices must give bytes other than the originals.
      EXPECT_NE(std::memcmp(out, c.captionLine ? caption : packet, c.captionLine ? 2 : 34), 0);
    }
  }
}

TEST(VbiSlicer, CaptionLineWithoutStartBitIsNotValid) {
  std::vector<std::uint8_t> blank(board::VBI_SYNTH_LINE_BYTES, 66);
  std::uint8_t out[2];
  // A flat line at the low level has neither run-in nor start bit.
  EXPECT_FALSE(board::SliceCaptionLine(blank.data(), int(blank.size()), out));
}

TEST(VbiSlicer, SubmissionSplitsBlocksInLineOrder) {
  std::uint8_t first[34], second[34];
  for (int i = 0; i < 34; ++i) {
    first[i] = static_cast<std::uint8_t>(i);
    second[i] = static_cast<std::uint8_t>(255 - i);
  }
  auto a = NabtsWave(first);
  auto b = NabtsWave(second);
  std::vector<std::uint8_t> blocks(a);
  blocks.insert(blocks.end(), b.begin(), b.end());
  // Each set bit of the mask names one line, and one 1300-byte block is taken per set bit in
  // ascending line order, so bits 12 and 17 give two lines.
  auto lines = board::SliceSubmission((1u << 12) | (1u << 17), blocks.data(), 1300);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Line, 12);
  EXPECT_EQ(lines[1].Line, 17);
  ASSERT_TRUE(lines[0].Valid && lines[1].Valid);
  EXPECT_EQ(std::memcmp(lines[0].Bytes.data(), first, 34), 0);
  EXPECT_EQ(std::memcmp(lines[1].Bytes.data(), second, 34), 0);

  // Raw blocks are handed on as they are.
  std::vector<std::uint8_t> raw(2 * 1100);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i);
  auto rawLines = board::SliceSubmission(0x3u << 20, raw.data(), 1100);
  ASSERT_EQ(rawLines.size(), 2u);
  EXPECT_EQ(rawLines[1].Line, 21);
  EXPECT_EQ(rawLines[1].Bytes, std::vector<std::uint8_t>(raw.begin() + 1100, raw.end()));
}

}  // namespace

namespace {

TEST(VbiSlicer, DumpRecordIsHeaderThenBlocks) {
  std::vector<std::uint8_t> lines(2 * 1300);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<std::uint8_t>(i * 3);
  auto record = board::ReinsertionRecord(0x00201000, 1, 0xA5C3, 1300, lines);
  // The header is 20 bytes of little-endian fields: 0x00201000 as bytes 00 10 20 00, then 1, then
  // the block count 2, then 1300 as 14 05, then 0xA5C3 as C3 A5.
  const std::vector<std::uint8_t> header = {0x00, 0x10, 0x20, 0x00, 1,    0,    0, 0, 2, 0,
                                            0,    0,    0x14, 0x05, 0,    0,    0xC3, 0xA5, 0, 0};
  ASSERT_EQ(record.size(), 20u + lines.size());
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.begin() + 20), header);
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 20, record.end()), lines);
  // A submission without line data announces no blocks.
  auto empty = board::ReinsertionRecord(0x3FFC00, 0, 0, 1100, {});
  ASSERT_EQ(empty.size(), 20u);
  EXPECT_EQ(empty[8], 0);
}

}  // namespace
