// The pixel loops: the scalar forms against the arithmetic and geometry they
// stand for, and the faster forms of every instruction-set level the
// processor runs byte for byte against the scalar ones. The tables (and the
// source of the exhaustive table test) lie flush against an inaccessible
// page, so a form that reads past either end of them crashes the test.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver_support/PixelLoops.h"
#include "driver_support/PixelLoopsSimd.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using driver::simd::Level;

// One loop in both forms, called on a picture `width` pixels wide (the
// wrapper turns it into the loop's own count), with its table if it has one.
using LoopCall = std::function<void(bool fast, std::uint8_t* dest, std::ptrdiff_t destOffset,
                                    std::ptrdiff_t destStep, const std::uint8_t* src,
                                    std::ptrdiff_t srcOffset, std::ptrdiff_t srcStep, int width,
                                    int rows, const std::uint8_t* table)>;

struct Loop {
  std::string name;
  int destBytesPerPixel;   // bytes one destination row holds per pixel of width
  std::size_t tableBytes;  // 0: the loop reads no table
  LoopCall call;
};

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A copy of some bytes flush against an inaccessible page: after its last
// byte, or before its first.
enum class Flush { End, Start };
class GuardedBytes {
 public:
  GuardedBytes(const Bytes& bytes, Flush flush) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes.size() + page - 1) / page;
    size_ = (pages + 2) * page;
    void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<std::uint8_t*>(mapped);
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + (pages + 1) * page, page, PROT_NONE);
    data_ = flush == Flush::Start ? base_ + page : base_ + (pages + 1) * page - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBytes() { munmap(base_, size_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  const std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  std::uint8_t* data_ = nullptr;
};

// The translation table of `size` bytes (random, the same for every
// placement), placed flush against a guard page.
const std::uint8_t* Table(std::size_t size, Flush flush = Flush::End) {
  static std::map<std::pair<std::size_t, Flush>, std::unique_ptr<GuardedBytes>> tables;
  auto& table = tables[{size, flush}];
  if (!table) table = std::make_unique<GuardedBytes>(RandomBytes(size, unsigned(size)), flush);
  return table->data();
}
const std::uint8_t* LumaTable() { return Table(driver::kLumaTableEntries); }
const std::uint8_t* ByteTable() { return Table(driver::kYuvIndexTableEntries); }
const std::uint8_t* WordTable() { return Table(2 * driver::kYuvIndexTableEntries); }

std::vector<Loop> Loops() {
  using namespace driver;
  return {
      {"PickBytesY", 1, 0,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto*) {
         (fast ? PickBytes : scalar::PickBytes)(d, dOff, dStep, s, sOff, sStep, w, h, 1, nullptr);
       }},
      {"PickBytesFirst", 1, 0,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto*) {
         (fast ? PickBytes : scalar::PickBytes)(d, dOff, dStep, s, sOff, sStep, w, h, 0, nullptr);
       }},
      {"PickBytesLumaTable", 1, kLumaTableEntries,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto* table) {
         (fast ? PickBytes : scalar::PickBytes)(d, dOff, dStep, s, sOff, sStep, w, h, 1, table);
       }},
      {"PickBytesFirstTable", 1, kLumaTableEntries,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto* table) {
         (fast ? PickBytes : scalar::PickBytes)(d, dOff, dStep, s, sOff, sStep, w, h, 0, table);
       }},
      {"SampleBytes", 1, 0,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto*) {
         (fast ? SampleBytes : scalar::SampleBytes)(d, dOff, dStep, s, sOff + 2, sStep, w / 4, h, 8);
       }},
      {"CopyRows", 2, 0,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto*) { (fast ? CopyRows : scalar::CopyRows)(d, dOff, dStep, s, sOff, sStep, w / 2, h); }},
      {"YuvToBgr24", 3, 0,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto*) {
         (fast ? YuvToBgr24 : scalar::YuvToBgr24)(d, dOff, dStep, s, sOff, sStep, w / 2, h);
       }},
      {"YuvIndexToByte", 1, kYuvIndexTableEntries,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto* table) {
         (fast ? YuvIndexToByte : scalar::YuvIndexToByte)(d, dOff, dStep, s, sOff, sStep, w / 2, h,
                                                          table);
       }},
      {"YuvIndexToWord", 2, 2 * kYuvIndexTableEntries,
       [](bool fast, auto* d, auto dOff, auto dStep, auto* s, auto sOff, auto sStep, int w, int h,
          auto* table) {
         (fast ? YuvIndexToWord : scalar::YuvIndexToWord)(d, dOff, dStep, s, sOff, sStep, w / 2, h,
                                                          table);
       }},
  };
}

