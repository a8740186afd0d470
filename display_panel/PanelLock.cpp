/*
 * Implements the panel lock as an exclusive flock on a file in the Windows directory, nested per
 * thread by a depth counter. When the file cannot be opened or locked, a message is printed once
 * and the lock holds nothing.
 */
#include "display_panel/PanelLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/WindowsDirectory.h"

namespace vrtpanel {

namespace {

// The outermost lock of the thread holds the file; inner ones only count.
thread_local int depth = 0;
thread_local int lockFile = -1;

void ReportOnce(const std::string& path, int error) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "%s: cannot be locked (%s); panels of other processes are not kept apart\n",
               path.c_str(), std::strerror(error));
}

}  // namespace

PanelLock::PanelLock() {
  // The depth rises even on failure, so every destructor still balances it.
  if (depth++ > 0) return;
  const std::string path = platform::ResolveInWindowsDirectory(PANEL_LOCK_NAME);
  lockFile = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
  if (lockFile < 0) {
    ReportOnce(path, errno);
    return;
  }
  // A signal that interrupts the wait retries it.
  while (::flock(lockFile, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ReportOnce(path, errno);
    ::close(lockFile);
    lockFile = -1;
    return;
  }
}

PanelLock::~PanelLock() {
  if (--depth > 0 || lockFile < 0) return;
  ::close(lockFile);  // closing releases the lock
  lockFile = -1;
}

}  // namespace vrtpanel
