#pragma once
// The VBI side of a probe run (--vbi): a VbiCapture in slot 1 of the video
// input for the run, its statistics saved to "ruk.ini" when it goes, and a
// summary line; with --reinsertion-dump every submission that reaches the
// kernel device's re-insertion (code 1005) appended to a file as one record
// (board::ReinsertionRecord: a 20-byte header, then the blocks as submitted).
//
// Owner's thread, except the dump, which is written on the VBI worker as the
// device receives each submission.

#include <cstdio>
#include <memory>
#include <string>

#include "capture_core/VbiCapture.h"

class VideoInput;

class ProbeVbi {
 public:
  ProbeVbi() = default;
  ~ProbeVbi();
  ProbeVbi(const ProbeVbi&) = delete;
  ProbeVbi& operator=(const ProbeVbi&) = delete;

  // Plugs a new VbiCapture into slot 1 and attaches it; before the size is
  // negotiated. With a dump path, opens the file for appending first. False
  // with a message in error when the file cannot be opened.
  bool Start(VideoInput& input, platform::IDirectDraw2* directDraw, const std::string& dumpPath,
             std::string& error);
  // After ReleaseCapture: takes the capture out of slot 1 and destroys it
  // (which saves its statistics), ends the dump, and prints the summary.
  void Finish(VideoInput& input);

 private:
  void EndDump();

  std::unique_ptr<VbiCapture> Capture;
  std::string DumpPath;
  std::FILE* Dump = nullptr;
  long DumpRecords = 0;
};
