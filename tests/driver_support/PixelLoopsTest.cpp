// The pixel loops: the scalar forms against the arithmetic and geometry they
// stand for, and the faster forms byte for byte against the scalar ones.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver_support/PixelLoops.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One loop in both forms, called on a picture `width` pixels wide (the
// wrapper turns it into the loop's own count).
using LoopCall = std::function<void(bool fast, std::uint8_t* dest, std::ptrdiff_t destOffset,
                                    std::ptrdiff_t destStep, const std::uint8_t* src,
                                    std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep, int width,
                                    int rows)>;

struct Loop {
  std::string name;
  int destBytesPerPixel;  // bytes one destination row holds per pixel of width
  LoopCall call;
};

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

const Bytes& LumaTable() {
  static const Bytes table = RandomBytes(driver::kLumaTableEntries, 11);
  return table;
}
const Bytes& ByteTable() {
  static const Bytes table = RandomBytes(driver::kYuvIndexTableEntries, 12);
  return table;
}
const Bytes& WordTable() {
  static const Bytes table = RandomBytes(2 * driver::kYuvIndexTableEntries, 13);
  return table;
}

std::vector<Loop> Loops() {
  using namespace driver;
  return {
      {"PickBytesY", 1,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h) {
         (fast ? PickBytes : scalar::PickBytes)(d, dOff, dStep, s, sOff, sStep, w, h, 1, nullptr);
       }},
      {"PickBytesFirst", 1,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h) {
         (fast ? PickBytes : scalar::PickBytes)(d, dOff, dStep, s, sOff, sStep, w, h, 0, nullptr);
       }},
      {"PickBytesLumaTable", 1,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h) {
         (fast ? PickBytes : scalar::PickBytes)(d, dOff, dStep, s, sOff, sStep, w, h, 1,
                                                LumaTable().data());
       }},
      {"SampleBytes", 1,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h) {
         (fast ? SampleBytes : scalar::SampleBytes)(d, dOff, dStep, s, sOff + 2, sStep, w / 4, h, 8);
       }},
      {"CopyRows", 2,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h) {
         (fast ? CopyRows : scalar::CopyRows)(d, dOff, dStep, s, sOff, sStep, w / 2, h);
       }},
      {"YuvToBgr24", 3,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h) {
         (fast ? YuvToBgr24 : scalar::YuvToBgr24)(d, dOff, dStep, s, sOff, sStep, w / 2, h);
       }},
      {"YuvIndexToByte", 1,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h) {
         (fast ? YuvIndexToByte : scalar::YuvIndexToByte)(d, dOff, dStep, s, sOff, sStep, w / 2, h,
                                                          ByteTable().data());
       }},
      {"YuvIndexToWord", 2,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h) {
         (fast ? YuvIndexToWord : scalar::YuvIndexToWord)(d, dOff, dStep, s, sOff, sStep, w / 2, h,
                                                          WordTable().data());
       }},
  };
}

TEST(PixelLoopsTest, YuvToBgr24Arithmetic) {
  struct Case {
    std::array<std::uint8_t, 4> uyvy;
    std::array<std::uint8_t, 6> bgr;
  };
  const Case cases[] = {
      {{128, 100, 128, 200}, {100, 100, 100, 200, 200, 200}},  // grey: no colour offsets
      {{255, 128, 128, 128}, {255, 84, 128, 255, 84, 128}},    // blue clamps high
      {{64, 16, 192, 235}, {0, 0, 106, 121, 211, 255}},        // clamps at both ends
      {{127, 50, 127, 50}, {48, 51, 48, 48, 51, 48}},          // -57 >> 5 rounds down to -2
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 6> out{};
    driver::scalar::YuvToBgr24(out.data(), 0, 0, c.uyvy.data(), 0, 0, 1, 1);
    EXPECT_EQ(out, c.bgr) << int(c.uyvy[0]) << "," << int(c.uyvy[1]) << "," << int(c.uyvy[2]);
  }
}

