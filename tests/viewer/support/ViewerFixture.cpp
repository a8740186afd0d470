/*
 * Implements a gtest fixture that runs the viewer against the simulated board. SetUp resets the
 * app and board singletons, registers resources from the running module and installs a message-box
 * responder that records each box into boxes_ and answers IDOK. Tests drive the viewer through
 * Start, Pump and CloseAndRun, which share the App() singleton and this thread's message queue.
 * They inspect it through helpers that read the menu, the windows, the status bar and the
 * registry. TearDown undoes what a test left: it closes a live main window through the normal loop
 * or shuts down, drains the queue, clears call failures and the responder, and resets the app
 * again.
 */
#include "tests/viewer/support/ViewerFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "board/Board.h"
#include "capture_core/OverlayOutput.h"
#include "platform/base/Faults.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Threads.h"
#include "platform/base/WindowsDirectory.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "viewer/MainWindow.h"
#include "viewer/Resources.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerSettings.h"

namespace viewertest {

using namespace platform;

// gtest finds this through argument lookup to print Box values in failure messages, as {caption:
// "text"} with " owned" added only when the box had an owner window.
void PrintTo(const Box& box, std::ostream* out) {
  *out << "{" << box.caption << ": \"" << box.text << "\"" << (box.owned ? " owned" : "") << "}";
}

void ViewerFixture::SetUp() {
  // Both singletons start every test fresh, so state from an earlier test cannot leak into this
  // one.
  viewer::ResetApp();
  board::Board::Instance().Reset();
  // Resources are registered against the test executable's own module, the same handle Start
  // passes to the app.
  viewer::RegisterViewerResources(GetModuleHandle(nullptr));
  // The lambda captures this, so TearDown must clear it before the fixture goes away; a box counts
  // as owned when the request names an owner window.
  SetMessageBoxResponder([this](const MessageBoxRequest& request) {
    boxes_.push_back({request.caption, request.text, request.owner != nullptr});
    return IDOK;
  });
}

void ViewerFixture::TearDown() {
  viewer::ViewerApp& app = viewer::App();
  // IsWindow guards against a handle that is still stored but whose window was already destroyed.
  if (app.MainWindow != nullptr && IsWindow(app.MainWindow)) {
    // A test that left the viewer running: close it the ordinary way.
    CloseAndRun();
  } else {
    // No live window: release what a start created without running the message loop.
    app.Shutdown();
  }
  // Drop whatever a failed start left in the queue, its quit message included.
  MSG message;
  // The empty body discards every pending message, so the next test's Pump does not meet a stale
  // WM_QUIT and set quit_ at once.
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Clears the call failures set for this test so they cannot reach the next one.
  ClearCallFailures();
  SetMessageBoxResponder({});
  viewer::ResetApp();
}

void ViewerFixture::WriteFile(const std::string& name, const std::string& text) const {
  // The temporary stream is opened in binary mode so the text is written byte for byte; it closes
  // at the end of the statement, so the file is complete before any board reset.
  std::ofstream(ResolveInWindowsDirectory(name.c_str()), std::ios::binary) << text;
  // Rewriting zolsim.ini, the simulated board's file, resets the board so its next use starts from
  // the new contents.
  if (name == "zolsim.ini") board::Board::Instance().Reset();
}

std::string ViewerFixture::ReadFile(const std::string& name) const {
  // A missing file leaves the stream unopened and the result is an empty string.
  std::ifstream in(ResolveInWindowsDirectory(name.c_str()), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ViewerFixture::FileExists(const std::string& name) const {
  return std::filesystem::exists(ResolveInWindowsDirectory(name.c_str()));
}

bool ViewerFixture::Start() { return viewer::App().Start(GetModuleHandle(nullptr), SW_SHOWNORMAL); }

void ViewerFixture::Pump(int ms) {
  // The steady clock keeps the deadline immune to changes of the wall clock.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MSG message;
  while (std::chrono::steady_clock::now() < end) {
    // All pending messages are drained before the time is checked again, so a long burst can run
    // past the deadline.
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is not dispatched; the rest of the queue stays for TearDown to drain.
      if (message.message == WM_QUIT) {
        quit_ = true;
        return;
      }
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
    // Yields between polls so timers can come due without spinning; the total may overshoot ms by
    // a few milliseconds.
    Sleep(2);
  }
}

int ViewerFixture::CloseAndRun() {
  // Posted, not sent, so the close is handled inside Run's own loop, which then returns the exit
  // code.
  PostMessage(viewer::App().MainWindow, WM_CLOSE, 0, 0);
  return viewer::App().Run();
}

void ViewerFixture::ShutdownAfterFailedStart() { viewer::App().Shutdown(); }

bool ViewerFixture::Checked(int id) const {
  HMENU menu = GetMenu(viewer::App().MainWindow);
  // No main window or no menu bar reads as unchecked.
  if (menu == nullptr) return false;
  const UINT state = GetMenuState(menu, UINT(id), MF_BYCOMMAND);
  // GetMenuState returns 0xFFFFFFFF for an id not in the menu, which also reads as unchecked.
  return state != 0xFFFFFFFFu && (state & MF_CHECKED) != 0;
}

std::vector<int> ViewerFixture::CheckedItems() const {
  std::vector<int> checked;
  // Only this fixed id range is scanned, in ascending order, so the result is ascending and ids
  // outside it are never reported.
  for (int id = 40001; id <= 40029; ++id) {
    if (Checked(id)) checked.push_back(id);
  }
  return checked;
}

viewer::ViewSize ViewerFixture::ClientView() const {
  const viewer::ViewerApp& app = viewer::App();
  RECT client;
  GetClientRect(app.MainWindow, &client);
  int statusHeight = 0;
  if (app.StatusBar != nullptr) {
    RECT bar;
    GetWindowRect(app.StatusBar, &bar);
    statusHeight = bar.bottom - bar.top;
  }
  // Client height minus the status bar's window height, e.g. a 640x480 client over a 20-pixel bar
  // gives 640x460.
  return {client.right - client.left, client.bottom - client.top - statusHeight};
}

viewer::ViewSize ViewerFixture::VideoWindowSize() const {
  const viewer::ViewerApp& app = viewer::App();
  // A value-initialised size when there is no output or it has no window yet.
  if (app.Output == nullptr || app.Output->Window == nullptr) return {};
  RECT rect;
  // Window rectangle, so any border is included.
  GetWindowRect(app.Output->Window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::string ViewerFixture::StatusText(int part) const {
  return StatusBarPartText(viewer::App().StatusBar, part);
}

bool ViewerFixture::StoredDword(const char* name, std::int32_t& value) const {
  HKEY key = nullptr;
  // On any failure value is left unchanged.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, viewer::SettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // A four-byte buffer: a longer stored value fails the query instead of being cut.
  BYTE bytes[4] = {};
  DWORD size = sizeof bytes;
  DWORD type = REG_NONE;
  const LONG result = RegQueryValueEx(key, name, nullptr, &type, bytes, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != 4) return false;
  // Assembled in little-endian order whatever the host, e.g. bytes 10 27 00 00 (hex) give 10000
  // and four FF bytes give -1.
  value = std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                       std::uint32_t(bytes[3]) << 24);
  return true;
}

bool ViewerFixture::SettingsKeyExists() const {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, viewer::SettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void ViewerFixture::DeleteSettingsKey() const {
  // The result is ignored, so a key that does not exist is no error.
  RegDeleteKey(HKEY_CURRENT_USER, viewer::SettingsKeyPath);
}

void ViewerFixture::Store(const char* name, DWORD type, const void* data, DWORD size) const {
  HKEY key = nullptr;
  // On failure ASSERT_EQ returns from this helper only; the caller keeps running unless it checks
  // HasFatalFailure.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, viewer::SettingsKeyPath, 0, "", REG_OPTION_NON_VOLATILE, 0, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  // The write's result is not checked.
  RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

}  // namespace viewertest
