// Every input format through the whole pipeline: a YUV4MPEG2 source of two
// flat colours (top half one, bottom half the other) digitised by the
// simulated board, copied by the overlay output, converted by the library
// into the driver's memory, and compared byte for byte with the formats'
// formulas. The two colours prove the row order; the canary around and
// inside the destination proves what must stay untouched (the last pixel
// of an odd width, everything after the picture).

#include <cstring>
#include <fstream>
#include <vector>

#include "tests/driver_support/support/OutsideDriver.h"
#include "tests/support/Y4mFile.h"

namespace outside {
namespace {

constexpr std::uint8_t CANARY = 0xA7;
constexpr std::size_t SLACK = 64;

struct Yuv {
  std::uint8_t Y, U, V;
};
// Chosen so the 24-bit arithmetic floors negative offsets and clamps at
// both ends.
constexpr Yuv TOP{16, 64, 192};
constexpr Yuv BOTTOM{235, 200, 90};

std::uint32_t YuvIndexOf(Yuv c) {
  return (std::uint32_t{c.Y} >> 3) << 10 | (std::uint32_t(c.U ^ 0x80) >> 3) << 5 |
         (std::uint32_t(c.V ^ 0x80) >> 3);
}

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// Blue, green, red of one pixel.
void Bgr(Yuv c, std::uint8_t* out) {
  const int u = static_cast<std::int8_t>(c.U ^ 0x80);
  const int v = static_cast<std::int8_t>(c.V ^ 0x80);
  out[0] = Clamp(c.Y + ((57 * u) >> 5));
  out[1] = Clamp(c.Y + ((-11 * u - 23 * v) >> 5));
  out[2] = Clamp(c.Y + ((45 * v) >> 5));
}

// The driver's tables: recognisable, and different for every index.
std::uint8_t IndexByte(std::uint32_t index) { return static_cast<std::uint8_t>(index * 7 + (index >> 8)); }
std::uint16_t IndexWord(std::uint32_t index) { return static_cast<std::uint16_t>(index ^ 0xA5A5); }
std::uint8_t LumaByte(std::uint8_t y) { return static_cast<std::uint8_t>(255 - y); }

struct Case {
  std::uint32_t Format;
  std::uint32_t Mode;  // translation mode, for format 0
  int Width;
  int Height;
};

std::size_t DestinationBytes(const Case& c) {
  const std::size_t w = c.Width, h = c.Height;
  switch (c.Format) {
    case 0: case 3: return w * h;
    case 2: return 3 * w * h;
    case 5: return w * h + w * h / 16 + (w / 4) * (h / 4);
    default: return 2 * w * h;
  }
}

// The destination as the formulas say it must be.
std::vector<std::uint8_t> Expected(const Case& c) {
  std::vector<std::uint8_t> out(DestinationBytes(c) + SLACK, CANARY);
  const int w = c.Width, h = c.Height;
  auto colour = [&](int line) { return line < h / 2 ? TOP : BOTTOM; };
  if (c.Format == 5) {
    for (int line = 0; line < h; ++line) std::memset(&out[line * w], colour(line).Y, w);
    const std::size_t v = std::size_t(w) * h, u = v + std::size_t(w) * h / 16;
    for (int j = 0; j < h / 4; ++j) {
      for (int k = 0; k < w / 4; ++k) {
        out[v + j * (w / 4) + k] = colour(4 * j).V;
        out[u + j * (w / 4) + k] = colour(4 * j).U;
      }
    }
    return out;
  }
  const int bytesPerPixel = c.Format == 2 ? 3 : (c.Format == 0 || c.Format == 3) ? 1 : 2;
  const bool pairsOnly = c.Format == 2 || c.Format == 1 || c.Format >= 6 ||
                         (c.Format == 0 && c.Mode == 0);
  if (c.Format == 0 && c.Mode > 2) return out;
  for (int line = 0; line < h; ++line) {
    const Yuv p = colour(line);
    std::uint8_t* row = &out[std::size_t(h - 1 - line) * w * bytesPerPixel];
    const int pixels = pairsOnly ? w / 2 * 2 : w;
    for (int x = 0; x < pixels; ++x) {
      std::uint8_t* at = row + x * bytesPerPixel;
      switch (c.Format) {
        case 0:
          *at = c.Mode == 0 ? IndexByte(YuvIndexOf(p)) : c.Mode == 1 ? LumaByte(p.Y) : p.Y;
          break;
        case 1: {
          const std::uint16_t word = IndexWord(YuvIndexOf(p));
          at[0] = static_cast<std::uint8_t>(word);
          at[1] = static_cast<std::uint8_t>(word >> 8);
          break;
        }
        case 2: Bgr(p, at); break;
        case 3: *at = x % 2 == 0 ? p.U : p.V; break;
        default:
          at[0] = x % 2 == 0 ? p.U : p.V;
          at[1] = p.Y;
          break;
      }
    }
  }
  return out;
}

class FormatPipelineTest : public OutsideDriverTest {
 protected:
  void SetUp() override {
    OutsideDriverTest::SetUp();
    const std::string source = Directory.File("halves.y4m");
    zoltest::Y4mLayout layout{640, 480, "444", "p", "30000:1001"};
    ASSERT_TRUE(zoltest::WriteFileBytes(
        source, zoltest::Y4mStream(layout, 1, [](int, int plane, int, int y) {
          const Yuv c = y < 240 ? TOP : BOTTOM;
          return plane == 0 ? c.Y : plane == 1 ? c.U : c.V;
        })));
    WriteSettings("[Source]\nKind=y4m\nFile=" + source + "\n");
    InitOrFail();
    ASSERT_EQ(Lib->SetVideoStandard(1), 1u);  // NTSC: 640 x 480
    for (std::uint32_t i = 0; i < ZOLVRTHW_YUV_INDEX_ENTRIES; ++i) {
      Table8.Data()[i] = IndexByte(i);
      const std::uint16_t word = IndexWord(i);
      std::memcpy(Table16.Data() + 2 * i, &word, 2);
    }
    for (std::uint32_t y = 0; y < ZOLVRTHW_LUMA_ENTRIES; ++y) Luma.Data()[y] = LumaByte(y);
  }

