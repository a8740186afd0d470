#pragma once
// The stream file of zolcap: raw video in an AVI or Matroska container
// written with libavformat (by the file's extension), or a YUV4MPEG2 stream
// (".y4m", or "-" for standard output). Each frame carries its capture time
// as a timestamp in frame intervals, so a dropped frame leaves a gap in time
// (a YUV4MPEG2 stream, which has no timestamps, repeats the frame before
// the gap instead).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/Y4mWriter.h"
#include "hosts/zolcap/Pictures.h"

struct AVFormatContext;
struct AVStream;

namespace zolcap {

class VideoOutput {
 public:
  VideoOutput() = default;
  ~VideoOutput();
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  // The container the path asks for: "avi", "matroska", "y4m", or empty for
  // an extension zolcap does not write.
  static std::string ContainerFor(const std::string& path);

  // Opens the file for frames of `format`, width x height, one frame every
  // intervalMicroseconds. False with a one-line reason.
  bool Open(const std::string& path, Format format, int width, int height,
            std::uint32_t intervalMicroseconds, std::string& error);
  // One frame as the library delivered it; `index` is its place on the
  // frame timeline (capture time / interval, from 0), increasing.
  bool Write(const std::uint8_t* frame, std::int64_t index, std::string& error);
  // Finalises the file (trailer, index); safe to call twice.
  bool Close(std::string& error);

  int Frames() const { return frames_; }

 private:
  std::string path_;
  Format format_ = Format::Uyvy;
  int width_ = 0;
  int height_ = 0;
  int frames_ = 0;
  std::int64_t lastIndex_ = -1;
  std::vector<std::uint8_t> picture_;
  zolhost::Y4mWriter y4m_;
  bool isY4m_ = false;
  AVFormatContext* context_ = nullptr;
  AVStream* stream_ = nullptr;
  bool headerWritten_ = false;
  bool bottomUp_ = false;  // frames go in as the library delivers them
};

}  // namespace zolcap
