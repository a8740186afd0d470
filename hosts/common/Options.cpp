/*
 * Parses command lines against a table of Option rows. Each row's Apply closure, built by helpers
 * such as IntIn or SizeUpTo, checks a value and stores it into a variable the caller owns.
 * ParseOptions walks argv once and sorts each argument into one of four kinds: positional, the
 * "--" marker, a "/v" switch, or a dash option with an optional "=value". It then passes the value
 * to the row's store and stops at the first failure. OptionUsage renders the same table as help
 * text. The closures hold references, so their targets must outlive any parse.
 */
#include "hosts/common/Options.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "zoltv/Version.h"

namespace zolhost {

bool ParseInt(std::string_view text, int low, int high, int& out) {
  int value = 0;
  auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a leading '-' but no '+' or blanks, and the whole text must be consumed, so
  // "12x" fails.
  if (code != std::errc() || end != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

bool ParseNumber(std::string_view text, double low, double high, double& out) {
  // Checking characters first rejects signs, exponents, "inf" and blanks that strtod alone would
  // accept; a lone "." fails for lack of digits.
  int dots = 0, digits = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    else if (c >= '0' && c <= '9') ++digits;
    else return false;
  }
  if (digits == 0 || dots > 1) return false;
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  if (value < low || value > high) return false;
  out = value;
  return true;
}

bool ParseSize(std::string_view text, int maxWidth, int maxHeight, int& width, int& height) {
  // Splits at the first 'x' or 'X': "640x480" gives 640 and 480, while "x480" fails because an
  // empty width does not parse.
  const std::size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  if (x == std::string_view::npos || !ParseInt(text.substr(0, x), 1, maxWidth, w) ||
      !ParseInt(text.substr(x + 1), 1, maxHeight, h))
    return false;
  // The outputs are written only once both halves have parsed.
  width = w;
  height = h;
  return true;
}

OptionStore IntIn(int& target, int low, int high) {
  // Captures the target by reference; ParseInt leaves it untouched when the value is rejected.
  return [&target, low, high](std::string_view value, std::string& error) {
    if (ParseInt(value, low, high, target)) return true;
    error = "expected a number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  };
}

OptionStore SizeUpTo(int& width, int& height, int maxWidth, int maxHeight) {
  return [&width, &height, maxWidth, maxHeight](std::string_view value, std::string& error) {
    if (ParseSize(value, maxWidth, maxHeight, width, height)) return true;
    error = "expected WIDTHxHEIGHT, width 1 to " + std::to_string(maxWidth) + ", height 1 to " +
            std::to_string(maxHeight);
    return false;
  };
}

OptionStore NonEmptyText(std::string& target, const char* what) {
  return [&target, what](std::string_view value, std::string& error) {
    if (value.empty()) {
      error = std::string("expected ") + what;
      return false;
    }
    target = std::string(value);
    return true;
  };
}

OptionStore SetFlag(bool& target) {
  return [&target](std::string_view, std::string&) {
    target = true;
    return true;
  };
}

Option VersionOption(const char* program) {
  // Exits inside the store, so arguments after --version are never looked at and the return is not
  // reached.
  return {"--version", nullptr, "print the version and exit", [program](std::string_view, std::string&) {
            zoltv::PrintVersion(program);
            std::exit(0);
            return true;
          }};
}

namespace {

bool IsSlashSwitch(const Option& row) { return row.Name[0] == '/'; }

// The "/v" switch the argument names ("/v", "-v", any case), or null.
const Option* SlashSwitch(std::string_view argument, const std::vector<Option>& table) {
  // The word after '/' or '-' is compared with the row's name minus its '/', ignoring case.
  if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return nullptr;
  const std::string word(argument.substr(1));
  for (const Option& row : table)
    if (IsSlashSwitch(row) && strcasecmp(row.Name + 1, word.c_str()) == 0) return &row;
  return nullptr;
}

}  // namespace

bool ParseOptions(int argc, char** argv, int first, const std::vector<Option>& table,
                  std::vector<std::string>* positional, std::string& error) {
  // A single slash row switches the whole command line to the slash grammar.
  const bool slashGrammar = std::any_of(table.begin(), table.end(), IsSlashSwitch);
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    std::string_view argument = argv[i];
    // A lone "-" is shorter than two characters and so stays positional.
    const bool switchLike =
        argument.size() >= 2 && (argument[0] == '-' || (slashGrammar && argument[0] == '/'));
    if (optionsEnded || !switchLike) {
      if (positional == nullptr) {
        error = "unexpected argument " + std::string(argument);
        return false;
      }
      positional->emplace_back(argument);
      continue;
    }
    // In the slash grammar "--" is not a marker and is looked up like any other switch.
    if (argument == "--" && !slashGrammar) {
      optionsEnded = true;
      continue;
    }
    std::string_view inlineValue;
    bool hasInline = false;
    // Slash switches are tried first, so in such a table "-v" matches "/v", and they never have an
    // "=value" split off.
    const Option* row = SlashSwitch(argument, table);
    if (row == nullptr) {
      if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
        inlineValue = argument.substr(equals + 1);
        argument = argument.substr(0, equals);
        hasInline = true;
      }
      // Names must match exactly, with no abbreviations; if two rows share a name, the later one
      // wins.
      for (const Option& candidate : table)
        if (!IsSlashSwitch(candidate) && argument == candidate.Name) row = &candidate;
    }
    if (row == nullptr) {
      error = "unknown option " + std::string(argv[i]);
      return false;
    }
    std::string_view value;
    if (row->ValueName != nullptr) {
      if (hasInline) {
        value = inlineValue;
      } else if (i + 1 < argc) {
        // The next argument is taken even when it starts with '-', so "--size -o" hands "-o" to
        // the size store.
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
    if (!row->Apply(value, why)) {
      error = std::string(row->Name) + " " + std::string(value) + ": " + why;
      return false;
    }
  }
  return true;
}

std::string OptionUsage(const std::vector<Option>& table) {
  std::string usage;
  for (const Option& row : table) {
    std::string left = std::string("  ") + row.Name;
    if (row.ValueName != nullptr) left += std::string(" ") + row.ValueName;
    // Pads the name column to 19 characters; a longer name pushes the help onto the next line,
    // indented 19.
    if (left.size() < 19) left.resize(19, ' ');
    else left += "\n" + std::string(19, ' ');
    usage += left + row.Help + "\n";
  }
  return usage;
}

}  // namespace zolhost
