#pragma once
// The translation tables a capture driver builds for the library's table
// formats, and the palette that goes with the 8-bit one. Each table has an
// entry per 15-bit YuvIndex (the top five bits of Y, of U - 128 and of
// V - 128); the entry is the colour of that index's cell (Y at the middle,
// chroma at the edge nearest zero, so greys stay grey), converted with the
// library's own 24-bit arithmetic.

#include <array>
#include <cstdint>

namespace zolhost {

struct Rgb {
  int R, G, B;
};

// The colour of a YuvIndex cell, 0-255 per channel.
Rgb YuvIndexColour(std::uint32_t index);

// 32768 bytes: the 3-3-2 palette index (RRRGGGBB) nearest each cell's
// colour, judged by brightness and by tint apart, tint weighing more, so a
// grey takes a neutral entry (black stays black) rather than a tinted one
// that happens to be closer channel by channel.
void BuildIndex332Table(std::uint8_t* table);
// 65536 bytes: RGB565 per cell, low byte first.
void BuildRgb565Table(std::uint8_t* table);

// The 3-3-2 palette (index RRRGGGBB, each level spread over 0-255), and a
// grey ramp; entries 0x00RRGGBB.
std::array<std::uint32_t, 256> Palette332();
std::array<std::uint32_t, 256> GreyPalette();

}  // namespace zolhost
