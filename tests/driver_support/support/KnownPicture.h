#pragma once
// A known picture for grabs of any size: a still YUV4MPEG2 source of four
// flat quadrants, each its own colour, that the simulated board digitises
// and scales to whatever the capture size is. A UYVY frame (bottom-up, as
// the library writes it) of any size can then be checked pixel pair by
// pixel pair: a zero frame, a frame of another size, a frame from the
// wrong memory or a frame that stops part way all differ from it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace outside {

struct Yuv {
  std::uint8_t Y, U, V;
};

// The source's colours: top left, top right, bottom left, bottom right.
extern const Yuv QUADRANTS[4];

// Writes the picture as a 640 x 480 still into the file and answers the
// zolsim.ini lines that make it the board's source.
std::string WriteKnownPicture(const std::string& file);

// Compares a UYVY frame of width x height (bottom-up rows of 2 x width
// bytes) with the picture. Pixel pairs within two pixels or lines of a
// quadrant border are not looked at (the scaler may round either way
// there). Answers "" when it matches, else where and how it first differs.
std::string CompareWithKnownPicture(const std::uint8_t* frame, int width, int height);

}  // namespace outside
