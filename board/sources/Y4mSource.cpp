/*
 * Plays a YUV4MPEG2 stream from a file, a FIFO or standard input as a VideoSource, scaled to the
 * standard's fixed size. Open reads and checks the header and the first frame before anything
 * runs. A regular file is then read on the engine's thread as the TV frame count calls for it and
 * starts over at its end, while a pipe is read ahead by a reader thread into a short queue that
 * Advance drains. RenderField first advances to the stream frame due for the TV frame, then
 * samples its planes by nearest neighbour into UYVY; the mutex guards the queue, the stop flag and
 * the frame count shared with the reader.
 */
#include "board/sources/Y4mSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "board/sources/NoSignalSource.h"
#include "platform/base/StopRequest.h"
#include "platform/base/Threads.h"

namespace board {
namespace {

constexpr std::size_t HEADER_LIMIT = 4096;     // longest header or frame line accepted
constexpr int SIZE_LIMIT = 8192;               // widest and tallest frame accepted
constexpr std::size_t QUEUE_LIMIT = 4;         // frames a pipe reader keeps ahead
constexpr int CATCH_UP_LIMIT = 8;              // frames a file skips for one TV frame

// Accepts only 1 to 12 decimal digits, so the value stays below 10^12 and no sign, space or zero
// gets through.
bool ParsePositive(const std::string& text, long long& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value > 0;
}

}  // namespace

std::unique_ptr<Y4mSource> Y4mSource::Open(const std::string& path, std::string& error) {
  std::unique_ptr<Y4mSource> source(new Y4mSource);
  source->path_ = path;
  // Each failure returns through here, and destroying the half-built source closes whatever
  // descriptors it has opened so far.
  auto fail = [&](const std::string& what) {
    error = "video source \"" + path + "\": " + what;
    return nullptr;
  };
  if (path.empty()) return fail("no file named ([Source] File)");
  if (path == "-") {
    if (::fcntl(0, F_GETFD) < 0) return fail("standard input is closed");
    source->fd_ = 0;
  } else {
    // Not waiting in open: a FIFO without a writer is waited for in poll,
    // where a stop request ends the wait.
    source->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (source->fd_ < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
    source->ownsFd_ = true;
  }
  struct stat status {};
  if (::fstat(source->fd_, &status) != 0) return fail(std::string("cannot be examined: ") + std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return fail("is a directory");
  // Only a regular file can be sought back to its first frame; anything else is read as a stream
  // that ends once.
  source->seekable_ = S_ISREG(status.st_mode);
  if (!source->seekable_) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return fail("cannot create the reader's wake-up pipe");
    // With standard input closed the pipe would get descriptor 0, the very
    // one a "-" source reads.
    source->wakeRead_ = platform::AboveStandardStreams(pipeEnds[0]);
    source->wakeWrite_ = platform::AboveStandardStreams(pipeEnds[1]);
    if (source->wakeRead_ < 0 || source->wakeWrite_ < 0) return fail("cannot create the reader's wake-up pipe");
  }

  std::string header;
  bool atEnd = false;
  if (!source->ReadLine(header, atEnd)) {
    if (!source->ReadProblem().empty()) return fail(source->ReadProblem());
    if (atEnd && header.empty()) return fail("is empty");
    return fail(atEnd ? "ends inside its header line" : "has a header line that is too long");
  }
  if (!source->ParseHeader(header, error)) return fail(error);
  // The offset just past the header line is where ReadFrame starts a file over.
  if (source->seekable_) source->dataStart_ = ::lseek(source->fd_, 0, SEEK_CUR);

  // Reading the first frame here reports a broken stream at open rather than mid-run, and gives
  // current_ a picture before any reader thread exists.
  if (!source->ReadFrame(source->current_)) {
    if (source->readFailed_) return fail(source->frameError_);
    if (!source->ReadProblem().empty()) return fail(source->ReadProblem());
    return fail("ends before its first frame is complete");
  }
  if (!source->seekable_) source->reader_ = std::thread([s = source.get()] { s->ReaderMain(); });
  return source;
}

std::shared_ptr<VideoSource> Y4mSource::OpenOrNoSignal(const std::string& path) {
  std::string error;
  std::shared_ptr<VideoSource> source = Open(path, error);
  if (source) return source;
  // A source that cannot be opened does not stop the run: the message goes to standard error and
  // the board shows the no-signal picture instead.
  std::fprintf(stderr, "zolsim: %s; showing the no-signal picture\n", error.c_str());
  return std::make_shared<NoSignalSource>();
}

Y4mSource::~Y4mSource() {
  StopReader();
  if (ownsFd_) ::close(fd_);
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void Y4mSource::StopReader() {
  {
    // Sets stop_ under the lock so the reader's wait predicate sees it, wakes that wait, then
    // writes to the wake-up pipe so a reader blocked in poll returns; only then can the join
    // finish.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (wakeWrite_ >= 0) {
    const char byte = 1;
    // The byte is never read back, so the pipe stays readable and every later poll in ReadExactly
    // also returns at once.
    [[maybe_unused]] ssize_t written = ::write(wakeWrite_, &byte, 1);
  }
  if (reader_.joinable()) reader_.join();
}

// Each word's first letter is its tag; unknown tags are skipped, and a later word with the same
// tag overrides an earlier one.
bool Y4mSource::ParseHeader(const std::string& header, std::string& error) {
  std::istringstream words(header);
  std::string word;
  words >> word;
  if (word != "YUV4MPEG2") {
    error = "is not a YUV4MPEG2 stream (it must begin with \"YUV4MPEG2 \")";
    return false;
  }
  long long width = 0, height = 0;
  std::string colourSpace = "420jpeg";
  while (words >> word) {
    const char tag = word[0];
    const std::string value = word.substr(1);
    if (tag == 'W' && !ParsePositive(value, width)) {
      error = "has an invalid frame width \"" + word + "\"";
      return false;
    }
    if (tag == 'H' && !ParsePositive(value, height)) {
      error = "has an invalid frame height \"" + word + "\"";
      return false;
    }
    if (tag == 'F') {
      const auto colon = value.find(':');
      long long numerator = 0, denominator = 0;
      if (colon == std::string::npos || !ParsePositive(value.substr(0, colon), numerator) ||
          !ParsePositive(value.substr(colon + 1), denominator)) {
        error = "has an invalid frame rate \"" + word + "\" (expected F<n>:<d>, both above 0)";
        return false;
      }
      rateNumerator_ = static_cast<std::uint64_t>(numerator);
      rateDenominator_ = static_cast<std::uint64_t>(denominator);
    }
    if (tag == 'I') {
      if (value == "p") {
        interlaced_ = false;
      } else if (value == "t" || value == "b" || value == "m") {
        interlaced_ = true;
      } else if (value != "?") {
        error = "has an unknown interlacing \"" + word + "\" (expected Ip, It, Ib or Im)";
        return false;
      }
    }
    if (tag == 'C') colourSpace = value;
  }
  if (width == 0 || height == 0) {
    error = std::string("has no frame ") + (width == 0 ? "width (W)" : "height (H)") + " in its header";
    return false;
  }
  if (width > SIZE_LIMIT || height > SIZE_LIMIT) {
    error = "has a frame size of " + std::to_string(width) + "x" + std::to_string(height) +
            ", larger than " + std::to_string(SIZE_LIMIT) + "x" + std::to_string(SIZE_LIMIT);
    return false;
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  if (colourSpace == "420" || colourSpace == "420jpeg" || colourSpace == "420paldv" ||
      colourSpace == "420mpeg2") {
    chroma_ = Chroma::C420;
    // Chroma sizes round up, so an odd width of 641 keeps a chroma column for its last pixel: 321.
    chromaWidth_ = (width_ + 1) / 2;
    chromaHeight_ = (height_ + 1) / 2;
  } else if (colourSpace == "422") {
    chroma_ = Chroma::C422;
    chromaWidth_ = (width_ + 1) / 2;
    chromaHeight_ = height_;
  } else if (colourSpace == "444") {
    chroma_ = Chroma::C444;
    chromaWidth_ = width_;
    chromaHeight_ = height_;
  } else if (colourSpace == "mono") {
    chroma_ = Chroma::Mono;
  } else {
    error = "has the unsupported colour space \"C" + colourSpace +
            "\" (8-bit 4:2:0, 4:2:2, 4:4:4 and mono are supported)";
    return false;
  }
  // Planes follow each other as luma, Cb, Cr: 640 x 480 at 4:2:0 makes 307200 + 2 x 320 x 240 =
  // 460800 bytes.
  frameBytes_ = static_cast<std::size_t>(width_) * height_ +
                2 * static_cast<std::size_t>(chromaWidth_) * chromaHeight_;
  return true;
}

// Loops until all bytes have arrived; false with atEnd set means the stream ended, readErrno_ or
// interrupted_ mark a failure, and a stop through the wake-up pipe sets neither.
bool Y4mSource::ReadExactly(std::uint8_t* data, std::size_t bytes, bool& atEnd) {
  atEnd = false;
  std::size_t done = 0;
  while (done < bytes) {
    if (!seekable_) {
      // Waits for data, for this object's stop (the wake-up pipe) or for
      // the process's stop request (a signal, a time limit).
      pollfd waits[3] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0},
                         {platform::StopRequestDescriptor(), POLLIN, 0}};
      // Checked before every poll, so a stop request that woke the previous poll ends the read
      // here.
      if (platform::StopRequested()) {
        interrupted_ = true;
        return false;
      }
      if (::poll(waits, 3, -1) < 0) {
        if (errno == EINTR) continue;
        readErrno_ = errno;
        return false;
      }
      if (waits[1].revents) return false;  // asked to stop
      if (waits[2].revents) continue;      // StopRequested tells on the next turn
    }
    const ssize_t got = ::read(fd_, data + done, bytes - done);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      readErrno_ = errno;
      return false;
    }
    // A zero-byte read is the end of the stream; bytes already read into data stay there but the
    // call still fails.
    if (got == 0) {
      atEnd = true;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Empty unless a read was ended by the process's stop request or failed with an error.
std::string Y4mSource::ReadProblem() const {
  if (interrupted_) return "was still waiting for data when the run was stopped";
  if (readErrno_ != 0) return std::string("cannot be read: ") + std::strerror(readErrno_);
  return {};
}

// Reads one byte at a time so nothing past the newline is consumed; the newline is dropped, and a
// line longer than HEADER_LIMIT characters fails with atEnd false, which Open reports as too long.
bool Y4mSource::ReadLine(std::string& line, bool& atEnd) {
  line.clear();
  for (;;) {
    std::uint8_t c = 0;
    if (!ReadExactly(&c, 1, atEnd)) return false;
    if (c == '\n') return true;
    if (line.size() >= HEADER_LIMIT) return false;
    line.push_back(static_cast<char>(c));
  }
}

// Returns a whole frame or false; readFailed_ marks a malformed frame line, as opposed to the end
// of the stream or a read error.
bool Y4mSource::ReadFrame(Frame& frame) {
  std::string line;
  bool atEnd = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool complete = ReadLine(line, atEnd);
    if (complete) {
      // Accepts "FRAME" alone or followed by a space and parameters, which are ignored; "FRAMEX"
      // fails.
      if (line.rfind("FRAME", 0) != 0 || (line.size() > 5 && line[5] != ' ')) {
        if (!readFailed_) {
          frameError_ = "frame " + std::to_string(FramesRead() + 1) +
                        " does not begin with \"FRAME\"";
          // Later frames are read while the board runs; say it once.
          if (FramesRead() > 0)
            std::fprintf(stderr, "zolsim: video source \"%s\": %s\n", path_.c_str(),
                         frameError_.c_str());
        }
        readFailed_ = true;
        return false;
      }
      frame.Planes.resize(frameBytes_);
      complete = ReadExactly(frame.Planes.data(), frameBytes_, atEnd);
      if (complete) {
        std::lock_guard lock(mutex_);
        // Indices keep counting when a file starts over, so they only rise and Advance can compare
        // them; the count is locked because the reader thread updates it.
        frame.Index = ++framesRead_;
        return true;
      }
    }
    // The end of the stream, or a last frame cut short: a file starts over
    // (once per call, so a file without a whole frame cannot spin), a pipe
    // has ended.
    if (!atEnd || !seekable_ || FramesRead() == 0) return false;
    // The second attempt reads from the first frame again.
    if (::lseek(fd_, dataStart_, SEEK_SET) != dataStart_) return false;
  }
  return false;
}

std::uint64_t Y4mSource::FramesRead() const {
  std::lock_guard lock(mutex_);
  return framesRead_;
}

// Keeps at most QUEUE_LIMIT frames ahead: waits for room, reads a frame outside the lock so the
// engine can take frames meanwhile, and stops for good at the end, on an error or on stop.
void Y4mSource::ReaderMain() {
  platform::SetCurrentThreadName("brd-y4mreader");
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || queue_.size() < QUEUE_LIMIT; });
      if (stop_) return;
    }
    Frame frame;
    if (!ReadFrame(frame)) {
      // Only read errors are printed here; a malformed frame line prints in ReadFrame, and an end
      // or a stop stays silent.
      if (!interrupted_ && readErrno_ != 0)
        std::fprintf(stderr, "zolsim: video source \"%s\": %s\n", path_.c_str(), ReadProblem().c_str());
      std::lock_guard lock(mutex_);
      ended_ = true;
      return;
    }
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(frame));
  }
}