// The fast forms at one instruction-set level; levels the processor lacks
// are skipped.
class PixelLoopsLevelTest : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (GetParam() > driver::simd::ProcessorLevel())
      GTEST_SKIP() << "the processor does not run this level";
    driver::simd::LimitLevelForTests(GetParam());
    ASSERT_EQ(driver::simd::ActiveLevel(), GetParam());
  }
  void TearDown() override { driver::simd::LimitLevelForTests(Level::Avx512); }
};

std::string LevelName(const ::testing::TestParamInfo<Level>& info) {
  const char* names[] = {"Sse2", "Avx2", "Avx512"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Levels, PixelLoopsLevelTest,
                         ::testing::Values(Level::Sse2, Level::Avx2, Level::Avx512), LevelName);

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
    const std::uint8_t* table = loop.tableBytes != 0 ? Table(loop.tableBytes) : nullptr;
    loop.call(false, all.data(), (kRows - 1) * rowLength, -rowLength, src.data(), 0, kSrcStep,
              kWidth, kRows, table);
    for (int line = 0; line < kRows; ++line) {
      // Each source line alone, converted into a row of its own.
      Bytes one(rowLength, 0xEE);
      loop.call(false, one.data(), 0, 0, src.data() + line * kSrcStep, 0, 0, kWidth, 1, table);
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
  driver::scalar::PickBytes(out, 0, 0, pair, 0, 0, 2, 1, 1, LumaTable());
  EXPECT_EQ(out[0], LumaTable()[20]);
  EXPECT_EQ(out[1], LumaTable()[40]);
  driver::scalar::SampleBytes(out, 0, 0, pair, 0, 0, 2, 1, 2);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 30);
  driver::scalar::YuvIndexToByte(out, 0, 0, pair, 0, 0, 1, 1, ByteTable());
  EXPECT_EQ(out[0], ByteTable()[driver::YuvIndex(20, 10, 30)]);
  EXPECT_EQ(out[1], ByteTable()[driver::YuvIndex(40, 10, 30)]);
  driver::scalar::YuvIndexToWord(out, 0, 0, pair, 0, 0, 1, 1, WordTable());
  const auto* first = &WordTable()[2 * driver::YuvIndex(20, 10, 30)];
  const auto* second = &WordTable()[2 * driver::YuvIndex(40, 10, 30)];
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{first[0], first[1], second[0], second[1]}));
}

