#pragma once
// Video from a YUV4MPEG2 stream: a file, or standard input ("-"), so any
// video can be pushed through the whole pipeline (for example
// `ffmpeg -i clip.mkv -f yuv4mpegpipe - | zolprobe ...`).
//
// Accepted: 8-bit planar 4:2:0 (every siting), 4:2:2, 4:4:4 and mono, any
// frame size, progressive or interlaced. Each frame is scaled, nearest
// sample, to the standard's picture (640 x 480 for 240-line standards,
// 768 x 576 for 288-line ones); interlaced frames are scaled field by field
// so the two fields never mix. Frames advance at the stream's frame rate
// measured against the standard's (29.97 or 25 frames per second): frames
// are repeated or dropped as the rates demand. A file loops at its end; a
// pipe that ends keeps showing its last frame.
//
// Threads: RenderField and Size are called by the capture engine's thread.
// A file is read on that thread (a frame is one read); a pipe is read by a
// reader thread of this object so a slow producer never holds up a field.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/sources/VideoSource.h"

namespace board {

class Y4mSource final : public VideoSource {
 public:
  enum class Chroma { C420, C422, C444, Mono };

  // Opens the stream and reads its header and first frame. On failure
  // answers null and sets error to one line naming the file and what is
  // wrong with it.
  static std::unique_ptr<Y4mSource> Open(const std::string& path, std::string& error);
  // The source "zolsim.ini" asks for: the stream, or, when it cannot be
  // used, the no-signal picture after printing the reason on standard error.
  static std::shared_ptr<VideoSource> OpenOrNoSignal(const std::string& path);

  ~Y4mSource() override;
  Y4mSource(const Y4mSource&) = delete;
  Y4mSource& operator=(const Y4mSource&) = delete;

  FrameSize Size(int linesPerField) const override;
  void RenderField(const FieldRequest& request, std::uint8_t* out, std::size_t stride) override;

  // The stream's own facts.
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Interlaced() const { return interlaced_; }
  Chroma ChromaFormat() const { return chroma_; }
  // Frames read since opening, loops included (the first frame counts 1).
  std::uint64_t FramesRead() const;

 private:
  struct Frame {
    std::uint64_t Index = 0;  // counts frames read, loops included
    std::vector<std::uint8_t> Planes;
  };

  Y4mSource() = default;
  bool ParseHeader(const std::string& header, std::string& error);
  // Reads the next frame into frame; at the end of a file starts over.
  // False at the end of a pipe or on a malformed frame (reported once).
  bool ReadFrame(Frame& frame);
  bool ReadExactly(std::uint8_t* data, std::size_t bytes, bool& atEnd);
  bool ReadLine(std::string& line, bool& atEnd);
  // Why the last read failed, when not for the stream's content (a read
  // error, a stop request); empty otherwise.
  std::string ReadProblem() const;
  void ReaderMain();
  void Advance(std::uint32_t tvFrame, int linesPerField);
  void StopReader();

  std::string path_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool seekable_ = false;
  long long dataStart_ = 0;  // file offset of the first "FRAME"

  int width_ = 0, height_ = 0;
  int chromaWidth_ = 0, chromaHeight_ = 0;
  Chroma chroma_ = Chroma::C420;
  bool interlaced_ = false;
  std::uint64_t rateNumerator_ = 0, rateDenominator_ = 0;  // 0: one per TV frame
  std::size_t frameBytes_ = 0;
  bool readFailed_ = false;  // a malformed frame was met (reported once)
  std::string frameError_;
  int readErrno_ = 0;         // the last read's error, 0 for none
  bool interrupted_ = false;  // a stop request ended a wait for data

  // Engine thread only.
  Frame current_;
  bool haveRate_ = false;
  std::uint32_t firstTvFrame_ = 0;    // TV frame at which current_ began the count
  std::uint64_t firstIndex_ = 0;      // current_.Index then
  std::uint32_t lastTvFrame_ = 0;
  std::vector<int> columns_;          // source column per output pixel
  int columnsFor_ = 0;                // output width the table is for

  // Shared with the reader thread (pipes only), guarded by mutex_.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> queue_;
  bool stop_ = false;
  bool ended_ = false;
  std::uint64_t framesRead_ = 0;
  std::thread reader_;
  int wakeRead_ = -1, wakeWrite_ = -1;  // self-pipe that ends the reader's wait
};

}  // namespace board
