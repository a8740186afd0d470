/*
 * Reads, normalises and writes the viewer's four stored values in one registry key. Each value
 * passes through a 4-byte buffer converted by hand between int and least-significant-first bytes,
 * so the stored layout does not depend on the host's byte order. KeyHolder closes the key on every
 * return from ReadStoredSettings and WriteStoredSettings. ReadDword changes a setting only when
 * the query succeeds with type REG_DWORD; WriteDword keeps the first failing result while every
 * value is still written.
 */
#include "viewer/ViewerSettings.h"

#include <cstring>

#include "platform/base/Format.h"
#include "platform/base/Registry.h"

namespace viewer {
namespace {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;

// Closes the key on every path out.
class KeyHolder {
 public:
  KeyHolder() = default;
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  ~KeyHolder() {
    if (Key != nullptr) platform::RegCloseKey(Key);
  }
  HKEY Key = nullptr;
};

// Stored values are 32-bit two's complement, least significant byte first.
std::int32_t FromBytes(const BYTE (&bytes)[4]) {
  // Example: the bytes FE FF FF FF give 0xFFFFFFFE, which returns as -2, the view size code for
  // twice the capture size.
  const std::uint32_t value = std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) |
                              (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[3]) << 24);
  return static_cast<std::int32_t>(value);
}

void ToBytes(std::int32_t signedValue, BYTE (&bytes)[4]) {
  const auto value = static_cast<std::uint32_t>(signedValue);
  // Shifting the unsigned copy makes -2 come out as the bytes FE FF FF FF.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

void ReadDword(HKEY key, const char* name, int& setting) {
  BYTE buffer[4] = {0, 0, 0, 0};
  DWORD size = sizeof buffer;
  DWORD type = platform::REG_NONE;
  if (platform::RegQueryValueEx(key, name, nullptr, &type, buffer, &size) == platform::ERROR_SUCCESS &&
      type == platform::REG_DWORD) {
    setting = FromBytes(buffer);
  }
}

// Keeps the first error in error.
void WriteDword(HKEY key, const char* name, int value, platform::LONG& error) {
  BYTE buffer[4];
  ToBytes(value, buffer);
  const platform::LONG result = platform::RegSetValueEx(key, name, 0, platform::REG_DWORD, buffer, sizeof buffer);
  // Example: if the second and fourth writes fail, the second write's result is the one returned.
  if (error == platform::ERROR_SUCCESS) error = result;
}

}  // namespace

bool ReadStoredSettings(ViewerSettings& settings, int& connector) {
  KeyHolder key;
  if (platform::RegOpenKeyEx(HKEY_CURRENT_USER, SettingsKeyPath, 0, 0, &key.Key) != platform::ERROR_SUCCESS) {
    // Set to null so that the holder's destructor closes nothing after a failed open.
    key.Key = nullptr;
    return false;
  }
  ReadDword(key.Key, "TVStandard", settings.TVStandard);
  ReadDword(key.Key, "InputFormat", settings.InputFormat);
  ReadDword(key.Key, "OutputFormat", settings.OutputFormat);
  // A missing value, or one of another type, keeps the connector in force,
  // which is then simply selected again: a string "1" is not connector 49.
  ReadDword(key.Key, "Connector", connector);
  return true;
}

void NormaliseSettings(ViewerSettings& settings) {
  const int n = settings.InputFormat;
  // Example: a stored divisor of 3 becomes 2; a stored view size of 4 then exceeds 2 and becomes
  // 0.
  if (n != 1 && n != 2 && n != 4 && n != 8) settings.InputFormat = 2;
  // Runs after the divisor has been corrected, so the view size is checked against the corrected
  // divisor.
  if (settings.OutputFormat > settings.InputFormat || settings.OutputFormat < -2) settings.OutputFormat = 0;
}

platform::LONG WriteStoredSettings(const ViewerSettings& settings, int connector) {
  KeyHolder key;
  DWORD disposition = 0;
  // disposition is never read, so a newly created key and an existing one are treated alike.
  const platform::LONG error =
      platform::RegCreateKeyEx(HKEY_CURRENT_USER, SettingsKeyPath, 0, SettingsKeyClass,
                               platform::REG_OPTION_NON_VOLATILE, 0, nullptr, &key.Key, &disposition);
  if (error != platform::ERROR_SUCCESS) {
    key.Key = nullptr;
    return error;
  }
  platform::LONG valueError = platform::ERROR_SUCCESS;
  WriteDword(key.Key, "TVStandard", settings.TVStandard, valueError);
  WriteDword(key.Key, "InputFormat", settings.InputFormat, valueError);
  WriteDword(key.Key, "OutputFormat", settings.OutputFormat, valueError);
  WriteDword(key.Key, "Connector", connector, valueError);
  return valueError;
}

void FormatSaveFailure(char* buffer, platform::LONG error) {
  // The same error is printed twice, in decimal and in hexadecimal.
  platform::wsprintf(buffer, "Save settings failed : %d %x ", error, error);
}

}  // namespace viewer
