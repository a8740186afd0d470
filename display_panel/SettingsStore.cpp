#include "display_panel/SettingsStore.h"

#include <string>

#include "platform/base/Registry.h"

namespace vrtpanel {

using namespace platform;

namespace {

constexpr char BF_KEY[] = "SOFTWARE\\Zeveduvud\\BF";
constexpr char TV_KEY[] = "SOFTWARE\\Zeveduvud\\TV";
// A number's text is read into four bytes at most.
constexpr DWORD NUMBER_BYTES = 4;

// Closes the key when the scope ends.
struct OpenKey {
  HKEY key = nullptr;
  ~OpenKey() {
    if (key) RegCloseKey(key);
  }
};

LoadResult CreateOrOpen(const char* path, OpenKey* key) {
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                     nullptr, &key->key, &disposition) != 0) {
    key->key = nullptr;
    return LoadResult::Unavailable;
  }
  return disposition == REG_CREATED_NEW_KEY ? LoadResult::Created : LoadResult::Read;
}

// False when the value is missing or does not fit the four bytes: the
// buffer then holds nothing that was read, so it is not converted.
bool ReadNumber(HKEY key, const char* name, std::int32_t* number) {
  char text[NUMBER_BYTES] = {};
  DWORD size = sizeof text;
  DWORD type = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != 0) return false;
  *number = DecimalPrefix(text, size);
  return true;
}

void WriteText(HKEY key, const char* name, const std::string& text, DWORD size) {
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

}  // namespace

std::int32_t DecimalPrefix(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) break;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

StoredBilinear LoadBilinearChoice() {
  OpenKey key;
  StoredBilinear stored;
  stored.result = CreateOrOpen(BF_KEY, &key);
  if (stored.result == LoadResult::Read && !ReadNumber(key.key, "BilinearFilter", &stored.number))
    stored.result = LoadResult::Unavailable;
  return stored;
}

void SaveBilinearChoice(BilinearChoice choice) {
  if (choice == BilinearChoice::None) return;
  OpenKey key;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, BF_KEY, &key.key) != 0) {
    key.key = nullptr;
    return;
  }
  WriteText(key.key, "BilinearFilter", std::to_string(static_cast<int>(choice)), 1);
}

LoadResult LoadTvSettings(TvSettings* settings, std::int32_t* standard) {
  OpenKey key;
  LoadResult result = CreateOrOpen(TV_KEY, &key);
  if (result == LoadResult::Unavailable) return result;
  *settings = TvSettings{0, 3, TV_FIXED_LEVEL, 1};
  *standard = 1;
  if (result == LoadResult::Read) {
    ReadNumber(key.key, "TVEnable", &settings->mode);
    ReadNumber(key.key, "FilterSize", &settings->filterSize);
    ReadNumber(key.key, "ScanType", &settings->scanType);
    ReadNumber(key.key, "TVStandard", standard);
  }
  return result;
}

void SaveTvSettings(const TvSettings& settings, std::int32_t standard) {
  OpenKey key;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, TV_KEY, &key.key) != 0) {
    key.key = nullptr;
    return;
  }
  const std::pair<const char*, std::int32_t> values[] = {{"TVEnable", settings.mode},
                                                         {"FilterSize", settings.filterSize},
                                                         {"ScanType", settings.scanType},
                                                         {"TVStandard", standard}};
  for (const auto& [name, value] : values) {
    std::string text = std::to_string(value);
    WriteText(key.key, name, text, static_cast<DWORD>(text.size() + 1));
  }
}

}  // namespace vrtpanel
