#pragma once
// Table-driven command lines for the host tools. A tool describes each
// option once (name, value name, help text, and the function that stores
// the value); parsing and the usage text follow from the table.
//
// Accepted forms: "--name value", "--name=value", and for options without a
// value just "--name"; a short name ("-o") works the same way. Arguments
// that do not start with "-" (and a lone "-", standard input or output) are
// positional and collected in order; "--" ends the options.
//
// A tool whose established grammar has switches in the "/v" style names
// them so in its table ("/v"). Such a switch is matched as "/v" or "-v", in
// any case, and takes its value from the next argument only (there is no
// "=" form). In a table with such switches an argument starting with "/"
// is a switch (unknown unless the table has it), and "--" does not end the
// options: that grammar has no such marker.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zolhost {

// Stores an option's value; false with a short reason in `error` when the
// value is not acceptable. Options without a value get an empty view.
using OptionStore = std::function<bool(std::string_view value, std::string& error)>;

struct Option {
  const char* Name;       // "--name", "-n", or "/n" for the "/n" grammar
  const char* ValueName;  // shown in the usage; null: the option takes no value
  const char* Help;       // may hold "\n" followed by indentation for more lines
  OptionStore Apply;
};

// Parses argv[first..argc) against the table. False with a one-line message
// in `error` ("unknown option --x", "--size needs a value (WxH)",
// "--size 9x9: expected ...") at the first bad argument; positional
// arguments go to `positional` (an error when it is null).
bool ParseOptions(int argc, char** argv, int first, const std::vector<Option>& table,
                  std::vector<std::string>* positional, std::string& error);

// One line per option ("  --name VALUE      help"), the help column at 19.
std::string OptionUsage(const std::vector<Option>& table);

// Whole-text decimal integer in [low, high]; `out` is untouched on failure.
bool ParseInt(std::string_view text, int low, int high, int& out);
// A decimal number (digits with at most one '.') in [low, high].
bool ParseNumber(std::string_view text, double low, double high, double& out);
// "WxH" (or "WXH") with 1 <= W <= maxWidth and 1 <= H <= maxHeight.
bool ParseSize(std::string_view text, int maxWidth, int maxHeight, int& width, int& height);

// Stores for the common cases; the error names the accepted range.
OptionStore IntIn(int& target, int low, int high);
OptionStore SizeUpTo(int& width, int& height, int maxWidth, int maxHeight);
OptionStore NonEmptyText(std::string& target, const char* what = "a file name");
OptionStore SetFlag(bool& target);

// The row "--version" of every tool's table: prints "PROGRAM (ZolTV)
// VERSION" and ends the program with status 0, as soon as it is parsed.
Option VersionOption(const char* program);

}  // namespace zolhost
