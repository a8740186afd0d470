/*
 * Reads and saves the bilinear-filter choice and four TV values as decimal text under two
 * HKEY_LOCAL_MACHINE keys. Loads create a key that is absent and record, per value, whether it was
 * read, missing or unusable. Saves consult that record, so a value is written only under the
 * conditions the load left, and a value that was not short REG_SZ text is never overwritten.
 * OpenKey closes the key on every path out of a scope. The TV checks and writes run under
 * PanelLock.
 */
#include "display_panel/SettingsStore.h"

#include <string>

#include "display_panel/PanelLock.h"
#include "platform/base/Registry.h"

namespace vrtpanel {

using namespace platform;

namespace {

constexpr char BF_KEY[] = "SOFTWARE\\Zeveduvud\\BF";
constexpr char TV_KEY[] = "SOFTWARE\\Zeveduvud\\TV";
// The order matches the targets filled at load and the values written at save: mode, filter size,
// scan type, standard.
constexpr const char* TV_NAMES[TV_VALUES] = {"TVEnable", "FilterSize", "ScanType", "TVStandard"};
// A number's text is read into four bytes at most.
constexpr DWORD NUMBER_BYTES = 4;

// Closes the key when the scope ends.
struct OpenKey {
  HKEY key = nullptr;
  ~OpenKey() {
    if (key) RegCloseKey(key);
  }
  bool Open(const char* path) {
    // RegOpenKey only opens an existing key; on failure the handle is reset so the destructor
    // closes nothing.
    if (RegOpenKey(HKEY_LOCAL_MACHINE, path, &key) == 0) return true;
    key = nullptr;
    return false;
  }
};

LoadResult CreateOrOpen(const char* path, OpenKey* key) {
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                     nullptr, &key->key, &disposition) != 0) {
    key->key = nullptr;
    return LoadResult::Unavailable;
  }
  // A newly created key has no values yet, which Created records for the save.
  return disposition == REG_CREATED_NEW_KEY ? LoadResult::Created : LoadResult::Read;
}

// A number value as it is stored now. Only REG_SZ text that fits the four
// bytes is a number: anything else is not converted (a REG_DWORD 2 would
// read as the text "\2" and so as 0) and must stay untouched.
ValueState ReadNumber(HKEY key, const char* name, std::int32_t* number) {
  char text[NUMBER_BYTES] = {};
  DWORD size = sizeof text;
  DWORD type = 0;
  const LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  // An absent value is told apart from one that exists but cannot be used.
  if (result == ERROR_FILE_NOT_FOUND) return ValueState::Missing;
  if (result != 0 || type != REG_SZ) return ValueState::Unusable;
  *number = DecimalPrefix(text, size);
  return ValueState::Read;
}

// Whether the value still holds what the load found.
bool StillAsLoaded(HKEY key, const char* name, ValueState loaded, std::int32_t number) {
  std::int32_t now = 0;
  const ValueState state = ReadNumber(key, name, &now);
  // A value missing at load counts as unchanged only while it is still missing.
  if (loaded == ValueState::Missing) return state == ValueState::Missing;
  return loaded == ValueState::Read && state == ValueState::Read && now == number;
}

void WriteText(HKEY key, const char* name, const std::string& text, DWORD size) {
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

}  // namespace

// "  -42" of length 5 gives -42 and "+7x" gives 7. Text without digits gives 0, and the stored
// terminator ends the digits like any non-digit.
std::int32_t DecimalPrefix(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Accumulation stops once the value passes the 32-bit maximum.
    if (value > INT32_MAX) break;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

StoredBilinear LoadBilinearChoice() {
  OpenKey key;
  StoredBilinear stored;
  stored.result = CreateOrOpen(BF_KEY, &key);
  // An existing key whose value is absent or unusable counts as Unavailable, so
  // BilinearUnchangedSince then returns false.
  if (stored.result == LoadResult::Read &&
      ReadNumber(key.key, "BilinearFilter", &stored.number) != ValueState::Read)
    stored.result = LoadResult::Unavailable;
  return stored;
}

void SaveBilinearChoice(BilinearChoice choice) {
  if (choice == BilinearChoice::None) return;
  OpenKey key;
  // Saving only opens the key and never creates it.
  if (!key.Open(BF_KEY)) return;
  WriteText(key.key, "BilinearFilter", std::to_string(static_cast<int>(choice)), 1);
}

bool BilinearUnchangedSince(const StoredBilinear& loaded) {
  OpenKey key;
  if (loaded.result == LoadResult::Unavailable || !key.Open(BF_KEY)) return false;
  // A Created load means the value was absent at load time.
  const ValueState state = loaded.result == LoadResult::Created ? ValueState::Missing : ValueState::Read;
  return StillAsLoaded(key.key, "BilinearFilter", state, loaded.number);
}

LoadResult LoadTvSettings(TvSettings* settings, std::int32_t* standard, TvLoad* load) {
  OpenKey key;
  TvLoad found;
  found.result = CreateOrOpen(TV_KEY, &key);
  // Written before the defaults, so a caller sees Unavailable while the settings stay untouched.
  if (load) *load = found;
  if (found.result == LoadResult::Unavailable) return found.result;
  *settings = TvSettings{0, 3, TV_FIXED_LEVEL, 1};
  *standard = 1;
  if (found.result == LoadResult::Read) {
    std::int32_t* const targets[TV_VALUES] = {&settings->mode, &settings->filterSize, &settings->scanType,
                                              standard};
    for (std::size_t i = 0; i < TV_VALUES; ++i) {
      std::int32_t number = 0;
      found.values[i] = ReadNumber(key.key, TV_NAMES[i], &number);
      if (found.values[i] == ValueState::Read) *targets[i] = number;
    }
  }
  if (load) *load = found;
  return found.result;
}

void SaveTvSettings(const TvSettings& settings, std::int32_t standard, const TvLoad& load) {
  if (load.result == LoadResult::Unavailable) return;
  OpenKey key;
  if (!key.Open(TV_KEY)) return;
  const std::int32_t values[TV_VALUES] = {settings.mode, settings.filterSize, settings.scanType, standard};
  // The check and the write of one panel are not split by another's.
  PanelLock lock;
  for (std::size_t i = 0; i < TV_VALUES; ++i) {
    // A created key starts with the defaults: each is written while the
    // value is still absent.
    const ValueState loaded = load.result == LoadResult::Created ? ValueState::Missing : load.values[i];
    // For a key that existed, a value that was missing or unusable at load is left as it is.
    if (load.result == LoadResult::Read && loaded != ValueState::Read) continue;
    if (!StillAsLoaded(key.key, TV_NAMES[i], loaded, values[i])) continue;
    std::string text = std::to_string(values[i]);
    WriteText(key.key, TV_NAMES[i], text, static_cast<DWORD>(text.size() + 1));
  }
}

}  // namespace vrtpanel
