#include "hosts/zolprobe/ProbeOptions.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace {

// Stores an option's value; false with a message when the value is not
// acceptable. Options without a value get an empty string_view.
using Store = std::function<bool(ProbeOptions&, std::string_view value, std::string& error)>;

struct OptionRow {
  const char* Name;
  const char* ValueName;  // null: the option takes no value
  const char* Help;
  Store Apply;
};

bool ParseInt(std::string_view text, int low, int high, int& out) {
  int value = 0;
  auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (code != std::errc() || end != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

Store IntIn(int ProbeOptions::*member, int low, int high) {
  return [=](ProbeOptions& options, std::string_view value, std::string& error) {
    if (ParseInt(value, low, high, options.*member)) return true;
    error = "expected a number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  };
}

bool StoreScale(ProbeOptions& options, std::string_view value, std::string& error) {
  int scale = 0;
  if (ParseInt(value, 1, 8, scale) && (scale == 1 || scale == 2 || scale == 4 || scale == 8)) {
    options.Scale = scale;
    options.Width = options.Height = 0;
    return true;
  }
  error = "expected 1, 2, 4 or 8";
  return false;
}

bool StoreSize(ProbeOptions& options, std::string_view value, std::string& error) {
  std::size_t x = value.find_first_of("xX");
  int width = 0;
  int height = 0;
  if (x != std::string_view::npos && ParseInt(value.substr(0, x), 1, 800, width) &&
      ParseInt(value.substr(x + 1), 1, 576, height)) {
    options.Width = width;
    options.Height = height;
    return true;
  }
  error = "expected WIDTHxHEIGHT, width 1 to 800, height 1 to 576";
  return false;
}

bool StoreWindow(ProbeOptions& options, std::string_view value, std::string& error) {
  std::size_t x = value.find_first_of("xX");
  int width = 0;
  int height = 0;
  if (x != std::string_view::npos && ParseInt(value.substr(0, x), 1, 4096, width) &&
      ParseInt(value.substr(x + 1), 1, 4096, height)) {
    options.WindowWidth = width;
    options.WindowHeight = height;
    return true;
  }
  error = "expected WIDTHxHEIGHT, each 1 to 4096";
  return false;
}

const std::vector<OptionRow>& Table() {
  static const std::vector<OptionRow> table = {
      {"--seconds", "N", "capture for N seconds (default 5)", IntIn(&ProbeOptions::Seconds, 1, 86400)},
      {"--standard", "0-7",
       "TV standard: 0 NTSC, 1 NTSC Kompensated, 2 NTSC Comb filter, 3 NTSC 44,\n"
       "                   4 PAL B/G/I (default), 5 PAL M, 6 PAL N, 7 SECAM",
       IntIn(&ProbeOptions::Standard, 0, 7)},
      {"--connector", "0-3", "input: 0 composite (default), 1 tuner, 2 S-video, 3 mini-DIN composite",
       IntIn(&ProbeOptions::Connector, 0, 3)},
      {"--scale", "1|2|4|8", "capture 1/N of the full picture (default 1)", StoreScale},
      {"--size", "WxH", "capture WxH pixels instead of a scale", StoreSize},
      {"--dump", "FILE.y4m", "write the last captured picture as a 4:2:2 YUV4MPEG2 file",
       [](ProbeOptions& options, std::string_view value, std::string& error) {
         if (value.empty()) {
           error = "expected a file name";
           return false;
         }
         options.DumpPath = std::string(value);
         return true;
       }},
      {"--window", "WxH",
       "present through the picture output into a WxH video window (headless)\n"
       "                   instead of the probe sink",
       StoreWindow},
      {"--snapshot", "FILE.ppm", "with --window: write the window's pixels at exit (binary PPM)",
       [](ProbeOptions& options, std::string_view value, std::string& error) {
         if (value.empty()) {
           error = "expected a file name";
           return false;
         }
         options.SnapshotPath = std::string(value);
         return true;
       }},
      {"--deinterlace", "0|1|2",
       "with --window: DeInterlace for this run (default: ruk.ini [Video])",
       [](ProbeOptions& options, std::string_view value, std::string& error) {
         if (!ParseInt(value, 0, 2, options.DeInterlace)) {
           error = "expected 0, 1 or 2";
           return false;
         }
         options.DeInterlaceGiven = true;
         return true;
       }},
      {"--vbi", nullptr,
       "capture the VBI lines too; statistics to ruk.ini at exit, and a summary",
       [](ProbeOptions& options, std::string_view, std::string&) {
         options.Vbi = true;
         return true;
       }},
      {"--reinsertion-dump", "FILE",
       "append every VBI re-insertion submission to FILE (implies --vbi)",
       [](ProbeOptions& options, std::string_view value, std::string& error) {
         if (value.empty()) {
           error = "expected a file name";
           return false;
         }
         options.ReinsertionDumpPath = std::string(value);
         options.Vbi = true;
         return true;
       }},
      {"--help", nullptr, "show this text",
       [](ProbeOptions& options, std::string_view, std::string&) {
         options.Help = true;
         return true;
       }},
  };
  return table;
}

}  // namespace

bool ParseProbeOptions(int argc, char** argv, ProbeOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    std::string_view inlineValue;
    bool hasInline = false;
    if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      inlineValue = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
      hasInline = true;
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& candidate : Table())
      if (argument == candidate.Name) row = &candidate;
    if (row == nullptr) {
      error = "unknown option " + std::string(argv[i]);
      return false;
    }
    std::string_view value;
    if (row->ValueName != nullptr) {
      if (hasInline) {
        value = inlineValue;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        error = std::string(row->Name) + " needs a value (" + row->ValueName + ")";
        return false;
      }
    } else if (hasInline) {
      error = std::string(row->Name) + " takes no value";
      return false;
    }
    std::string why;
    if (!row->Apply(options, value, why)) {
      error = std::string(row->Name) + " " + std::string(value) + ": " + why;
      return false;
    }
  }
  if (options.WindowWidth == 0 && (!options.SnapshotPath.empty() || options.DeInterlaceGiven)) {
    error = "--snapshot and --deinterlace need --window";
    return false;
  }
  if (options.WindowWidth > 0 && !options.DumpPath.empty()) {
    error = "--dump needs the probe sink, which --window replaces";
    return false;
  }
  return true;
}

std::string ProbeUsage() {
  std::string usage =
      "usage: zolprobe [options]\n"
      "Captures from the board through the capture core and prints the field\n"
      "counters once a second.\n\n";
  for (const OptionRow& row : Table()) {
    std::string left = std::string("  ") + row.Name;
    if (row.ValueName != nullptr) left += std::string(" ") + row.ValueName;
    if (left.size() < 19) left.resize(19, ' ');
    else left += "\n" + std::string(19, ' ');
    usage += left + row.Help + "\n";
  }
  return usage;
}
