#pragma once
// A viewer on the simulated board, headless, in a fresh Windows directory:
// message boxes are recorded (and answered OK), the process-wide record is
// reset around every test, and helpers read the window tree and the files.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/Registry.h"
#include "platform/base/Types.h"
#include "tests/support/TempWindowsDirectory.h"
#include "viewer/ViewSize.h"

namespace viewertest {

struct Box {
  std::string caption;
  std::string text;
  bool owned = false;
  bool operator==(const Box& other) const = default;
};
void PrintTo(const Box& box, std::ostream* out);

class ViewerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file of the Windows directory (zolsim.ini, ruk.ini).
  void WriteFile(const std::string& name, const std::string& text) const;
  std::string ReadFile(const std::string& name) const;
  bool FileExists(const std::string& name) const;

  // Start-up with the show command SW_SHOWNORMAL.
  bool Start();
  // Dispatches the thread's messages for about ms milliseconds (timers too).
  // A quit message ends it early and is remembered in quit_.
  void Pump(int ms);
  // Closes the way WM_CLOSE does and runs the loop to its end; the exit code.
  int CloseAndRun();
  // After a failed start: what the program entry does next.
  void ShutdownAfterFailedStart();

  // The main window's menu state for an id: checked, grayed.
  bool Checked(int id) const;
  // Every command id of the menu that carries a check mark.
  std::vector<int> CheckedItems() const;
  // Size of the main window's client area above the status bar, and of the
  // "myVideo" window.
  viewer::ViewSize ClientView() const;
  viewer::ViewSize VideoWindowSize() const;
  std::string StatusText(int part) const;

  // A registry value of the viewer's key: true and the 32-bit value when it
  // exists as REG_DWORD.
  bool StoredDword(const char* name, std::int32_t& value) const;
  bool SettingsKeyExists() const;
  void DeleteSettingsKey() const;
  // Stores a value into the viewer's key, as an earlier run may have left it.
  void Store(const char* name, platform::DWORD type, const void* data, platform::DWORD size) const;
  void StoreDword(const char* name, std::int32_t value) const { Store(name, platform::REG_DWORD, &value, 4); }

  zoltest::TempWindowsDirectory windir_;
  std::vector<Box> boxes_;
  bool quit_ = false;
  bool running_ = false;
};

}  // namespace viewertest
