/*
 * Parses the viewer's argv into a CommandLine and holds the usage text shown for --help. Arguments
 * are read left to right. The first one not understood, or a value that does not parse, sets Error
 * and returns at once, keeping whatever was parsed before it. --command and --key values
 * accumulate in the order given. A repeated --seconds or --snapshot keeps the last value.
 */
#include "viewer/CommandLine.h"

#include <charconv>
#include <cstring>

namespace viewer {

// Its option list should stay in step with what ParseCommandLine accepts.
const char* const UsageText =
    "Usage: zoltvs_devuve [--seconds N] [--snapshot FILE.png] [--command ID]... [--key VK]...\n"
    "The live TV viewer of the Zeveduvud Devuve board (simulated on this machine).\n"
    "\n"
    "  --seconds N         close by itself after N seconds, as the close box does\n"
    "  --snapshot FILE     save a PNG picture of the main window just before that\n"
    "                      close (without --seconds: after 5 seconds); in the 3D view\n"
    "                      a picture of the full screen\n"
    "  --command ID        choose menu command ID once the viewer is up, one a second\n"
    "                      (40027: View > 3D > Start 3D)\n"
    "  --key VK            then press the key of virtual-key code VK, one a second\n"
    "                      (115: F4 resynchronises the 3D view, 27: Esc leaves it)\n"
    "  --help              this text\n"
    "  --version           the program's version\n"
    "\n"
    "The menus choose TV standard, input, capture format and view size; F11 toggles\n"
    "the vertical filter, F12 quits, and so do SIGINT and SIGTERM. In the 3D view F4\n"
    "resynchronises, F6 swaps the eyes, Esc, F3 or F5 return to the window. The\n"
    "selections are kept in the registry (registry.db) of the Windows directory:\n"
    "$ZOL_WINDIR, else $XDG_CONFIG_HOME/zoltv, else ~/.config/zoltv, which also holds\n"
    "ruk.ini (capture settings, VBI statistics, [View3D] Invert and PageLog) and\n"
    "zolsim.ini (the simulated board). A display is\n"
    "needed; without one run it under xvfb-run, or with QT_QPA_PLATFORM=offscreen.\n"
    "\n"
    "Exit status: 0 after the viewer was closed, 1 when it could not start (its\n"
    "message shown first) or there is no display, 2 for an option it does not know.\n";

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Index 0 is the program name.
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // An option that needs a value but comes last fails the branch tests and ends in the
    // unknown-or-incomplete error, e.g. a lone "--seconds".
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      line.Help = true;
    } else if (std::strcmp(argument, "--version") == 0) {
      line.Version = true;
    } else if (std::strcmp(argument, "--seconds") == 0 && hasValue) {
      const char* text = argv[++i];
      const char* end = text + std::strlen(text);
      // from_chars takes no sign or spaces and must consume the whole text, so "+5", " 5" and "5s"
      // are rejected; accepted values run from 1 to 2678400 (31 days), and an overflow is reported
      // as an error too.
      const auto [last, error] = std::from_chars(text, end, line.Seconds);
      if (error != std::errc() || last != end || line.Seconds <= 0 || line.Seconds > 31 * 24 * 3600) {
        line.Error = std::string("--seconds needs a whole number of seconds, not '") + text + "'";
        return line;
      }
    } else if ((std::strcmp(argument, "--command") == 0 || std::strcmp(argument, "--key") == 0) && hasValue) {
      const char* text = argv[++i];
      const char* end = text + std::strlen(text);
      int value = 0;
      const auto [last, error] = std::from_chars(text, end, value);
      // Base-10 only, 1 to 65535: "0x28" stops at the x and fails the whole-text check.
      if (error != std::errc() || last != end || value <= 0 || value > 0xFFFF) {
        line.Error = std::string(argument) + " needs a number from 1 to 65535, not '" + text + "'";
        return line;
      }
      (argument[2] == 'c' ? line.Commands : line.Keys).push_back(value);
    } else if (std::strcmp(argument, "--snapshot") == 0 && hasValue) {
      // Taken as given, even an empty string.
      line.SnapshotPath = argv[++i];
    } else {
      line.Error = std::string("unknown or incomplete option '") + argument + "'";
      return line;
    }
  }
  // A picture without --seconds is taken after 5 seconds; an explicit --seconds wins whatever its
  // position.
  if (!line.SnapshotPath.empty() && line.Seconds == 0) line.Seconds = 5;
  return line;
}

}  // namespace viewer
