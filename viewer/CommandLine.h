#pragma once
// The few options of zoltvs_devuve. The viewer itself needs none; these
// serve scripted runs (a picture for the documentation, long soak runs).

#include <string>
#include <vector>

namespace viewer {

struct CommandLine {
  bool Help = false;
  bool Version = false;
  // Close by itself (as WM_CLOSE does) after this many seconds; 0: never.
  int Seconds = 0;
  // Save a picture of the main window (PNG) just before that close.
  std::string SnapshotPath;
  // Menu commands posted to the main window once it is up, one every
  // CommandInterval seconds from then on (0: none). E.g. 40027 "Start 3D ".
  std::vector<int> Commands;
  // Keys (virtual-key codes) pressed in order after the commands, one a
  // second, into the window that has the focus (F4 115, Esc 27).
  std::vector<int> Keys;
  // Empty when the arguments were understood; otherwise why not.
  std::string Error;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char* const UsageText;

}  // namespace viewer
