#pragma once
// The Display control panel: a property sheet "Display Properties" with a
// plain "Settings" page of its own and the pages of every extension listed,
// each loaded as the shell loads one (LoadLibrary, DllGetClassObject,
// CreateInstance for IShellPropSheetExt, AddPages) and unloaded once its
// DllCanUnloadNow allows it. A script (hosts/displaycpl/Script.h) can drive
// the sheet; message boxes are printed as they appear.

#include <string>
#include <vector>

#include "hosts/displaycpl/Script.h"

namespace displaycpl {

struct Options {
  std::vector<std::string> extensions;  // library paths, in page order
  std::vector<Action> actions;
  bool scripted = false;  // actions given: run them, then close with Cancel
  bool present = true;    // show the sheet with Qt when a display is reachable
};

// Runs the panel to its end; the exit code (0 done, 1 failed).
int Run(const Options& options);

// Prints what the display driver holds, one "driver: key=value" line per
// group.
void PrintDriverState();

// The default extension: libvrtpanel.so in the lib directory beside the
// program's bin directory.
std::string DefaultExtension();

}  // namespace displaycpl
