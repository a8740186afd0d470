#pragma once
// Writes one UYVY picture as a one-frame YUV4MPEG2 file in planar 4:2:2
// ("C422": the Y plane, then U, then V), a lossless reordering of UYVY that
// common video tools read.

#include <cstdint>
#include <string>
#include <vector>

struct Y4mPicture {
  int Width = 0;
  int Lines = 0;
  int RateNumerator = 25;
  int RateDenominator = 1;
  char Interlace = 'p';  // 'p' progressive, 't' top field first
  // Lines rows of ((Width + 1) / 2) * 4 bytes of UYVY.
  const std::vector<std::uint8_t>* Rows = nullptr;
};

// False with a message in error when the file cannot be written.
bool WriteY4m422(const std::string& path, const Y4mPicture& picture, std::string& error);