// The size follows the standard only; the stream's own size is scaled to it in RenderField.
FrameSize Y4mSource::Size(int linesPerField) const {
  return linesPerField == 288 ? FrameSize{768, 576} : FrameSize{640, 480};
}

// Picks the stream frame due for tvFrame, counting from a baseline that is set on the first call
// and again whenever the TV frame number goes backwards.
void Y4mSource::Advance(std::uint32_t tvFrame, int linesPerField) {
  if (!haveRate_ || tvFrame < lastTvFrame_) {
    haveRate_ = true;
    firstTvFrame_ = tvFrame;
    firstIndex_ = current_.Index;
  }
  lastTvFrame_ = tvFrame;
  const std::uint64_t elapsed = tvFrame - firstTvFrame_;
  // Stream frames per TV frame = stream rate / TV rate.
  const std::uint64_t tvNumerator = linesPerField == 288 ? 25 : 30000;
  const std::uint64_t tvDenominator = linesPerField == 288 ? 1 : 1001;
  // With rateNumerator_ 0, one stream frame passes per TV frame.
  std::uint64_t wanted = firstIndex_ + elapsed;
  if (rateNumerator_ != 0) {
    // With F25:1 on a 240-line standard, 30 TV frames on gives 30 x 25 x 1001 / 30000 = 25 frames;
    // the numerator stays below 2^82, so the 128-bit product cannot overflow.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(elapsed) * rateNumerator_ *
                                     tvDenominator / (static_cast<unsigned __int128>(rateDenominator_) * tvNumerator);
    wanted = firstIndex_ + static_cast<std::uint64_t>(scaled);
  }
  // A stream slower than TV repeats its current frame until the next one is due.
  if (current_.Index >= wanted) return;

  if (seekable_) {
    Frame next;
    // A file is read on the engine's thread, at most CATCH_UP_LIMIT frames per call, swapping
    // buffers so each read reuses the previous one; a failed read leaves the frame already shown.
    for (int read = 0; read < CATCH_UP_LIMIT && current_.Index < wanted; ++read) {
      if (!ReadFrame(next)) return;
      std::swap(current_.Planes, next.Planes);
      current_.Index = next.Index;
    }
  } else {
    std::lock_guard lock(mutex_);
    // Takes every queued frame already due, so the newest of them wins; the notify tells the
    // reader there is room again.
    while (!queue_.empty() && queue_.front().Index <= wanted) {
      current_ = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
  }
  // Far behind (a long pause, a slow producer): count on from here instead
  // of racing through the backlog.
  if (current_.Index < wanted) {
    firstTvFrame_ = tvFrame;
    firstIndex_ = current_.Index;
  }
}

void Y4mSource::RenderField(const FieldRequest& request, std::uint8_t* out, std::size_t stride) {
  Advance(request.Frame, request.LinesPerField);
  const FrameSize size = Size(request.LinesPerField);
  const int fieldLines = size.Height / 2;
  const int parity = request.Parity & 1;
  // Caches each output pixel's source column for this width: 640 columns from a 1920-wide stream
  // take every third, pixel 1 reading column 3.
  if (columnsFor_ != size.Width) {
    columns_.resize(static_cast<std::size_t>(size.Width));
    for (int x = 0; x < size.Width; ++x)
      columns_[x] = static_cast<int>(static_cast<long long>(x) * width_ / size.Width);
    columnsFor_ = size.Width;
  }
  const std::uint8_t* luma = current_.Planes.data();
  const std::uint8_t* blue = luma + static_cast<std::size_t>(width_) * height_;
  const std::uint8_t* red = blue + static_cast<std::size_t>(chromaWidth_) * chromaHeight_;
  const int chromaShift = chroma_ == Chroma::C444 ? 0 : 1;

  for (int k = 0; k < fieldLines; ++k) {
    int line;
    if (interlaced_) {
      // Field p of the stream has the lines of its parity; scale within it.
      const int sourceFieldLines = std::max(1, (height_ + 1 - parity) / 2);
      line = 2 * static_cast<int>(static_cast<long long>(k) * sourceFieldLines / fieldLines) + parity;
    } else {
      line = static_cast<int>(static_cast<long long>(2 * k + parity) * height_ / size.Height);
    }
    line = std::min(line, height_ - 1);
    int chromaLine = line;
    if (chroma_ == Chroma::C420) {
      // Interlaced 4:2:0 keeps separate chroma rows per field.
      chromaLine = interlaced_ ? 2 * ((line >> 1) >> 1) + (line & 1) : line >> 1;
      chromaLine = std::min(chromaLine, chromaHeight_ - 1);
    }
    const std::uint8_t* lumaRow = luma + static_cast<std::size_t>(line) * width_;
    const std::uint8_t* blueRow = blue + static_cast<std::size_t>(chromaLine) * chromaWidth_;
    const std::uint8_t* redRow = red + static_cast<std::size_t>(chromaLine) * chromaWidth_;
    std::uint8_t* pixel = out + static_cast<std::size_t>(k) * stride;
    for (int x = 0; x < size.Width; x += 2, pixel += 4) {
      const int left = columns_[x];
      if (chroma_ == Chroma::Mono) {
        pixel[0] = 128;
        pixel[2] = 128;
      } else {
        // Each pixel pair takes its chroma from the left pixel's column, halved for 4:2:0 and
        // 4:2:2; the two lumas are sampled separately.
        pixel[0] = blueRow[left >> chromaShift];
        pixel[2] = redRow[left >> chromaShift];
      }
      pixel[1] = lumaRow[left];
      pixel[3] = lumaRow[columns_[x + 1]];
    }
  }
}

}  // namespace board