  // Sets the format and checks every case of it; the first grab waits for
  // a new copy, the others convert the same one again.
  void Check(const std::vector<Case>& cases) {
    ASSERT_EQ(Lib->SetInputFormat(cases[0].Width, cases[0].Height, cases[0].Format), 0u);
    std::uint32_t wait = 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "format " << c.Format << " mode " << c.Mode << " "
                                        << c.Width << "x" << c.Height);
      const std::uint32_t table8 = c.Mode == 1 ? Luma.Address() : Table8.Address();
      ASSERT_EQ(Lib->SetTranslationTables(table8, Table16.Address(), c.Mode), 0u);
      const std::vector<std::uint8_t> expected = Expected(c);
      FlatBlock dest(expected.size());
      dest.Fill(CANARY);
      ASSERT_EQ(Lib->GrabFrame(dest.Address(), wait), ZOLVRTHW_GRAB_DONE);
      wait = 0;
      std::size_t first = 0;
      while (first < expected.size() && dest.Data()[first] == expected[first]) ++first;
      EXPECT_EQ(first, expected.size())
          << "first difference at byte " << first << ": " << int(dest.Data()[first]) << " for "
          << int(expected[first]);
    }
  }

  FlatBlock Table8{ZOLVRTHW_YUV_INDEX_ENTRIES};
  FlatBlock Table16{2 * ZOLVRTHW_YUV_INDEX_ENTRIES};
  FlatBlock Luma{ZOLVRTHW_LUMA_ENTRIES};
};

TEST_F(FormatPipelineTest, EveryFormatAtAnEvenWidth) {
  Check({{0, 0, 64, 48}, {0, 1, 64, 48}, {0, 2, 64, 48}, {0, 3, 64, 48}});
  Check({{1, 0, 64, 48}});
  Check({{2, 0, 64, 48}});
  Check({{3, 0, 64, 48}});
  Check({{5, 0, 64, 48}});
  Check({{6, 0, 64, 48}});
}

TEST_F(FormatPipelineTest, OddWidthsLeaveTheLastPixelOfEveryRowUntouched) {
  Check({{0, 0, 5, 8}, {0, 2, 5, 8}});
  Check({{1, 0, 5, 8}});
  Check({{2, 0, 5, 8}});
  Check({{3, 0, 5, 8}});
  Check({{8, 0, 5, 8}});
}

TEST_F(FormatPipelineTest, SmallPlanarAndUyvyPictures) {
  Check({{5, 0, 8, 8}});
  // The smallest picture a format accepts: two lines of two pairs.
  Check({{7, 0, 4, 2}});
  Check({{2, 0, 4, 2}});
}

}  // namespace
}  // namespace outside
