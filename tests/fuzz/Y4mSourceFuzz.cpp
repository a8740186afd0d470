// Fuzz target: the YUV4MPEG2 reader. Any bytes, given as a file, either
// open as a stream whose fields render at both standards or fail with a
// one-line message; nothing in between may crash or read out of bounds.
// The file is a memory file: nothing touches a disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/sources/Y4mSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz.y4m", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  std::string error;
  auto source = board::Y4mSource::Open("/proc/self/fd/" + std::to_string(fd), error);
  if (source) {
    std::vector<std::uint8_t> field;
    // Per standard, parity 0 of frame 0 and parity 1 of frame 5: the first
    // field starts the rate's count (and, at the second standard, restarts
    // it: the frame number went back), the jump to frame 5 advances through
    // the stream by its rate (repeating, reading on, catching up, looping at
    // the end of the file), and the two parities take every line and chroma
    // row choice of each layout. A field is the costly part (a whole
    // picture); more fields only repeat these paths.
    for (int lines : {240, 288}) {
      const board::FrameSize picture = source->Size(lines);
      const std::size_t stride = static_cast<std::size_t>(picture.Width) * 2;
      field.assign(stride * static_cast<std::size_t>(picture.Height / 2), 0);
      source->RenderField(board::FieldRequest{0, 0, lines}, field.data(), stride);
      source->RenderField(board::FieldRequest{5, 1, lines}, field.data(), stride);
    }
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    __builtin_trap();  // a failure always says why, on one line
  }
  source.reset();
  ::close(fd);
  return 0;
}
