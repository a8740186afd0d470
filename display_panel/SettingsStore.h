#pragma once
// The panel's values in the registry under HKEY_LOCAL_MACHINE, where the
// display driver reads them: the bilinear filter choice ("SOFTWARE\Zeveduvud\BF")
// and the TV output settings ("SOFTWARE\Zeveduvud\TV"). All values are REG_SZ
// decimal text; "BilinearFilter" is the digit alone, one byte without a
// terminating zero, as the driver and earlier installations keep it.
//
// What the user stored is kept. A value is taken only as REG_SZ text of at
// most a number's four bytes; one of another type or longer is not taken
// and never written over. At close the page writes back only what it read
// (or what a key it created starts with) and only while the registry
// still holds that same number: a value that another panel or the user
// changed meanwhile stays as they left it.
//
// Threads: the page's thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "display_panel/BoardControl.h"

namespace vrtpanel {

// Stored choice numbers; the page's button id is 1012 + the number.
enum class BilinearChoice { Auto = 0, AlwaysOn = 1, AlwaysOff = 2, None = -1 };

enum class LoadResult { Created, Read, Unavailable };

// How one value was found.
enum class ValueState {
  Missing,   // no such value
  Read,      // REG_SZ text of at most four bytes: its number was taken
  Unusable,  // another type, or longer than four bytes: left as stored
};

struct StoredBilinear {
  LoadResult result = LoadResult::Unavailable;
  int number = 0;  // with Read only; any number the value held
};

// A key made by this call counts as Created and writes nothing. A value that
// is missing, not REG_SZ or longer than a number's four bytes reads as
// Unavailable.
StoredBilinear LoadBilinearChoice();
// Writes the choice ("0", "1" or "2", one byte). Nothing for None or when
// the key does not exist.
void SaveBilinearChoice(BilinearChoice choice);
// Whether the registry still holds what the load found: the number read,
// or no value at all in a key the load created.
bool BilinearUnchangedSince(const StoredBilinear& loaded);

// TVEnable, FilterSize, ScanType, TVStandard: the stored order.
inline constexpr std::size_t TV_VALUES = 4;
struct TvLoad {
  LoadResult result = LoadResult::Unavailable;
  std::array<ValueState, TV_VALUES> values{ValueState::Missing, ValueState::Missing, ValueState::Missing,
                                           ValueState::Missing};
};

// Created: the defaults 0, 3, 32768, 1 and standard 1. Read: the stored
// values, fixedLevel always 32768; a value that is missing or not taken
// keeps its default. Unavailable: settings and standard keep what they
// held. *load (may be null) says how each value was found.
LoadResult LoadTvSettings(TvSettings* settings, std::int32_t* standard, TvLoad* load = nullptr);
// TVEnable, FilterSize, ScanType, TVStandard, in this order, each as signed
// decimal text with its terminating zero; fixedLevel is not stored. Only
// the values load found (read, or defaults of a key it created) are
// written, and each only while the registry still holds that number (for
// a created key: still no value). Nothing when the key is gone.
void SaveTvSettings(const TvSettings& settings, std::int32_t standard, const TvLoad& load);

// The leading decimal number of text: blanks and a sign allowed, stops at
// the first non-digit, 0 without digits.
std::int32_t DecimalPrefix(const char* text, std::size_t length);

}  // namespace vrtpanel
