/*
 * Writes YUV4MPEG2 streams. Y4mWriter::Open writes the stream header and records the frame size
 * from Y4mFrameBytes. WriteFrame appends "FRAME\n" and exactly that many bytes, and Close flushes,
 * closing only files the writer opened itself. The writer counts the bytes written, so a failed
 * frame can be cut back to the end of the last whole frame. UyvyToPlanar422 reorders packed UYVY
 * lines into Y, U and V planes, and WriteY4m422 uses both to save a single picture as a one-frame
 * stream.
 */
#include "hosts/common/Y4mWriter.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zolhost {

std::size_t Y4mFrameBytes(const Y4mFormat& format) {
  // A zero or negative size gives 0 bytes, which Open then refuses.
  const std::size_t w = format.Width > 0 ? std::size_t(format.Width) : 0;
  const std::size_t h = format.Height > 0 ? std::size_t(format.Height) : 0;
  if (format.Colour == "mono") return w * h;
  // Chroma is half width rounded up, at full height: 720x576 gives 414720 + 2*360*576 = 829440.
  if (format.Colour == "422") return w * h + 2 * ((w + 1) / 2) * h;
  // Chroma is halved both ways, rounded up: 5x3 gives 15 + 2*3*2 = 27.
  if (format.Colour == "420jpeg") return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
  // Any other colour space gives 0, so Open fails.
  return 0;
}

Y4mWriter::~Y4mWriter() {
  std::string ignored;
  Close(ignored);
}

bool Y4mWriter::Open(const std::string& path, const Y4mFormat& format, std::string& error) {
  // Closes any earlier stream first; a later failure replaces that close's error message.
  Close(error);
  frameBytes_ = Y4mFrameBytes(format);
  if (frameBytes_ == 0) {
    error = "no picture size or colour space for the YUV4MPEG2 stream";
    return false;
  }
  path_ = path == "-" ? std::string("standard output") : path;
  if (path == "-") {
    // Standard output is borrowed, so Close flushes it but never closes it.
    file_ = stdout;
    ownsFile_ = false;
  } else {
    file_ = std::fopen(path.c_str(), "wb");
    ownsFile_ = true;
    if (file_ == nullptr) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
  }
  frames_ = 0;
  const int written =
      std::fprintf(file_, "YUV4MPEG2 W%d H%d F%d:%d I%c A%d:%d C%s\n", format.Width, format.Height,
                   format.RateNumerator, format.RateDenominator, format.Interlace,
                   format.AspectNumerator, format.AspectDenominator, format.Colour.c_str());
  // The header counts toward bytes_, so a later truncation lands just after it.
  bytes_ = written > 0 ? std::uint64_t(written) : 0;
  if (written < 0) {
    error = path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool Y4mWriter::WriteFrame(const std::uint8_t* frame, std::size_t bytes, std::string& error) {
  if (file_ == nullptr) {
    error = "the YUV4MPEG2 stream is not open";
    return false;
  }
  if (bytes != frameBytes_) {
    error = "a frame of " + std::to_string(bytes) + " bytes where the stream holds " +
            std::to_string(frameBytes_);
    return false;
  }
  // errno here comes from the failed stdio call.
  if (std::fputs("FRAME\n", file_) < 0 || std::fwrite(frame, 1, bytes, file_) != bytes) {
    error = path_ + ": " + std::strerror(errno);
    if (ownsFile_) {
      // What reached the file of this frame is no frame: cut it off.
      __fpurge(file_);  // the torn frame's bytes still in the buffer go too
      std::clearerr(file_);
      // Truncates to bytes_, the end of the last whole frame, and seeks there so the next frame
      // follows it; this is done only for files the writer opened, not for standard output.
      if (ftruncate(fileno(file_), off_t(bytes_)) == 0) std::fseek(file_, long(bytes_), SEEK_SET);
    }
    return false;
  }
  // The 6 is the length of "FRAME\n".
  bytes_ += 6 + bytes;
  ++frames_;
  return true;
}

int Y4mWriter::Descriptor() const { return file_ != nullptr ? fileno(file_) : -1; }

bool Y4mWriter::Close(std::string& error) {
  if (file_ == nullptr) return true;
  bool ok = std::fflush(file_) == 0;
  if (!ok) error = path_ + ": " + std::strerror(errno);
  // A close error is reported only when the flush succeeded, so the first error is kept.
  if (ownsFile_ && std::fclose(file_) != 0 && ok) {
    ok = false;
    error = path_ + ": " + std::strerror(errno);
  }
  // Cleared even on failure, so the destructor never closes the file a second time.
  file_ = nullptr;
  return ok;
}

void UyvyToPlanar422(const std::uint8_t* uyvy, std::size_t stride, int width, int lines,
                     std::vector<std::uint8_t>& planar) {
  // With an odd width the last pair's second luma byte is dropped, at the test further down.
  const std::size_t chromaWidth = (std::size_t(width) + 1) / 2;
  const std::size_t ySize = std::size_t(width) * lines, cSize = chromaWidth * lines;
  planar.resize(ySize + 2 * cSize);
  std::uint8_t* y = planar.data();
  std::uint8_t* u = y + ySize;
  std::uint8_t* v = u + cSize;
  for (int line = 0; line < lines; ++line) {
    // `stride` is the byte distance between the starts of successive lines.
    const std::uint8_t* row = uyvy + line * stride;
    std::uint8_t* yRow = y + std::size_t(line) * width;
    for (std::size_t pair = 0; pair < chromaWidth; ++pair) {
      const std::uint8_t* q = row + pair * 4;  // U Y0 V Y1
      u[line * chromaWidth + pair] = q[0];
      v[line * chromaWidth + pair] = q[2];
      yRow[2 * pair] = q[1];
      if (2 * pair + 1 < std::size_t(width)) yRow[2 * pair + 1] = q[3];
    }
  }
}

bool WriteY4m422(const std::string& path, const Y4mPicture& picture, std::string& error) {
  const int width = picture.Width;
  // Packed UYVY uses four bytes per pixel pair: width 5 gives 3 pairs, or 12 bytes per line.
  const std::size_t lineBytes = (std::size_t(width) + 1) / 2 * 4;
  if (picture.Rows == nullptr || width <= 0 || picture.Lines <= 0 ||
      picture.Rows->size() < lineBytes * static_cast<std::size_t>(picture.Lines)) {
    error = "no picture to write";
    return false;
  }
  std::vector<std::uint8_t> planar;
  UyvyToPlanar422(picture.Rows->data(), lineBytes, width, picture.Lines, planar);
  Y4mWriter writer;
  Y4mFormat format;
  format.Width = width;
  format.Height = picture.Lines;
  format.RateNumerator = picture.RateNumerator;
  format.RateDenominator = picture.RateDenominator;
  format.Interlace = picture.Interlace;
  format.AspectNumerator = picture.AspectNumerator;
  format.AspectDenominator = picture.AspectDenominator;
  // Short-circuits: a failed Open writes nothing, and when WriteFrame fails the writer's
  // destructor still closes the file.
  return writer.Open(path, format, error) && writer.WriteFrame(planar.data(), planar.size(), error) &&
         writer.Close(error);
}

}  // namespace zolhost
