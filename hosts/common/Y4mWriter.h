#pragma once
// YUV4MPEG2 output for the host tools: a stream of planar frames to a file
// or to standard output ("-"), which common video tools read (ffplay -,
// ffmpeg -i). Frames are written as given; the writer only frames them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zolhost {

struct Y4mFormat {
  int Width = 0;
  int Height = 0;
  int RateNumerator = 25;
  int RateDenominator = 1;
  char Interlace = 'p';          // 'p' progressive, 't' top field first
  std::string Colour = "422";    // "422", "420jpeg" or "mono": the planes a frame holds
  int AspectNumerator = 1;       // pixel aspect ratio, so players show the picture's shape
  int AspectDenominator = 1;
};

// The bytes of one frame of the format: the Y plane, then Cb and Cr (none
// for "mono"), each plane without padding; 0 for an unknown colour space.
std::size_t Y4mFrameBytes(const Y4mFormat& format);

class Y4mWriter {
 public:
  Y4mWriter() = default;
  ~Y4mWriter();
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  // Creates (truncates) the file, or takes standard output for "-", and
  // writes the stream header. False with "PATH: reason" in error.
  bool Open(const std::string& path, const Y4mFormat& format, std::string& error);
  // One frame of exactly Y4mFrameBytes(format) bytes. False with a reason
  // when the writer is not open, the size is wrong or the write fails (also
  // when the reader of standard output went away). A file whose write
  // failed part-way is cut back to its last whole frame.
  bool WriteFrame(const std::uint8_t* frame, std::size_t bytes, std::string& error);
  // The stream's bytes so far: the header and the whole frames.
  std::uint64_t Bytes() const { return bytes_; }
  // The file's descriptor, -1 when not open.
  int Descriptor() const;
  // Flushes and closes (standard output is flushed, not closed). False when
  // buffered data could not be written. Safe to call twice.
  bool Close(std::string& error);

  int Frames() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  std::string path_;
  std::size_t frameBytes_ = 0;
  int frames_ = 0;
  std::uint64_t bytes_ = 0;
};

// UYVY lines (bytes U, Y0, V, Y1 per pixel pair, `stride` bytes apart) to
// the planar 4:2:2 frame of a "422" stream: Y plane, then U, then V, the
// chroma planes (width + 1) / 2 samples wide. A lossless reordering.
void UyvyToPlanar422(const std::uint8_t* uyvy, std::size_t stride, int width, int lines,
                     std::vector<std::uint8_t>& planar);

// One UYVY picture as a one-frame "422" file.
struct Y4mPicture {
  int Width = 0;
  int Lines = 0;
  int RateNumerator = 25;
  int RateDenominator = 1;
  char Interlace = 'p';
  int AspectNumerator = 1;
  int AspectDenominator = 1;
  // Lines rows of ((Width + 1) / 2) * 4 bytes of UYVY.
  const std::vector<std::uint8_t>* Rows = nullptr;
};

// False with a message in error when there is no picture or the file
// cannot be written.
bool WriteY4m422(const std::string& path, const Y4mPicture& picture, std::string& error);

}  // namespace zolhost
