// zoluidemo: demonstration of the window layer. See --help.

#include <cstdio>
#include <cstring>

#include "hosts/uidemo/UiDemo.h"
#include "zoltv/Version.h"

namespace {

// Prints the help text to standard output; main then returns 0 before Run is ever called, so
// asking for help never opens a window or reaches a display.
void Usage() {
  std::puts(
      "Usage: zoluidemo [--headless] [--scripted] [--screenshots DIR]\n"
      "Shows a main window with a menu and a status bar; its File menu opens a modal\n"
      "dialog (edit and up-down), a message box that closes itself after 2 seconds\n"
      "and a property sheet with two pages.\n"
      "  --headless         no Qt windows, even when a display is reachable\n"
      "  --scripted         go through every part by itself, then exit\n"
      "  --screenshots DIR  with --scripted: save a PNG of every part into DIR\n"
      "  --help             this text\n"
      "  --version          the program's version\n"
      "Qt finds its display through QT_QPA_PLATFORM (offscreen works) or DISPLAY.");
}

}  // namespace

int main(int argc, char** argv) {
  uidemo::Options options;
  // Arguments are handled in order: --help, -h or --version ends the run at once with 0, even
  // after other flags, and anything unrecognised ends it with 2. A --screenshots with no directory
  // after it falls into the unknown-argument branch.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      Usage();
      return 0;
    } else if (!std::strcmp(argv[i], "--version")) {
      zoltv::PrintVersion("zoluidemo");
      return 0;
    } else if (!std::strcmp(argv[i], "--headless")) {
      options.present = false;
    } else if (!std::strcmp(argv[i], "--scripted")) {
      options.scripted = true;
    } else if (!std::strcmp(argv[i], "--screenshots") && i + 1 < argc) {
      options.screenshotDir = argv[++i];
    } else {
      std::fprintf(stderr, "zoluidemo: unknown argument '%s' (try --help)\n", argv[i]);
      return 2;
    }
  }
  uidemo::Outcome outcome = uidemo::Run(options);
  // Only a scripted run prints the summary; presented is a bool printed through %d as 0 or 1, and
  // the LONG_PTR results are cast to long to match %ld.
  if (options.scripted) {
    std::printf("presented %d, dialog %ld (gamma %d), message box %d%s, sheet %ld\n", outcome.presented,
                static_cast<long>(outcome.dialogResult), outcome.gammaAfterDialog, outcome.messageBoxResult,
                outcome.messageBoxTimedOut ? " (timed out)" : "", static_cast<long>(outcome.sheetResult));
  }
  // The process's exit code is whatever Run reported, not a result of argument parsing.
  return outcome.exitCode;
}
