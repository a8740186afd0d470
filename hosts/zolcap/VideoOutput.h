#pragma once
// The stream file of zolcap: video in an AVI, Matroska, MP4, QuickTime or
// NUT container written with libavformat (by the file's extension), raw or
// encoded with libavcodec (FFV1, H.264, Motion JPEG), or a YUV4MPEG2 stream
// (".y4m", or "-" for standard output). Each frame carries its place on the
// frame timeline as its timestamp, so a dropped frame leaves a gap in time
// (a YUV4MPEG2 stream, which has no timestamps, repeats the frame before
// the gap instead). Every output says its pixel aspect ratio, so players
// show the picture 4:3.
//
// The file never ends in a torn frame: before each frame the output checks
// that the frame and the container's closing data still fit (free space on
// the file system, the process's file size limit); when they would not, it
// refuses the frame with Full() set, and Close() finishes a file that ends
// at the last whole frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/Y4mWriter.h"
#include "hosts/zolcap/Pictures.h"

struct AVFormatContext;
struct AVStream;
struct AVCodecContext;
struct AVFrame;
struct SwsContext;
struct AVPacket;

namespace zolcap {

enum class Codec { Raw, Ffv1, H264, Mjpeg };

struct StreamSettings {
  Format Layout = Format::Uyvy;  // the library's frames
  int Width = 0;
  int Height = 0;
  int RateNumerator = 25;  // frames per second, as a fraction
  int RateDenominator = 1;
  int AspectNumerator = 1;  // pixel aspect ratio
  int AspectDenominator = 1;
  Codec Encoder = Codec::Raw;
  bool Chroma422 = false;  // H.264 and Motion JPEG: 4:2:2 instead of 4:2:0
};

class VideoOutput {
 public:
  VideoOutput() = default;
  ~VideoOutput();
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  // The container the path asks for: "avi", "matroska", "mp4", "mov",
  // "nut", "y4m", or empty for an extension zolcap does not write.
  static std::string ContainerFor(const std::string& path);
  // Whether the container holds the codec; false with a reason.
  static bool Holds(const std::string& container, Codec codec, Format layout, std::string& error);

  // Opens the file. False with a one-line reason.
  bool Open(const std::string& path, const StreamSettings& settings, std::string& error);
  // One frame as the library delivered it; `index` is its place on the
  // frame timeline (from 0), increasing. False with a reason when it
  // cannot be written; Full() tells a frame that would not fit.
  bool Write(const std::uint8_t* frame, std::int64_t index, std::string& error);
  // Finalises the file (encoder's last frames, trailer, index); safe to
  // call twice.
  bool Close(std::string& error);

  int Frames() const { return frames_; }
  bool Full() const { return full_; }

 private:
  bool OpenContainer(const std::string& container, std::string& error);
  bool OpenEncoder(std::string& error);
  bool Encode(AVFrame* frame, std::string& error);
  bool WritePacket(AVPacket* packet, std::string& error);
  // Whether `bytes` more (and the container's closing data) fit.
  bool Fits(std::size_t bytes);

  std::string path_;
  StreamSettings settings_;
  int frames_ = 0;
  std::int64_t lastIndex_ = -1;
  bool full_ = false;
  std::vector<std::uint8_t> picture_;
  zolhost::Y4mWriter y4m_;
  bool isY4m_ = false;
  AVFormatContext* context_ = nullptr;
  AVStream* stream_ = nullptr;
  bool headerWritten_ = false;
  std::uint64_t headerBytes_ = 0;   // the container's header
  std::uint64_t payloadBytes_ = 0;  // the packets handed to the muxer, with their framing
  bool bottomUp_ = false;  // raw frames go in as the library delivers them
  AVCodecContext* encoder_ = nullptr;
  AVFrame* encoded_ = nullptr;  // the frame the encoder takes
  SwsContext* scaler_ = nullptr;
  int sourcePixelFormat_ = -1;
};

}  // namespace zolcap
