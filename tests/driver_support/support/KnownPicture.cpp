#include "tests/driver_support/support/KnownPicture.h"

#include <sstream>

#include "tests/support/Y4mFile.h"

namespace outside {

const Yuv QUADRANTS[4] = {{60, 90, 200}, {200, 60, 120}, {120, 220, 40}, {235, 170, 100}};

namespace {

constexpr int SOURCE_WIDTH = 640;
constexpr int SOURCE_HEIGHT = 480;
// An NTSC field holds every other source line: 240 of them.
constexpr int FIELD_LINES = SOURCE_HEIGHT / 2;

const Yuv& At(int x, int y) {
  return QUADRANTS[(y < SOURCE_HEIGHT / 2 ? 0 : 2) + (x < SOURCE_WIDTH / 2 ? 0 : 1)];
}

// The field line that the grab keeps as picture line k of height lines:
// the accumulator, started at height / 2, reaches the field's line count.
int KeptFieldLine(int k, int height) {
  const int need = (k + 1) * FIELD_LINES - height / 2;
  return (need + height - 1) / height - 1;
}

}  // namespace

std::string WriteKnownPicture(const std::string& file) {
  const zoltest::Y4mLayout layout{SOURCE_WIDTH, SOURCE_HEIGHT, "444", "p", "30000:1001"};
  const bool written = zoltest::WriteFileBytes(
      file, zoltest::Y4mStream(layout, 1, [](int, int plane, int x, int y) {
        const Yuv& c = At(x, y);
        return plane == 0 ? c.Y : plane == 1 ? c.U : c.V;
      }));
  return written ? "[Source]\nKind=y4m\nFile=" + file + "\n" : std::string();
}

std::string CompareWithKnownPicture(const std::uint8_t* frame, int width, int height) {
  const std::size_t rowBytes = 2 * static_cast<std::size_t>(width);
  for (int k = 0; k < height; ++k) {
    // Line k of the parity-0 field is source line 2k; the rows are bottom-up.
    const int sourceLine = 2 * KeptFieldLine(k, height);
    const std::uint8_t* row = frame + static_cast<std::size_t>(height - 1 - k) * rowBytes;
    for (int x = 0; x + 1 < width; x += 2) {
      // The scaler takes pixel x from source pixel x * 640 / width, and a
      // pair's colour from its first pixel.
      const Yuv& first = At(x * SOURCE_WIDTH / width, sourceLine);
      const Yuv& second = At((x + 1) * SOURCE_WIDTH / width, sourceLine);
      const std::uint8_t* pair = row + 2 * x;
      if (pair[0] == first.U && pair[1] == first.Y && pair[2] == first.V &&
          pair[3] == second.Y)
        continue;
      std::ostringstream where;
      where << width << "x" << height << ": line " << k << " pixel " << x << " is U " << int(pair[0])
            << " Y " << int(pair[1]) << " V " << int(pair[2]) << " Y " << int(pair[3])
            << ", the picture has U " << int(first.U) << " Y " << int(first.Y) << " V "
            << int(first.V) << " Y " << int(second.Y);
      return where.str();
    }
  }
  return std::string();
}

}  // namespace outside
