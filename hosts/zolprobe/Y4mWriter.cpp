/*
 * Splits one picture of packed UYVY rows into separate Y, U and V planes and writes them after a
 * YUV4MPEG2 stream header and a single FRAME marker, as one 4:2:2 frame. The planes are built in
 * memory before the file is opened, so a picture too short for its size fails without creating a
 * file. Any failure comes back as a message in the caller's string.
 */
#include "hosts/zolprobe/Y4mWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

bool WriteY4m422(const std::string& path, const Y4mPicture& picture, std::string& error) {
  const int width = picture.Width;
  // Odd widths round up: a width of 5 gives 3 chroma pairs and 12 bytes per row, and the last
  // pair's second luma sample is dropped.
  const int chromaWidth = (width + 1) / 2;
  const std::size_t lineBytes = static_cast<std::size_t>(chromaWidth) * 4;
  if (picture.Rows == nullptr || width <= 0 || picture.Lines <= 0 ||
      picture.Rows->size() < lineBytes * static_cast<std::size_t>(picture.Lines)) {
    error = "no picture to write";
    return false;
  }
  std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * picture.Lines);
  std::vector<std::uint8_t> u(static_cast<std::size_t>(chromaWidth) * picture.Lines);
  std::vector<std::uint8_t> v(u.size());
  for (int line = 0; line < picture.Lines; ++line) {
    const std::uint8_t* row = picture.Rows->data() + line * lineBytes;
    std::uint8_t* yRow = y.data() + static_cast<std::size_t>(line) * width;
    for (int pair = 0; pair < chromaWidth; ++pair) {
      const std::uint8_t* q = row + pair * 4;  // U Y0 V Y1
      u[static_cast<std::size_t>(line) * chromaWidth + pair] = q[0];
      v[static_cast<std::size_t>(line) * chromaWidth + pair] = q[2];
      yRow[2 * pair] = q[1];
      // Only an odd width reaches this test false, on its final pair.
      if (2 * pair + 1 < width) yRow[2 * pair + 1] = q[3];
    }
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::fprintf(file.get(), "YUV4MPEG2 W%d H%d F%d:%d I%c A1:1 C422\nFRAME\n", width, picture.Lines,
               picture.RateNumerator, picture.RateDenominator, picture.Interlace);
  bool written = std::fwrite(y.data(), 1, y.size(), file.get()) == y.size() &&
                 std::fwrite(u.data(), 1, u.size(), file.get()) == u.size() &&
                 std::fwrite(v.data(), 1, v.size(), file.get()) == v.size();
  // Buffered data that fwrite accepted can still fail here, so the flush result also decides
  // success.
  if (std::fflush(file.get()) != 0) written = false;
  if (!written) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
