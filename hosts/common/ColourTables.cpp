/*
 * Builds colour lookup tables indexed by a 15-bit YUV cell index. YuvIndexColour turns an index
 * into an RGB colour with fixed-point arithmetic, and the two builders walk every index and fill a
 * caller-supplied byte table. One builder stores the nearest 3-3-2 palette entry and the other a
 * little-endian RGB565 word. The nearest-entry search splits each colour into brightness and tint
 * with SplitColour and scores candidates with Distance, scanning all 256 palette entries for each
 * of the 32768 indices.
 */
#include "hosts/common/ColourTables.h"

#include <algorithm>
#include <climits>

namespace zolhost {

namespace {

// 2^15 entries, five bits each of Y, U and V.
constexpr std::uint32_t YUV_INDEX_ENTRIES = 32768;

// Brightness and tint of a colour, in units that keep integer arithmetic
// exact: 3 x the mean, and each channel's distance from it times 3.
struct Split {
  int Sum;
  int TintR, TintG, TintB;
};

Split SplitColour(int r, int g, int b) {
  const int sum = r + g + b;
  // Example: pure red (255, 0, 0) gives Sum 255 and tints 510, -255, -255; the three tints always
  // add up to zero.
  return {sum, 3 * r - sum, 3 * g - sum, 3 * b - sum};
}

// Tint counts four times as much as brightness: the eye forgives a grey a
// little too dark far more readily than a grey turned olive or blue.
constexpr long long TINT_WEIGHT = 4;

long long Distance(const Split& a, const Split& b) {
  const long long dSum = a.Sum - b.Sum;
  const long long dR = a.TintR - b.TintR, dG = a.TintG - b.TintG, dB = a.TintB - b.TintB;
  // Because the tint differences sum to zero, 3*dSum^2 plus the tint squares is exactly 9 times
  // the plain squared RGB distance; TINT_WEIGHT then scales only the tint part.
  return 3 * dSum * dSum + TINT_WEIGHT * (dR * dR + dG * dG + dB * dB);
}

}  // namespace

Rgb YuvIndexColour(std::uint32_t index) {
  // Bits 10-14 give Y's cell, placed at its middle: cell 31 gives 31*8+4 = 252.
  const int y = int(index >> 10 & 31) * 8 + 4;
  const auto chroma = [](std::uint32_t bits) {
    // Reads the five bits as two's complement, so 16-31 become -16 to -1.
    const int signed5 = bits >= 16 ? int(bits) - 32 : int(bits);
    // Positive cells take their low edge and negative ones their high edge, the edge nearest zero
    // in both cases: bits 1 give 8, bits 31 give -8+7 = -1.
    return signed5 >= 0 ? signed5 * 8 : signed5 * 8 + 7;
  };
  const int u = chroma(index >> 5 & 31), v = chroma(index & 31);
  const auto clamp = [](int value) { return std::clamp(value, 0, 255); };
  // The shift by 5 divides by 32, so V feeds red at 45/32, U and V lower green at 11/32 and 23/32,
  // and U feeds blue at 57/32; clamping keeps each channel within 0-255.
  return {clamp(y + ((45 * v) >> 5)), clamp(y + ((-11 * u - 23 * v) >> 5)),
          clamp(y + ((57 * u) >> 5))};
}

std::array<std::uint32_t, 256> Palette332() {
  std::array<std::uint32_t, 256> palette{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Red takes the top three bits, green the middle three and blue the low two; each level is
    // stretched over 0-255, so red level 3 gives 3*255/7 = 109.
    const std::uint32_t r = (i >> 5) * 255 / 7, g = (i >> 2 & 7) * 255 / 7, b = (i & 3) * 255 / 3;
    palette[i] = r << 16 | g << 8 | b;
  }
  return palette;
}

std::array<std::uint32_t, 256> GreyPalette() {
  std::array<std::uint32_t, 256> palette{};
  for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i << 16 | i << 8 | i;
  return palette;
}

void BuildIndex332Table(std::uint8_t* table) {
  const auto palette = Palette332();
  std::array<Split, 256> entries{};
  // The palette is split once here rather than once per index inside the 32768-entry loop.
  for (int i = 0; i < 256; ++i)
    entries[i] = SplitColour(int(palette[i] >> 16), int(palette[i] >> 8 & 255), int(palette[i] & 255));
  for (std::uint32_t index = 0; index < YUV_INDEX_ENTRIES; ++index) {
    const Rgb c = YuvIndexColour(index);
    const Split wanted = SplitColour(c.R, c.G, c.B);
    long long best = LLONG_MAX;
    int chosen = 0;
    for (int i = 0; i < 256; ++i) {
      const long long d = Distance(wanted, entries[i]);
      // The strict comparison keeps the lowest palette index on ties.
      if (d < best) {
        best = d;
        chosen = i;
      }
    }
    table[index] = std::uint8_t(chosen);
  }
}

void BuildRgb565Table(std::uint8_t* table) {
  for (std::uint32_t index = 0; index < YUV_INDEX_ENTRIES; ++index) {
    const Rgb c = YuvIndexColour(index);
    // Keeps the top 5, 6 and 5 bits of R, G and B; white gives 0xFFFF.
    const std::uint32_t word = std::uint32_t((c.R >> 3) << 11 | (c.G >> 2) << 5 | (c.B >> 3));
    // Stores the low byte first, two bytes per index.
    table[2 * index] = std::uint8_t(word);
    table[2 * index + 1] = std::uint8_t(word >> 8);
  }
}

}  // namespace zolhost
