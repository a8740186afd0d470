#pragma once
// Shared fixtures for the capture core's tests: a temporary Windows
// directory (ruk.ini, zolsim.ini, registry.db live there), a recorder of
// message boxes, a recording field sink, a thread counter, DirectDraw as the
// deliverables create it, and a gtest fixture that puts the simulated board
// back to power-on around each test.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture_core/FieldSink.h"
#include "platform/display/DirectDraw.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Types.h"

namespace testsupport {

// Points ZOL_WINDIR at a fresh directory for the object's lifetime and
// removes the directory afterwards. Create it before anything reads settings.
class TemporaryWindowsDirectory {
 public:
  TemporaryWindowsDirectory();
  ~TemporaryWindowsDirectory();
  TemporaryWindowsDirectory(const TemporaryWindowsDirectory&) = delete;
  TemporaryWindowsDirectory& operator=(const TemporaryWindowsDirectory&) = delete;

  const std::string& Path() const { return Directory; }
  // Writes name (no directory, e.g. "zolsim.ini") with the given text.
  void WriteFile(const std::string& name, const std::string& text) const;
  // The file's text, empty when it does not exist.
  std::string ReadFile(const std::string& name) const;

 private:
  std::string Directory;
  std::string PreviousValue;
  bool HadPreviousValue = false;
};

// Records every message box while alive and answers with its default button.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<platform::MessageBoxRequest> Boxes() const;
  void Clear();

 private:
  mutable std::mutex Mutex;
  std::vector<platform::MessageBoxRequest> Recorded;
};

// One OnField call as a sink saw it.
struct RecordedField {
  const platform::BYTE* Start = nullptr;
  int Parity = 0;
  int Pitch = 0;
  int Buffer = 0;
};

// A field sink that negotiates like the picture output (left 0, top 22 or
// 23, right width, bottom top + lines per field) unless Negotiate is set,
// starts like it (the decoder's video window: ZolSetWindow (1, top, lines,
// lines, 0, width, width, 0, 0)) unless SetsVideoWindow is false, and
// records what it is given. OnField runs on the field service; the
// accessors may be called from any thread.
class RecordingSink : public FieldSink {
 public:
  bool SetsVideoWindow = true;
  // Replaces the default negotiation (owner's thread).
  std::function<bool(platform::RECT& need, int width, int height, int linesPerField,
                     int standard)>
      Negotiate;
  // Called on the field service for each field after it is recorded.
  std::function<void(const RecordedField&)> OnEachField;
  // Set before acquisition starts; the recording keeps at most this many
  // of the latest fields.
  std::size_t Capacity = 4096;

  void OnField(const platform::BYTE* fieldStart, int parity, int pitch, int buffer) override;
  bool NegotiateWindow(platform::RECT& need, int width, int height, int linesPerField,
                       int standard) override;
  bool OnStart() override;
  bool OnStop() override;

  std::vector<RecordedField> Fields() const;
  void Clear();
  int FieldCalls() const { return FieldCallCount.load(); }
  int StartCalls() const { return StartCallCount.load(); }
  int StopCalls() const { return StopCallCount.load(); }
  int NegotiateCalls() const { return NegotiateCallCount.load(); }

 private:
  mutable std::mutex Mutex;
  std::vector<RecordedField> Recorded;
  std::atomic<int> FieldCallCount{0};
  std::atomic<int> StartCallCount{0};
  std::atomic<int> StopCallCount{0};
  std::atomic<int> NegotiateCallCount{0};
  // The last accepted negotiation, for the video window.
  int NegotiatedWidth = 0;
  int NegotiatedLines = 0;
};

// The first active field line as the picture output asks for it.
inline int FirstActiveLine(int linesPerField) { return linesPerField == 240 ? 22 : 23; }

// Threads of this process (entries of /proc/self/task).
int CountThreads();

// Waits (20 s at most) until the board has answered more than `queried`
// status calls. A field service begins with one, which takes whatever is
// pending: fields run by hand must come after it, or the first is taken
// there and never handed on.
bool WaitForStatusQuery(std::uint64_t queried);

using DirectDrawPointer = platform::ComPointer<platform::IDirectDraw2>;
using platform::CreateDirectDraw;

// Base fixture for tests on the simulated board: a fresh Windows directory,
// the board back at power-on with default settings, message boxes recorded
// (and answered with their default button), platform call failures cleared
// afterwards. A test must close what it opened on the board (kernel device,
// surfaces) before it ends, or the next test's reset fails.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes "zolsim.ini" and makes the board read it.
  void WriteBoardSettings(const std::string& text);
  // Writes "ruk.ini", the capture core's settings.
  void WriteCoreSettings(const std::string& text);

  TemporaryWindowsDirectory Windows;
  MessageBoxRecorder Boxes;
};

}  // namespace testsupport
