#pragma once
// The few options of zoltvs_devuve. The viewer itself needs none; these
// serve scripted runs (a picture for the documentation, long soak runs).

#include <string>

namespace viewer {

struct CommandLine {
  bool Help = false;
  // Close by itself (as WM_CLOSE does) after this many seconds; 0: never.
  int Seconds = 0;
  // Save a picture of the main window (PNG) just before that close.
  std::string SnapshotPath;
  // Empty when the arguments were understood; otherwise why not.
  std::string Error;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char* const UsageText;

}  // namespace viewer
