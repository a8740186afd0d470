#include "platform/base/StopRequest.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace platform {

namespace {

std::atomic<bool> Requested{false};

// Made when the library loads, before any signal handler can need it: a
// handler may only write to it.
const int Descriptor = AboveStandardStreams(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));

}  // namespace

int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

void RequestStop() {
  Requested.store(true);
  if (Descriptor >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(Descriptor, &one, sizeof one);
  }
}

bool StopRequested() { return Requested.load(); }

int StopRequestDescriptor() { return Descriptor; }

}  // namespace platform
