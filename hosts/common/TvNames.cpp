/*
 * Holds the static tables of TV standards and inputs, and the lookups that map between names,
 * board numbers and driver codes. Name lookups canonicalise the text and compare it with each
 * row's name and its blank-separated aliases. Number lookups scan for the matching field.
 * StandardTable and InputTable format the same rows for listings. StandardOption and InputOption
 * return option stores that accept either a name or a number and store the number that matches the
 * chosen Numbering. Returned pointers refer to function-local statics, so they stay valid for the
 * rest of the program.
 */
#include "hosts/common/TvNames.h"

#include <cctype>
#include <cstdio>

namespace zolhost {

const std::vector<StandardName>& Standards() {
  // Fields in order: name, aliases, label, board index, driver code, lines per field, field period
  // in microseconds, and rate numerator and denominator.
  static const std::vector<StandardName> standards = {
      {"ntsc", "ntsc-m", "NTSC", 0, 1, 240, 16683, 30000, 1001},
      {"ntsc-kompensated", "ntsc-compensated ntsc-k", "NTSC Kompensated", 1, 9, 240, 16683, 30000,
       1001},
      {"ntsc-comb", "ntsc-comb-filter", "NTSC Comb filter", 2, 7, 240, 16683, 30000, 1001},
      {"ntsc-443", "ntsc-44 ntsc-4.43 ntsc443", "NTSC 44", 3, 3, 240, 16683, 30000, 1001},
      {"pal", "pal-bgi pal-b pal-g pal-i pal-bg pal-d", "PAL B/G/I", 4, 0, 288, 20000, 25, 1},
      {"pal-m", "palm", "PAL M", 5, 4, 240, 16683, 30000, 1001},
      {"pal-n", "paln pal-nc", "PAL N", 6, 5, 288, 20000, 25, 1},
      {"secam", "secam-l secam-d secam-k", "SECAM", 7, 2, 288, 20000, 25, 1},
      {"keep", "unchanged", "(the library's current standard)", -1, 6, 240, 16683, 30000, 1001},
  };
  return standards;
}

const std::vector<InputName>& Inputs() {
  // "tuner-cable" shares connector 1 with "tuner", so InputByConnector(1) finds the broadcast
  // tuner, which comes first.
  static const std::vector<InputName> inputs = {
      {"composite", "cinch cvbs composite1", "Cinch", 0, 0, "composite video on the cinch jack"},
      {"tuner", "tv broadcast antenna", "Tuner", 1, 5, "the TV tuner, broadcast channel plan"},
      {"svideo", "s-video svhs minidin-svhs yc", "MiniDIN-SVHS", 2, 1,
       "S-video (Y/C) on the mini-DIN socket"},
      {"composite-minidin", "minidin composite2", "MiniDIN", 3, -1,
       "composite video on the mini-DIN socket"},
      {"tuner-cable", "cable catv", "Tuner", 1, 4, "the TV tuner, cable channel plan"},
  };
  return inputs;
}

namespace {

// Lower case, with '_' and ' ' as '-'.
std::string Canonical(std::string_view text) {
  std::string out;
  // "PAL_M" becomes "pal-m"; the cast to unsigned char keeps tolower defined for bytes above 127.
  for (char c : text) out += c == '_' || c == ' ' ? '-' : char(std::tolower((unsigned char)c));
  return out;
}

bool Matches(const char* name, const char* aliases, const std::string& wanted) {
  // The table names are already lower case, and `wanted` has been canonicalised, so a plain
  // comparison suffices.
  if (wanted == name) return true;
  std::string_view rest = aliases;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    // With no further blank, substr(0, npos) takes the last alias; empty aliases skip the loop
    // entirely.
    if (rest.substr(0, blank) == wanted) return true;
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return false;
}

std::string Names(const char* name, const char* aliases) {
  std::string text = name;
  // Example: "pal-m (palm)"; a row without aliases shows its name alone.
  if (*aliases != '\0') text += std::string(" (") + aliases + ")";
  return text;
}

std::string Row(const std::string& names, const std::string& number, const std::string& rest) {
  char line[256];
  // snprintf cuts a line at 255 characters.
  std::snprintf(line, sizeof line, "  %-44s %-7s %s\n", names.c_str(), number.c_str(), rest.c_str());
  return line;
}

std::string NameList(bool standards) {
  std::string list;
  if (standards) {
    // Comma-separated in table order, e.g. "ntsc, ntsc-kompensated, ..., keep".
    for (const StandardName& s : Standards()) list += std::string(list.empty() ? "" : ", ") + s.Name;
  } else {
    for (const InputName& i : Inputs()) list += std::string(list.empty() ? "" : ", ") + i.Name;
  }
  return list;
}

}  // namespace

const StandardName* FindStandard(std::string_view name) {
  const std::string wanted = Canonical(name);
  for (const StandardName& s : Standards())
    if (Matches(s.Name, s.Aliases, wanted)) return &s;
  return nullptr;
}

const StandardName* StandardByIndex(int index) {
  for (const StandardName& s : Standards())
    if (index >= 0 && s.Index == index) return &s;
  return nullptr;
}

const StandardName* StandardByDriverCode(int code) {
  // Code 8 is folded into 6, so both codes reach "keep".
  if (code == 8) code = 6;
  for (const StandardName& s : Standards())
    if (s.DriverCode == code) return &s;
  return nullptr;
}

const InputName* FindInput(std::string_view name) {
  const std::string wanted = Canonical(name);
  for (const InputName& i : Inputs())
    if (Matches(i.Name, i.Aliases, wanted)) return &i;
  return nullptr;
}

const InputName* InputByConnector(int connector) {
  for (const InputName& i : Inputs())
    if (i.Connector == connector) return &i;
  return nullptr;
}

const InputName* InputByTvSource(int code) {
  if (code == 2) code = 0;  // the second composite code
  for (const InputName& i : Inputs())
    if (code >= 0 && i.TvSource == code) return &i;
  return nullptr;
}

std::string StandardTable(Numbering numbering) {
  const bool board = numbering == Numbering::Board;
  std::string table = Row("NAME (ALIASES)", board ? "NUMBER" : "NUMBER", "LINES  FRAME RATE  VIEWER MENU");
  for (const StandardName& s : Standards()) {
    // "keep" has no board index, so the board listing leaves it out.
    if (board && s.Index < 0) continue;
    const std::string number =
        board ? std::to_string(s.Index) : s.Index < 0 ? "6, 8" : std::to_string(s.DriverCode);
    char rest[128];
    std::snprintf(rest, sizeof rest, "%-6d %-11s %s", s.LinesPerField,
                  s.RateDenominator == 1 ? "25" : "30000/1001", s.Label);
    table += Row(Names(s.Name, s.Aliases), number, rest);
  }
  return table;
}

std::string InputTable(Numbering numbering) {
  const bool board = numbering == Numbering::Board;
  std::string table = Row("NAME (ALIASES)", "NUMBER", "VIEWER MENU   WHAT");
  for (const InputName& i : Inputs()) {
    std::string number = board ? std::to_string(i.Connector)
                         : i.TvSource < 0 ? std::string("-")
                         : i.TvSource == 0 ? std::string("0, 2")
                                           : std::to_string(i.TvSource);
    char rest[160];
    std::snprintf(rest, sizeof rest, "%-13s %s", i.Label, i.Description);
    table += Row(Names(i.Name, i.Aliases), number, rest);
  }
  return table;
}

OptionStore StandardOption(int& target, Numbering numbering) {
  return [&target, numbering](std::string_view value, std::string& error) {
    const bool board = numbering == Numbering::Board;
    if (const StandardName* s = FindStandard(value); s != nullptr) {
      if (board && s->Index < 0) {
        error = "keep is for capture drivers; give a standard";
        return false;
      }
      target = board ? s->Index : s->DriverCode;
      return true;
    }
    // A number in range is accepted without a table check, so driver code 8 passes as a number
    // too.
    if (ParseInt(value, 0, board ? 7 : 9, target)) return true;
    error = std::string("expected a standard name (") + NameList(true) + ") or a number from 0 to " +
            (board ? "7" : "9");
    // Removes ", keep" (six characters) from the list; "keep" is never first, so the find always
    // succeeds.
    if (board) error.replace(error.find(", keep"), 6, "");
    return false;
  };
}

OptionStore InputOption(int& target, Numbering numbering, bool* given) {
  return [&target, numbering, given](std::string_view value, std::string& error) {
    const bool board = numbering == Numbering::Board;
    bool ok = false;
    if (const InputName* i = FindInput(value); i != nullptr) {
      // With driver numbering, "composite-minidin" stores 0x100 | 3 = 0x103.
      target = board ? i->Connector : i->TvSource >= 0 ? i->TvSource : CONNECTOR_ONLY | i->Connector;
      ok = true;
    } else {
      ok = ParseInt(value, 0, board ? 3 : 5, target);
    }
    // `given` records whether the most recent value was accepted.
    if (given != nullptr) *given = ok;
    if (!ok)
      error = std::string("expected an input name (") + NameList(false) +
              ") or a number from 0 to " + (board ? "3" : "5");
    return ok;
  };
}

}  // namespace zolhost
