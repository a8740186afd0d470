/*
 * Implements the shared test fixtures: a temporary settings directory exported through ZOL_WINDIR,
 * a message-box responder that records each request, a field sink that counts and keeps its calls,
 * and helpers that wait on the board's status queries or count threads. The recorders and the sink
 * guard their vectors with a mutex, so tests can read them while other threads add to them.
 * BoardTest holds the directory and the recorder as members, so both exist before SetUp resets the
 * board and before any settings are read.
 */
#include "tests/capture_core/support/CaptureTestSupport.h"

#include <dirent.h>
#include <thread>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/Board.h"
#include "board/ZolApi32/ZolApi32.h"
#include "platform/base/Faults.h"

namespace testsupport {

TemporaryWindowsDirectory::TemporaryWindowsDirectory() {
  if (const char* previous = std::getenv("ZOL_WINDIR")) {
    PreviousValue = previous;
    HadPreviousValue = true;
  }
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable,
  // zero-terminated buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "zolwin-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // If mkdtemp fails, Directory stays empty: ZOL_WINDIR is set to the empty string and the
  // destructor removes nothing.
  if (mkdtemp(buffer.data()) != nullptr) Directory = buffer.data();
  setenv("ZOL_WINDIR", Directory.c_str(), 1);
}

TemporaryWindowsDirectory::~TemporaryWindowsDirectory() {
  if (HadPreviousValue)
    setenv("ZOL_WINDIR", PreviousValue.c_str(), 1);
  else
    unsetenv("ZOL_WINDIR");
  // Errors go into ignored, so a failed removal does not throw out of the destructor.
  std::error_code ignored;
  if (!Directory.empty()) std::filesystem::remove_all(Directory, ignored);
}

void TemporaryWindowsDirectory::WriteFile(const std::string& name, const std::string& text) const {
  std::ofstream out(std::filesystem::path(Directory) / name, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string TemporaryWindowsDirectory::ReadFile(const std::string& name) const {
  std::ifstream in(std::filesystem::path(Directory) / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

MessageBoxRecorder::MessageBoxRecorder() {
  // The responder captures this; the destructor clears it, so no box reaches a destroyed recorder.
  platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
    std::lock_guard lock(Mutex);
    Recorded.push_back(request);
    return platform::MessageBoxDefaultButton(request.type);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::SetMessageBoxResponder({}); }

std::vector<platform::MessageBoxRequest> MessageBoxRecorder::Boxes() const {
  std::lock_guard lock(Mutex);
  return Recorded;
}

void MessageBoxRecorder::Clear() {
  std::lock_guard lock(Mutex);
  Recorded.clear();
}

void RecordingSink::OnField(const platform::BYTE* fieldStart, int parity, int pitch, int buffer) {
  RecordedField field{fieldStart, parity, pitch, buffer};
  {
    std::lock_guard lock(Mutex);
    // Capacity 0 records nothing but still counts calls. At capacity the oldest field goes first:
    // with capacity 2, fields A, B and C leave B and C.
    if (Capacity > 0 && Recorded.size() >= Capacity) Recorded.erase(Recorded.begin());
    if (Capacity > 0) Recorded.push_back(field);
  }
  // The count and the callback run after the lock is released, so OnEachField may call Fields or
  // Clear without deadlocking on the non-recursive mutex.
  FieldCallCount.fetch_add(1);
  if (OnEachField) OnEachField(field);
}

bool RecordingSink::NegotiateWindow(platform::RECT& need, int width, int height,
                                    int linesPerField, int standard) {
  // Width and lines are stored even when Negotiate replaces the rectangle, so OnStart always sets
  // the window from them. By default, 240 lines at width 720 give left 0, top 22, right 720,
  // bottom 262.
  NegotiateCallCount.fetch_add(1);
  NegotiatedWidth = width;
  NegotiatedLines = linesPerField;
  if (Negotiate) return Negotiate(need, width, height, linesPerField, standard);
  need.left = 0;
  need.top = FirstActiveLine(linesPerField);
  need.right = width;
  need.bottom = need.top + linesPerField;
  return true;
}

bool RecordingSink::OnStart() {
  StartCallCount.fetch_add(1);
  if (SetsVideoWindow) {
    auto lines = static_cast<std::uint16_t>(NegotiatedLines);
    auto width = static_cast<std::uint16_t>(NegotiatedWidth);
    ZolSetWindow(1, static_cast<std::uint16_t>(FirstActiveLine(NegotiatedLines)), lines, lines, 0,
                 width, width, 0, 0);
  }
  return true;
}

bool RecordingSink::OnStop() {
  StopCallCount.fetch_add(1);
  return true;
}

std::vector<RecordedField> RecordingSink::Fields() const {
  std::lock_guard lock(Mutex);
  return Recorded;
}

void RecordingSink::Clear() {
  std::lock_guard lock(Mutex);
  Recorded.clear();
}

bool WaitForStatusQuery(std::uint64_t queried) {
  // The loop polls the engine's counter every 200 µs until it exceeds queried, and gives up after
  // 20 s.
  const board::CaptureEngine& engine = board::Board::Instance().Engine();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (engine.StatusQueries() <= queried) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

int CountThreads() {
  // ThreadSanitizer starts a background thread of its own with the process's
  // first new thread; start one here so that it is counted before and after.
  std::thread([] {}).join();
  int count = 0;
  // Each entry of /proc/self/task is one thread; "." and ".." are skipped. If the directory cannot
  // be opened, the count is 0.
  if (DIR* directory = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(directory))
      if (entry->d_name[0] != '.') ++count;
    closedir(directory);
  }
  return count;
}

void BoardTest::SetUp() {
  platform::ClearCallFailures();
  ASSERT_TRUE(board::Board::Instance().Reset())
      << "the board is still in use (device open or surfaces allocated)";
}

void BoardTest::TearDown() { platform::ClearCallFailures(); }

void BoardTest::WriteBoardSettings(const std::string& text) {
  Windows.WriteFile("zolsim.ini", text);
  // Writing the file alone is not enough; ReloadSettings makes the board read it.
  board::Board::Instance().ReloadSettings();
}

void BoardTest::WriteCoreSettings(const std::string& text) { Windows.WriteFile("ruk.ini", text); }

}  // namespace testsupport
