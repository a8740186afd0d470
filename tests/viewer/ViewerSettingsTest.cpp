/*
 * Tests how the viewer's settings are read from, checked against and written to a registry key
 * under HKEY_CURRENT_USER at viewer::SettingsKeyPath. Each test gets its own temporary Windows
 * directory from the fixture. Store plants raw values of any type and size, so the reader is shown
 * values the viewer itself would not write. A write is then read back both raw and through
 * ReadStoredSettings, and platform call failures are forced through the Faults switches.
 */
#include "viewer/ViewerSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/Faults.h"
#include "platform/base/Registry.h"
#include "tests/support/TempWindowsDirectory.h"

namespace {

using namespace platform;
using viewer::ViewerSettings;

class ViewerSettingsTest : public ::testing::Test {
 protected:
  // Stores a value the way another program (or an older run) may have left it.
  void Store(const char* name, DWORD type, const void* data, DWORD size) {
    // Creates the key when it is missing; a failed create or set fails the test here.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, viewer::SettingsKeyPath, 0, "", REG_OPTION_NON_VOLATILE, 0,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void StoreDword(const char* name, std::int32_t value) { Store(name, REG_DWORD, &value, 4); }

  zoltest::TempWindowsDirectory windir_;
};

TEST_F(ViewerSettingsTest, WithoutTheKeyNothingChanges) {
  ViewerSettings settings;
  int connector = 0;
  // With no key the call returns false and leaves the defaults and the caller's connector
  // untouched: standard 4, input 2, output 0.
  EXPECT_FALSE(viewer::ReadStoredSettings(settings, connector));
  EXPECT_EQ(settings.TVStandard, 4);
  EXPECT_EQ(settings.InputFormat, 2);
  EXPECT_EQ(settings.OutputFormat, 0);
  EXPECT_EQ(connector, 0);
}

struct NormaliseCase {
  int inputFormat, outputFormat;
  int expectInput, expectOutput;
};

TEST_F(ViewerSettingsTest, NormalisesWhatTheMenusNeverStore) {
  // In these cases input formats outside 1, 2, 4 and 8 become 2. Output -1 and -2 are kept and -3
  // becomes 0. A positive output above the (normalised) input becomes 0: {16, 4} becomes {2, 0}.
  // TVStandard 12 is left as it is.
  const NormaliseCase cases[] = {
      {3, 0, 2, 0},  {2, 4, 2, 0},   {2, -3, 2, 0}, {2, -1, 2, -1}, {4, 3, 4, 3}, {8, 3, 8, 3},
      {1, -2, 1, -2}, {0, 2, 2, 2}, {16, 4, 2, 0}, {8, 8, 8, 8},   {1, 1, 1, 1}, {-2, -2, 2, -2},
  };
  for (const NormaliseCase& c : cases) {
    ViewerSettings settings;
    settings.InputFormat = c.inputFormat;
    settings.OutputFormat = c.outputFormat;
    settings.TVStandard = 12;
    viewer::NormaliseSettings(settings);
    EXPECT_EQ(settings.InputFormat, c.expectInput) << c.inputFormat << "/" << c.outputFormat;
    EXPECT_EQ(settings.OutputFormat, c.expectOutput) << c.inputFormat << "/" << c.outputFormat;
    EXPECT_EQ(settings.TVStandard, 12);
  }
}

TEST_F(ViewerSettingsTest, TakesOnlyDwordValues) {
  // Only REG_DWORD values are taken. The string here and the 4-byte binary below are ignored even
  // though they have the right size, but the key exists, so the read still returns true.
  Store("TVStandard", REG_SZ, "7", 2);
  StoreDword("InputFormat", 8);
  const std::uint8_t eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  Store("OutputFormat", REG_BINARY, eight, 4);
  ViewerSettings settings;
  int connector = 2;
  EXPECT_TRUE(viewer::ReadStoredSettings(settings, connector));
  EXPECT_EQ(settings.TVStandard, 4);
  EXPECT_EQ(settings.InputFormat, 8);
  EXPECT_EQ(settings.OutputFormat, 0);
  EXPECT_EQ(connector, 2) << "a missing connector keeps the one in force";
}

TEST_F(ViewerSettingsTest, ConnectorIsTakenAsStored) {
  StoreDword("Connector", 7);
  ViewerSettings settings;
  int connector = 0;
  EXPECT_TRUE(viewer::ReadStoredSettings(settings, connector));
  EXPECT_EQ(connector, 7);
}

TEST_F(ViewerSettingsTest, RoundTripsNegativeViewSizesAsTwosComplement) {
  ViewerSettings saved;
  saved.TVStandard = 7;
  saved.InputFormat = 4;
  saved.OutputFormat = -2;
  ASSERT_EQ(viewer::WriteStoredSettings(saved, 3), ERROR_SUCCESS);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, viewer::SettingsKeyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  // Prefilled with 0xAA so that bytes the query did not write can be told apart.
  BYTE bytes[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  DWORD size = sizeof bytes;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueEx(key, "OutputFormat", nullptr, &type, bytes, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  // -2 as a 32-bit little-endian two's complement value is FE FF FF FF.
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0xFF);
  char keyClass[32] = {};
  DWORD classSize = sizeof keyClass;
  ASSERT_EQ(RegQueryInfoKey(key, keyClass, &classSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(keyClass, "ZolDemo");
  RegCloseKey(key);

  ViewerSettings loaded;
  int connector = 0;
  ASSERT_TRUE(viewer::ReadStoredSettings(loaded, connector));
  EXPECT_EQ(loaded.TVStandard, 7);
  EXPECT_EQ(loaded.InputFormat, 4);
  EXPECT_EQ(loaded.OutputFormat, -2);
  EXPECT_EQ(connector, 3);
}

TEST_F(ViewerSettingsTest, ReportsAKeyThatCannotBeCreated) {
  SetCallFails("RegCreateKeyEx", true);
  const LONG error = viewer::WriteStoredSettings(ViewerSettings{}, 0);
  SetCallFails("RegCreateKeyEx", false);
  EXPECT_NE(error, ERROR_SUCCESS);
  char text[64];
  // The error number is written in decimal and then in hex (1011 = 0x3F3), each followed by a
  // space.
  viewer::FormatSaveFailure(text, 1011);
  EXPECT_STREQ(text, "Save settings failed : 1011 3f3 ");
}

}  // namespace
