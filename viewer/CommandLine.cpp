#include "viewer/CommandLine.h"

#include <charconv>
#include <cstring>

namespace viewer {

const char* const UsageText =
    "Usage: zoltvs_devuve [--seconds N] [--snapshot FILE.png]\n"
    "The live TV viewer of the Zeveduvud Devuve board (simulated on this machine).\n"
    "\n"
    "  --seconds N         close by itself after N seconds, as the close box does\n"
    "  --snapshot FILE     save a PNG picture of the main window just before that\n"
    "                      close (without --seconds: after 5 seconds)\n"
    "  --help              this text\n"
    "\n"
    "The menus choose TV standard, input, capture format and view size; F11 toggles\n"
    "the vertical filter, F12 quits, and so do SIGINT and SIGTERM. The selections are\n"
    "kept in the registry (registry.db) of the Windows directory: $ZOL_WINDIR, else\n"
    "$XDG_CONFIG_HOME/zoltv, else ~/.config/zoltv, which also holds ruk.ini (capture\n"
    "settings, VBI statistics) and zolsim.ini (the simulated board). A display is\n"
    "needed; without one run it under xvfb-run, or with QT_QPA_PLATFORM=offscreen.\n";

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      line.Help = true;
    } else if (std::strcmp(argument, "--seconds") == 0 && hasValue) {
      const char* text = argv[++i];
      const char* end = text + std::strlen(text);
      const auto [last, error] = std::from_chars(text, end, line.Seconds);
      if (error != std::errc() || last != end || line.Seconds <= 0 || line.Seconds > 31 * 24 * 3600) {
        line.Error = std::string("--seconds needs a whole number of seconds, not '") + text + "'";
        return line;
      }
    } else if (std::strcmp(argument, "--snapshot") == 0 && hasValue) {
      line.SnapshotPath = argv[++i];
    } else {
      line.Error = std::string("unknown or incomplete option '") + argument + "'";
      return line;
    }
  }
  if (!line.SnapshotPath.empty() && line.Seconds == 0) line.Seconds = 5;
  return line;
}

}  // namespace viewer
