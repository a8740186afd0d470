/*
 * Opens the log file for appending when it is constructed and closes it when it is destroyed. Each
 * Record writes one flushed line under the mutex. A null File makes every Record do nothing.
 */
#include "driver_support/CopyRequestLog.h"

#include <cerrno>
#include <cstring>

CopyRequestLog::CopyRequestLog(const std::string& path) {
  if (path.empty()) return;
  File = std::fopen(path.c_str(), "a");
  if (File == nullptr)
    std::fprintf(stderr, "zolsim.ini: [Driver] CopyRequestLog=%s cannot be opened: %s\n",
                 path.c_str(), std::strerror(errno));
}

CopyRequestLog::~CopyRequestLog() {
  if (File != nullptr) std::fclose(File);
}

void CopyRequestLog::Record(const char* kind, std::uint32_t frame, std::uint32_t dueMs,
                            bool accepted) {
  // File is only set in the constructor, so checking it before taking the lock is enough.
  if (File == nullptr) return;
  std::lock_guard lock(Lock);
  // Flushed line by line: a reader may look while the stream runs.
  std::fprintf(File, "%s %u %u %d\n", kind, frame, dueMs, accepted ? 1 : 0);
  std::fflush(File);
}
