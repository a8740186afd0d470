#pragma once
// Fixture for board tests: a fresh Windows directory and a board back at
// power-on for every test.

#include <gtest/gtest.h>

#include <string>

#include "board/Board.h"
#include "platform/base/Faults.h"
#include "platform/base/Profile.h"
#include "tests/support/TempWindowsDirectory.h"

namespace boardtest {

class BoardFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Board().Reset()); }
  void TearDown() override { platform::ClearCallFailures(); }

  static board::Board& Board() { return board::Board::Instance(); }

  // Writes one key of "zolsim.ini" and lets the board read the file again.
  void SetSetting(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(platform::WritePrivateProfileString(section, key, value.c_str(), "zolsim.ini"));
    Board().ReloadSettings();
  }

  zoltest::TempWindowsDirectory windir_;
};

}  // namespace boardtest
