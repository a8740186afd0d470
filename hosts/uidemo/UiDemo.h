#pragma once
// The window layer's demonstration: everything runs on the calling thread,
// which becomes the program's user-interface thread.

#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace uidemo {

struct Options {
  bool present = true;         // show with the Qt presenter when a platform is reachable
  bool scripted = false;       // walk through every part by itself, then close
  std::string screenshotDir;   // scripted and presented: PNG grabs of every part
};

struct Outcome {
  int exitCode = -1;
  bool presented = false;
  platform::LONG_PTR dialogResult = -1;
  int gammaAfterDialog = 0;     // the edit's number when OK was pressed
  int messageBoxResult = -1;
  bool messageBoxTimedOut = false;
  platform::LONG_PTR sheetResult = -1;
  platform::LONG_PTR controlsResult = -1;
};

Outcome Run(const Options& options);

// The "Controls" dialog (File > Controls ...; scripted: controls.png): each
// kind of control twice, enabled on the left and disabled on the right.
// Where each pair lies in the dialog's client area, in pixels.
struct ControlPair {
  std::string kind;
  platform::RECT enabled;
  platform::RECT disabled;
};
std::vector<ControlPair> ControlPairs();

}  // namespace uidemo
