#pragma once
// A record of every frame copy the grabber asks the field service for, one
// line each, so that the times a stream asks for can be seen from outside
// (the field clock only shows them at field boundaries). Written only when
// the simulated board's settings name a file ([Driver] CopyRequestLog);
// a driver never turns it on.
//
// Line format: "<kind> <frame> <due> <accepted>", where kind is "stream"
// (a stream's frame, numbered from StreamStart) or "grab" (a waiting
// GrabFrame, frame 0), due is the due time in milliseconds on the field
// clock and accepted is 1 when the overlay output took the request.
//
// Threads: the driver's thread and the capture thread record; an internal
// lock keeps lines whole.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

class CopyRequestLog {
 public:
  // Appends to path; an empty path (or a file that cannot be opened, which
  // is reported on standard error) records nothing.
  explicit CopyRequestLog(const std::string& path);
  ~CopyRequestLog();
  CopyRequestLog(const CopyRequestLog&) = delete;
  CopyRequestLog& operator=(const CopyRequestLog&) = delete;

  void Record(const char* kind, std::uint32_t frame, std::uint32_t dueMs, bool accepted);

 private:
  std::mutex Lock;
  std::FILE* File = nullptr;
};
