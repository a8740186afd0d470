#pragma once
// The viewer's stored selections: TV standard, capture divisor and view size,
// kept with the input connector under HKEY_CURRENT_USER from one run to the
// next. Everything here runs on the user-interface thread.

#include "platform/base/Types.h"

namespace viewer {

inline constexpr char SettingsKeyPath[] = "Software\\Ruk Solvenar\\ZOL TV S3";
inline constexpr char SettingsKeyClass[] = "ZolDemo";

struct ViewerSettings {
  // TV standard code 0..7 (0 NTSC ... 4 PAL B/G/I ... 7 SECAM); not range-checked.
  int TVStandard = 4;
  // Capture divisor N: the picture is captured at 1/N of the full size.
  int InputFormat = 2;
  // View size: 0 (or -1) the capture size, -2 twice it, 1/2/4 the full
  // picture divided by the code.
  int OutputFormat = 0;
};

// Reads the stored values into settings and connector. A value counts only
// when it is a REG_DWORD; the connector is taken as stored whatever its type,
// and keeps its value when missing. Returns false when the key cannot be
// opened: then nothing has been touched and the caller selects no connector.
bool ReadStoredSettings(ViewerSettings& settings, int& connector);

// Brings read values back into the ranges the menus keep: a divisor other
// than 1, 2, 4 or 8 becomes 2, then a view size above the divisor or below
// -2 becomes 0. The TV standard is left alone.
void NormaliseSettings(ViewerSettings& settings);

// Creates or opens the key (class "ZolDemo") and stores all four values as
// REG_DWORD. Answers the error of creating the key, else the first error of
// a single value (every value is still tried, as a partial save is better
// than none, but a lost selection is not reported as saved), or
// ERROR_SUCCESS.
platform::LONG WriteStoredSettings(const ViewerSettings& settings, int connector);

// The user-visible text for a failed save ("Save settings failed : %d %x ").
void FormatSaveFailure(char* buffer, platform::LONG error);

}  // namespace viewer
