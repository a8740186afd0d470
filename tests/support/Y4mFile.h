#pragma once
// Writes small YUV4MPEG2 streams for tests: planar frames built from a
// function of (plane, x, y), where plane 0 is Y, 1 is Cb, 2 is Cr and x, y
// are in that plane's own samples.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace zoltest {

struct Y4mLayout {
  int Width = 0;
  int Height = 0;
  std::string Colour = "420jpeg";  // the C parameter; "" leaves it out
  std::string Interlace = "p";     // the I parameter
  std::string Rate = "25:1";       // the F parameter
};

using Y4mSample = std::function<std::uint8_t(int frame, int plane, int x, int y)>;

inline void Y4mPlaneSize(const Y4mLayout& layout, int plane, int& width, int& height) {
  width = layout.Width;
  height = layout.Height;
  if (plane == 0 || layout.Colour == "444") return;
  if (layout.Colour == "mono") {
    width = height = 0;
    return;
  }
  width = (layout.Width + 1) / 2;
  if (layout.Colour != "422") height = (layout.Height + 1) / 2;
}

inline std::string Y4mHeader(const Y4mLayout& layout) {
  std::string header = "YUV4MPEG2 W" + std::to_string(layout.Width) + " H" +
                       std::to_string(layout.Height) + " F" + layout.Rate + " I" +
                       layout.Interlace + " A1:1";
  if (!layout.Colour.empty()) header += " C" + layout.Colour;
  return header + "\n";
}

inline std::string Y4mFrame(const Y4mLayout& layout, int frame, const Y4mSample& sample) {
  std::string bytes = "FRAME\n";
  for (int plane = 0; plane < 3; ++plane) {
    int width = 0, height = 0;
    Y4mPlaneSize(layout, plane, width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bytes.push_back(static_cast<char>(sample(frame, plane, x, y)));
  }
  return bytes;
}

inline std::string Y4mStream(const Y4mLayout& layout, int frames, const Y4mSample& sample) {
  std::string bytes = Y4mHeader(layout);
  for (int frame = 0; frame < frames; ++frame) bytes += Y4mFrame(layout, frame, sample);
  return bytes;
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace zoltest
