#pragma once
// The one vocabulary of TV standards and inputs that every host program
// (zolcap, zolprobe, the zolvrtsrc element) and the documentation use.
// Names are lower case with hyphens; a lookup matches a name or one of its
// aliases in any case, with '_' or ' ' taken for '-', so "PAL", "pal_m" and
// "NTSC" work as other video tools spell them.
//
// Each program keeps its own numbers beside the names: zolprobe and the
// viewer number standards and connectors as the board does (the board
// index and connector), zolcap as a capture driver does (the library's
// standard code and TV source code).

#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/Options.h"

namespace zolhost {

struct StandardName {
  const char* Name;
  const char* Aliases;     // blank-separated, may be empty
  const char* Label;       // the viewer's menu label
  int Index;               // board standard index 0-7; -1 for "keep"
  int DriverCode;          // SetVideoStandard's code
  int LinesPerField;       // 240 or 288: the tallest picture one field gives
  int FieldPeriod;         // microseconds
  int RateNumerator;       // frame rate (two fields): 25/1 or 30000/1001
  int RateDenominator;
  // The widest picture a standard captures; the full picture is this wide.
  int FullWidth() const { return LinesPerField == 240 ? 640 : 768; }
};

// The eight board standards in board index order, then "keep" (driver
// codes 6 and 8: the library stays on the standard it has, which is NTSC
// after Init, so "keep" carries NTSC's lines and rates).
const std::vector<StandardName>& Standards();
// By name or alias; null when unknown. "keep" is found too.
const StandardName* FindStandard(std::string_view name);
const StandardName* StandardByIndex(int index);        // 0-7, else null
const StandardName* StandardByDriverCode(int code);    // 0-9, else null (6, 8: keep)

struct InputName {
  const char* Name;
  const char* Aliases;
  const char* Label;   // the viewer's menu label
  int Connector;       // board connector index 0-3
  int TvSource;        // SetTVParam's TV source code; -1: none (SetVideoSource with the connector)
  const char* Description;
};

// In the order of their value in the zolvrtsrc element: the four board
// connectors in connector order, then the tuner on the cable plan.
const std::vector<InputName>& Inputs();
const InputName* FindInput(std::string_view name);
const InputName* InputByConnector(int connector);  // 0-3 (1: the broadcast tuner)
const InputName* InputByTvSource(int code);        // 0-5 except 3, else null

// The tables as --list-standards and --list-inputs print them: one line per
// entry with the name, the program's own number (by board index and
// connector, or by driver code and TV source code), and what it is.
enum class Numbering { Board, Driver };
std::string StandardTable(Numbering numbering);
std::string InputTable(Numbering numbering);

// Option stores that take a name or the program's own number. The number
// ranges are those each program documented before names existed.
// StandardOption stores the board index or the driver code. InputOption
// stores the connector or the TV source code; with driver numbering an
// input without a TV source code is stored as CONNECTOR_ONLY | connector.
constexpr int CONNECTOR_ONLY = 0x100;
OptionStore StandardOption(int& target, Numbering numbering);
OptionStore InputOption(int& target, Numbering numbering, bool* given = nullptr);

}  // namespace zolhost
