/*
 * Turns zolprobe's argv into a ProbeOptions through one table. Each row pairs an option name, a
 * value name and help text with a function that stores the parsed value into the options object.
 * ParseProbeOptions runs the shared parser over that table and then rejects combinations that no
 * single row can see. ProbeUsage builds the same table only to print its help text. Some rows
 * write more than one field, so one option can undo or extend what an earlier one set.
 */
#include "hosts/zolprobe/ProbeOptions.h"

#include <string_view>
#include <vector>

#include "hosts/common/Options.h"
#include "hosts/common/TvNames.h"

namespace {

using zolhost::Option;

// The rows bind to the options object being filled.
std::vector<Option> Table(ProbeOptions& o) {
  // The rows capture o by reference, so the returned table is only usable while o lives; each call
  // builds a fresh table bound to the object passed in.
  return {
      {"--seconds", "N", "capture for N seconds (default 5)", zolhost::IntIn(o.Seconds, 1, 86400)},
      {"--standard", "NAME",
       "TV standard by name (--list-standards), or its number: 0 ntsc,\n"
       "                   1 ntsc-kompensated, 2 ntsc-comb, 3 ntsc-443, 4 pal (default),\n"
       "                   5 pal-m, 6 pal-n, 7 secam",
       zolhost::StandardOption(o.Standard, zolhost::Numbering::Board)},
      {"--connector", "NAME",
       "input by name (--list-inputs), or its number: 0 composite (default),\n"
       "                   1 tuner, 2 svideo, 3 composite-minidin",
       zolhost::InputOption(o.Connector, zolhost::Numbering::Board)},
      {"--input", "NAME", "the same as --connector",
       zolhost::InputOption(o.Connector, zolhost::Numbering::Board)},
      {"--scale", "1|2|4|8", "capture 1/N of the full picture (default 1)",
       [&o](std::string_view value, std::string& error) {
         int scale = 0;
         // ParseInt limits the value to 1..8, and the second test keeps only the powers of two, so
         // 3, 5, 6 and 7 fail with the message below.
         if (zolhost::ParseInt(value, 1, 8, scale) &&
             (scale == 1 || scale == 2 || scale == 4 || scale == 8)) {
           o.Scale = scale;
           // Clearing the size makes a --scale given after --size take effect, since a Width of 0
           // means the Scale is used.
           o.Width = o.Height = 0;
           return true;
         }
         error = "expected 1, 2, 4 or 8";
         return false;
       }},
      {"--size", "WxH", "capture WxH pixels instead of a scale",
       zolhost::SizeUpTo(o.Width, o.Height, 800, 576)},
      {"--dump", "FILE.y4m", "write the last captured picture as a 4:2:2 YUV4MPEG2 file",
       zolhost::NonEmptyText(o.DumpPath)},
      {"--window", "WxH",
       "present through the picture output into a WxH video window (headless)\n"
       "                   instead of the probe sink",
       zolhost::SizeUpTo(o.WindowWidth, o.WindowHeight, 4096, 4096)},
      {"--snapshot", "FILE.ppm", "with --window: write the window's pixels at exit (binary PPM)",
       zolhost::NonEmptyText(o.SnapshotPath)},
      {"--deinterlace", "0|1|2",
       "with --window: DeInterlace for this run (default: ruk.ini [Video])",
       [&o](std::string_view value, std::string& error) {
         // A value outside 0..2, or one that is not a number, fails the whole parse.
         if (!zolhost::ParseInt(value, 0, 2, o.DeInterlace)) {
           error = "expected 0, 1 or 2";
           return false;
         }
         // The flag, not the value, records that the option was given, because 0 is both a valid
         // choice and the default.
         o.DeInterlaceGiven = true;
         return true;
       }},
      {"--vbi", nullptr,
       "capture the VBI lines too; statistics to ruk.ini at exit, and a summary",
       zolhost::SetFlag(o.Vbi)},
      {"--reinsertion-dump", "FILE",
       "append every VBI re-insertion submission to FILE (implies --vbi)",
       [&o](std::string_view value, std::string& error) {
         if (value.empty()) {
           error = "expected a file name";
           return false;
         }
         o.ReinsertionDumpPath = std::string(value);
         // Setting Vbi here makes --reinsertion-dump work without --vbi; giving both in either
         // order gives the same result.
         o.Vbi = true;
         return true;
       }},
      {"--list-standards", nullptr, "print the standards' names and numbers",
       zolhost::SetFlag(o.ListStandards)},
      {"--list-inputs", nullptr, "print the inputs' names and numbers", zolhost::SetFlag(o.ListInputs)},
      {"--help", nullptr, "show this text", zolhost::SetFlag(o.Help)},
      zolhost::VersionOption("zolprobe"),
  };
}

}  // namespace

bool ParseProbeOptions(int argc, char** argv, ProbeOptions& options, std::string& error) {
  // Parsing starts at index 1, past the program name in argv[0].
  if (!zolhost::ParseOptions(argc, argv, 1, Table(options), nullptr, error)) return false;
  // A WindowWidth of 0 means --window was not given. The check runs after the whole command line
  // is parsed, so the order of the options does not matter.
  if (options.WindowWidth == 0 && (!options.SnapshotPath.empty() || options.DeInterlaceGiven)) {
    error = "--snapshot and --deinterlace need --window";
    return false;
  }
  // --window and --dump exclude each other because the dump is taken from the probe sink, and the
  // window output is plugged in its place.
  if (options.WindowWidth > 0 && !options.DumpPath.empty()) {
    error = "--dump needs the probe sink, which --window replaces";
    return false;
  }
  return true;
}

std::string ProbeUsage() {
  // The table needs an object to bind its rows to; this one only supplies that, and its values are
  // never read.
  ProbeOptions unused;
  return "usage: zolprobe [options]\n"
         "Captures from the board through the capture core and prints the field\n"
         "counters once a second.\n\n" +
         zolhost::OptionUsage(Table(unused));
}