TEST(PixelLoopsTest, YuvIndexBits) {
  EXPECT_EQ(driver::YuvIndex(128, 128, 128), 16384u);
  EXPECT_EQ(driver::YuvIndex(7, 128, 128), 0u);
  EXPECT_EQ(driver::YuvIndex(0, 0, 128), 16u << 5);  // U - 128 = -128: -16 in five bits
  // U - 128 = -1 is 31 in five bits, V - 128 = 127 is 15.
  EXPECT_EQ(driver::YuvIndex(255, 127, 255), (31u << 10) | (31u << 5) | 15u);
  // A grey pixel carries no chroma bits.
  for (int y = 0; y < 256; ++y) EXPECT_EQ(driver::YuvIndex(y, 128, 128) & 0x3FF, 0u);
}

// Every scalar loop on a 5 x 3 picture written bottom-up: the first line
// lands in the last row, rows are exactly one row length apart, the pair
// loops leave the fifth pixel of each row alone, and each written byte is
// what the loop makes of its own source bytes.
TEST(PixelLoopsTest, ScalarGeometryBottomUp) {
  constexpr int kWidth = 5, kRows = 3, kSrcStep = 2 * kWidth;
  const Bytes src = RandomBytes(kSrcStep * kRows, 3);
  for (const auto& loop : Loops()) {
    SCOPED_TRACE(loop.name);
    const int rowLength = kWidth * loop.destBytesPerPixel;
    const bool sampling = loop.name == "SampleBytes";
    Bytes all(rowLength * kRows, 0xEE);
    loop.call(false, all.data(), (kRows - 1) * rowLength, -rowLength, src.data(), 0, kSrcStep,
              kWidth, kRows);
    for (int line = 0; line < kRows; ++line) {
      // Each source line alone, converted into a row of its own.
      Bytes one(rowLength, 0xEE);
      loop.call(false, one.data(), 0, 0, src.data() + line * kSrcStep, 0, 0, kWidth, 1);
      const auto* row = all.data() + (kRows - 1 - line) * rowLength;
      EXPECT_EQ(Bytes(row, row + rowLength), one) << "line " << line;
    }
    const bool pairs = loop.name == "CopyRows" || loop.name.starts_with("Yuv");
    // The sampling loop takes one byte in every four pixels: one here.
    const int written = sampling ? 1 : pairs ? 4 * loop.destBytesPerPixel : rowLength;
    for (int r = 0; r < kRows; ++r)
      for (int i = written; i < rowLength; ++i)
        EXPECT_EQ(all[r * rowLength + i], 0xEE) << "row " << r << " byte " << i;
  }
  // The per-pixel values of the single-row runs.
  const std::uint8_t pair[4] = {10, 20, 30, 40};
  std::uint8_t out[4] = {};
  driver::scalar::PickBytes(out, 0, 0, pair, 0, 0, 2, 1, 0, nullptr);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 30);
  driver::scalar::PickBytes(out, 0, 0, pair, 0, 0, 2, 1, 1, LumaTable().data());
  EXPECT_EQ(out[0], LumaTable()[20]);
  EXPECT_EQ(out[1], LumaTable()[40]);
  driver::scalar::YuvIndexToByte(out, 0, 0, pair, 0, 0, 1, 1, ByteTable().data());
  EXPECT_EQ(out[0], ByteTable()[driver::YuvIndex(20, 10, 30)]);
  EXPECT_EQ(out[1], ByteTable()[driver::YuvIndex(40, 10, 30)]);
  driver::scalar::YuvIndexToWord(out, 0, 0, pair, 0, 0, 1, 1, WordTable().data());
  const auto* first = &WordTable()[2 * driver::YuvIndex(20, 10, 30)];
  const auto* second = &WordTable()[2 * driver::YuvIndex(40, 10, 30)];
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{first[0], first[1], second[0], second[1]}));
}

