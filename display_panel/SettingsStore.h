#pragma once
// The panel's values in the registry under HKEY_LOCAL_MACHINE, where the
// display driver reads them: the bilinear filter choice ("SOFTWARE\Zeveduvud\BF")
// and the TV output settings ("SOFTWARE\Zeveduvud\TV"). All values are REG_SZ
// decimal text; "BilinearFilter" is the digit alone, one byte without a
// terminating zero, as the driver and earlier installations keep it.
//
// Threads: the page's thread.

#include <cstdint>

#include "display_panel/BoardControl.h"

namespace vrtpanel {

// Stored choice numbers; the page's button id is 1012 + the number.
enum class BilinearChoice { Auto = 0, AlwaysOn = 1, AlwaysOff = 2, None = -1 };

enum class LoadResult { Created, Read, Unavailable };

struct StoredBilinear {
  LoadResult result = LoadResult::Unavailable;
  int number = 0;  // with Read only; any number the value held
};

// A key made by this call counts as Created and writes nothing. A value that
// is missing or longer than a number's four bytes reads as Unavailable.
StoredBilinear LoadBilinearChoice();
// Writes nothing for None or when the key does not exist.
void SaveBilinearChoice(BilinearChoice choice);

// Created: the defaults 0, 3, 32768, 1 and standard 1. Read: the stored
// values, fixedLevel always 32768; a missing value keeps its default.
// Unavailable: settings and standard keep what they held.
LoadResult LoadTvSettings(TvSettings* settings, std::int32_t* standard);
// TVEnable, FilterSize, ScanType, TVStandard, in this order, each with its
// terminating zero; fixedLevel is not stored. Nothing when the key is gone.
void SaveTvSettings(const TvSettings& settings, std::int32_t standard);

// The leading decimal number of text: blanks and a sign allowed, stops at
// the first non-digit, 0 without digits.
std::int32_t DecimalPrefix(const char* text, std::size_t length);

}  // namespace vrtpanel