// The 24-bit conversion over every U, V and Y: 256 rows (one per V) of 256
// pairs (Y0 counting up, Y1 down) for each U.
TEST_P(PixelLoopsLevelTest, FastYuvToBgr24MatchesScalarOverAllValues) {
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

// The table loops over every index (each (U, V) pair of top bits with every
// Y, so every entry up to the tables' last), with the tables flush against a
// guard page at their end and, in a second copy, at their start; the source
// ends at a guard page too. A read outside a table or the picture faults.
TEST_P(PixelLoopsLevelTest, FastTableLoopsMatchScalarOverAllIndices) {
  constexpr int kPairs = 128, kRows = 1024;  // a pair per Y pair, a row per U, V
  Bytes picture(kPairs * 4 * kRows);
  for (int row = 0; row < kRows; ++row)
    for (int pair = 0; pair < kPairs; ++pair) {
      auto* p = &picture[(row * kPairs + pair) * 4];
      p[0] = static_cast<std::uint8_t>((row >> 5) << 3 | (pair & 7));
      p[1] = static_cast<std::uint8_t>(2 * pair);
      p[2] = static_cast<std::uint8_t>((row & 31) << 3 | (pair >> 4));
      p[3] = static_cast<std::uint8_t>(2 * pair + 1);
    }
  const GuardedBytes src(picture, Flush::End);
  for (const auto& loop : Loops()) {
    if (loop.tableBytes == 0) continue;
    for (Flush flush : {Flush::End, Flush::Start}) {
      SCOPED_TRACE(loop.name + (flush == Flush::End ? " table at a page end" : " at a page start"));
      const std::uint8_t* table = Table(loop.tableBytes, flush);
      const int rowLength = 2 * kPairs * loop.destBytesPerPixel;
      Bytes fast(rowLength * kRows), reference(fast.size());
      loop.call(true, fast.data(), 0, rowLength, src.data(), 0, kPairs * 4, 2 * kPairs, kRows,
                table);
      loop.call(false, reference.data(), 0, rowLength, src.data(), 0, kPairs * 4, 2 * kPairs,
                kRows, table);
      EXPECT_EQ(fast, reference);
    }
  }
}

// Dense random pictures of many widths (odd ones, tails of every block
// size), bottom-up and top-down, with padded source rows and the clamp ends
// in the first lines, the source against a guard page: every byte of the
// destination, written or not, as the scalar form leaves it.
TEST_P(PixelLoopsLevelTest, FastFormsMatchScalarOnRandomPictures) {
  const int widths[] = {1,  2,  3,  5,   7,   8,   15,  16,  17,  31,  33,
                        63, 64, 65, 68, 127, 129, 130, 320, 767, 768};
  constexpr int kRows = 9;
  unsigned seed = 100;
  for (const auto& loop : Loops()) {
    const std::uint8_t* table = loop.tableBytes != 0 ? Table(loop.tableBytes) : nullptr;
    for (int width : widths) {
      for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(loop.name + " width " + std::to_string(width) + (bottomUp ? " up" : " down"));
        const int srcStep = 2 * width + 6;
        Bytes picture = RandomBytes(3 + std::size_t(srcStep) * (kRows - 1) + 2 * width, ++seed);
        for (int i = 0; i < srcStep; ++i) {
          picture[3 + i] = (i & 2) ? 0 : 255;        // U, V at one end, Y at the other
          picture[3 + srcStep + i] = (i & 2) ? 255 : 0;
        }
        // The last row ends at a guard page; bottom-up runs start three
        // bytes after one instead.
        const GuardedBytes src(picture, bottomUp ? Flush::Start : Flush::End);
        const int rowLength = width * loop.destBytesPerPixel;
        const Bytes before = RandomBytes(std::size_t(rowLength) * kRows + 8, ++seed);
        Bytes fast = before, reference = before;
        const std::ptrdiff_t first = bottomUp ? 4 + std::ptrdiff_t(kRows - 1) * rowLength : 4;
        const std::ptrdiff_t step = bottomUp ? -rowLength : rowLength;
        loop.call(true, fast.data(), first, step, src.data(), 3, srcStep, width, kRows, table);
        loop.call(false, reference.data(), first, step, src.data(), 3, srcStep, width, kRows, table);
        ASSERT_EQ(fast, reference);
      }
    }
  }
}

// The planar picture made in bands of four lines is the three-pass one, for
// widths and heights that are and are not multiples of four, with the
// bytes after the U plane left alone.
TEST_P(PixelLoopsLevelTest, FastPlanarPictureMatchesScalar) {
  unsigned seed = 200;
  for (int width : {1, 4, 6, 8, 63, 70, 129, 320, 768}) {
    for (int lines : {1, 3, 4, 7, 8, 13, 576}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(lines));
      const std::ptrdiff_t srcStep = 2 * width + 2;
      const Bytes src = RandomBytes(srcStep * lines, ++seed);
      const std::size_t w = width, h = lines;
      const Bytes before = RandomBytes(w * h + w * h / 16 + (w / 4) * (h / 4) + 8, ++seed);
      Bytes fast = before, reference = before;
      driver::Yvu9Planes(fast.data(), src.data(), srcStep, width, lines);
      driver::scalar::Yvu9Planes(reference.data(), src.data(), srcStep, width, lines);
      ASSERT_EQ(fast, reference);
    }
  }
}

}  // namespace