// The 24-bit conversion over every U, V and Y: 256 rows (one per V) of 256
// pairs (Y0 counting up, Y1 down) for each U.
TEST(PixelLoopsTest, FastYuvToBgr24MatchesScalarOverAllValues) {
  constexpr int kPairs = 256, kRows = 256;
  Bytes src(kPairs * 4 * kRows);
  Bytes fast(kPairs * 6 * kRows), reference(fast.size());
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < kRows; ++v)
      for (int y = 0; y < kPairs; ++y) {
        auto* p = &src[(v * kPairs + y) * 4];
        p[0] = static_cast<std::uint8_t>(u);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>(v);
        p[3] = static_cast<std::uint8_t>(255 - y);
      }
    driver::YuvToBgr24(fast.data(), 0, kPairs * 6, src.data(), 0, kPairs * 4, kPairs, kRows);
    driver::scalar::YuvToBgr24(reference.data(), 0, kPairs * 6, src.data(), 0, kPairs * 4, kPairs,
                               kRows);
    ASSERT_EQ(fast, reference) << "U " << u;
  }
}

// The table loops over every index: each (U, V) pair of top bits with every Y.
TEST(PixelLoopsTest, FastTableLoopsMatchScalarOverAllIndices) {
  constexpr int kPairs = 128, kRows = 1024;  // a pair per Y pair, a row per U, V
  Bytes src(kPairs * 4 * kRows);
  for (int row = 0; row < kRows; ++row)
    for (int pair = 0; pair < kPairs; ++pair) {
      auto* p = &src[(row * kPairs + pair) * 4];
      p[0] = static_cast<std::uint8_t>((row >> 5) << 3 | (pair & 7));
      p[1] = static_cast<std::uint8_t>(2 * pair);
      p[2] = static_cast<std::uint8_t>((row & 31) << 3 | (pair >> 4));
      p[3] = static_cast<std::uint8_t>(2 * pair + 1);
    }
  for (const auto& loop : Loops()) {
    if (!loop.name.starts_with("YuvIndex")) continue;
    SCOPED_TRACE(loop.name);
    const int rowLength = 2 * kPairs * loop.destBytesPerPixel;
    Bytes fast(rowLength * kRows), reference(fast.size());
    loop.call(true, fast.data(), 0, rowLength, src.data(), 0, kPairs * 4, 2 * kPairs, kRows);
    loop.call(false, reference.data(), 0, rowLength, src.data(), 0, kPairs * 4, 2 * kPairs, kRows);
    EXPECT_EQ(fast, reference);
  }
}

// Dense random pictures of many widths (odd ones, block tails), bottom-up and
// top-down, with padded source rows and the clamp ends in the first lines:
// every byte of the destination, written or not, as the scalar form leaves it.
TEST(PixelLoopsTest, FastFormsMatchScalarOnRandomPictures) {
  const int widths[] = {1, 2, 3, 5, 7, 8, 15, 16, 17, 31, 33, 63, 65, 320, 767, 768};
  constexpr int kRows = 9;
  unsigned seed = 100;
  for (const auto& loop : Loops()) {
    for (int width : widths) {
      for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(loop.name + " width " + std::to_string(width) + (bottomUp ? " up" : " down"));
        const int srcStep = 2 * width + 6;
        Bytes src = RandomBytes(std::size_t(srcStep) * kRows + 3, ++seed);
        for (int i = 0; i < srcStep; ++i) {
          src[3 + i] = (i & 2) ? 0 : 255;        // U, V at one end, Y at the other
          src[3 + srcStep + i] = (i & 2) ? 255 : 0;
        }
        const int rowLength = width * loop.destBytesPerPixel;
        const Bytes before = RandomBytes(std::size_t(rowLength) * kRows + 8, ++seed);
        Bytes fast = before, reference = before;
        const std::ptrdiff_t first = bottomUp ? 4 + std::ptrdiff_t(kRows - 1) * rowLength : 4;
        const std::ptrdiff_t step = bottomUp ? -rowLength : rowLength;
        loop.call(true, fast.data(), first, step, src.data(), 3, srcStep, width, kRows);
        loop.call(false, reference.data(), first, step, src.data(), 3, srcStep, width, kRows);
        ASSERT_EQ(fast, reference);
      }
    }
  }
}

}  // namespace
