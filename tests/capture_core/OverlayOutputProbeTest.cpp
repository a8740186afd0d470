// zolprobe --window: the whole pipeline from a command line. A run on the
// default board leaves the test pattern's colour bars in the snapshot; with
// a YUV4MPEG2 stream configured as the board's source, the snapshot shows
// that stream's frame; a missing stream shows the plain no-signal picture.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/sources/NoSignalSource.h"
#include "board/sources/PatternSource.h"
#include "platform/display/BlitConversion.h"
#include "tests/capture_core/support/CaptureTestSupport.h"
#include "tests/support/Y4mFile.h"

namespace {

struct Ppm {
  int Width = 0, Height = 0;
  std::vector<unsigned char> Bytes;
  std::uint32_t At(int x, int y) const {
    const unsigned char* p = &Bytes[(static_cast<std::size_t>(y) * Width + x) * 3];
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  }
};

bool ReadPpm(const std::string& path, Ppm& ppm) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  file >> magic >> ppm.Width >> ppm.Height >> maximum;
  file.get();
  if (magic != "P6" || maximum != 255) return false;
  ppm.Bytes.resize(static_cast<std::size_t>(ppm.Width) * ppm.Height * 3);
  file.read(reinterpret_cast<char*>(ppm.Bytes.data()), static_cast<std::streamsize>(ppm.Bytes.size()));
  return static_cast<bool>(file);
}

int Distance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

// zolprobe lands beside the test executables.
std::string ProbePath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zolprobe").string();
}

class OverlayOutputProbeTest : public testsupport::BoardTest {
 protected:
  // Runs zolprobe in the test's Windows directory; its exit status.
  int Probe(const std::string& arguments) {
    const std::string command = "'" + ProbePath() + "' " + arguments + " >'" + Windows.Path() +
                                "/probe.log' 2>&1";
    return std::system(command.c_str());
  }
  std::string Log() const { return Windows.ReadFile("probe.log"); }
};

TEST_F(OverlayOutputProbeTest, SnapshotShowsThePatternOrTheConfiguredStream) {
  if (!std::filesystem::exists(ProbePath())) GTEST_SKIP() << "zolprobe is not built";
  const std::string snapshot = Windows.Path() + "/x.ppm";

  ASSERT_EQ(Probe("--seconds 2 --window 768x576 --snapshot '" + snapshot + "'"), 0) << Log();
  Ppm ppm;
  ASSERT_TRUE(ReadPpm(snapshot, ppm)) << Log();
  ASSERT_EQ(ppm.Width, 768);
  ASSERT_EQ(ppm.Height, 576);
  for (int bar = 0; bar < 8; ++bar) {
    const auto& colour = board::PatternSource::BARS[bar];
    EXPECT_LE(Distance(ppm.At(bar * 96 + 48, 100),
                       platform::ReferenceUyvyToRgb(colour.Y, colour.U, colour.V)),
              3)
        << "bar " << bar;
  }

  // One flat 4:2:0 frame at an odd size, scaled to the picture and shown
  // through a 1/2 capture in a 384 x 288 window with DeInterlace 1.
  const std::string stream = Windows.Path() + "/flat.y4m";
  ASSERT_TRUE(zoltest::WriteFileBytes(
      stream, zoltest::Y4mStream(zoltest::Y4mLayout{100, 60}, 1, [](int, int plane, int, int) {
        return std::uint8_t(plane == 0 ? 150 : plane == 1 ? 60 : 170);
      })));
  WriteBoardSettings("[Source]\nKind=y4m\nFile=" + stream + "\n");
  ASSERT_EQ(Probe("--seconds 1 --scale 2 --window 384x288 --deinterlace 1 --snapshot '" +
                  snapshot + "'"),
            0)
      << Log();
  ASSERT_TRUE(ReadPpm(snapshot, ppm));
  ASSERT_EQ(ppm.Width, 384);
  const std::uint32_t flat = platform::ReferenceUyvyToRgb(150, 60, 170);
  for (int y = 0; y < ppm.Height; y += 7)
    for (int x = 0; x < ppm.Width; x += 5) ASSERT_LE(Distance(ppm.At(x, y), flat), 3) << x << "," << y;

  WriteBoardSettings("[Source]\nKind=y4m\nFile=" + Windows.Path() + "/missing.y4m\n");
  ASSERT_EQ(Probe("--seconds 1 --window 192x144 --snapshot '" + snapshot + "'"), 0) << Log();
  EXPECT_NE(Log().find("missing.y4m\": cannot open"), std::string::npos) << Log();
  ASSERT_TRUE(ReadPpm(snapshot, ppm));
  const std::uint32_t blue = platform::ReferenceUyvyToRgb(
      board::NoSignalSource::Y, board::NoSignalSource::U, board::NoSignalSource::V);
  EXPECT_LE(Distance(ppm.At(96, 72), blue), 3);

  EXPECT_NE(Probe("--snapshot '" + snapshot + "'"), 0) << "a snapshot needs a window";
  EXPECT_NE(Log().find("need --window"), std::string::npos) << Log();
}

}  // namespace

namespace {

// Runs zolprobe with standard input from a pipe whose writer stays open and
// silent (or closed when closedInput), sends SIGTERM at signalAtMs (when >=
// 0), and waits up to 20 s: the exit status, or -1 when it hung.
int RunProbeOnStalledInput(const std::string& arguments, bool closedInput, int signalAtMs,
                           const std::string& log) {
  int ends[2];
  if (::pipe(ends) != 0) return -2;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[1]);
    if (closedInput) {
      ::close(0);
    } else {
      ::dup2(ends[0], 0);
    }
    ::close(ends[0]);
    const std::string command = "exec '" + ProbePath() + "' " + arguments + " >'" + log + "' 2>&1";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[0]);
  const auto start = std::chrono::steady_clock::now();
  int status = -1;
  bool signalled = false;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start).count();
    if (elapsed > 20000) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      status = -1;
      break;
    }
    if (signalAtMs >= 0 && !signalled && elapsed >= signalAtMs) {
      ::kill(pid, SIGTERM);
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(ends[1]);
  return status;
}

// A "-" source that never sends a whole frame, or whose standard input is
// closed, never holds zolprobe past --seconds or a stop signal.
TEST_F(OverlayOutputProbeTest, StalledOrClosedInputStillStops) {
  if (!std::filesystem::exists(ProbePath())) GTEST_SKIP() << "zolprobe is not built";
  WriteBoardSettings("[Source]\nKind=y4m\nFile=-\n");
  const struct {
    const char* what;
    const char* arguments;
    bool closedInput;
    int signalAtMs;
    const char* said;
  } cases[] = {
      {"--seconds while waiting for the header", "--seconds 1", false, -1, "the run was stopped"},
      {"SIGTERM while waiting for the header", "--seconds 600", false, 1000, "the run was stopped"},
      {"standard input closed", "--seconds 1", true, -1, "standard input is closed"},
  };
  const std::string log = Windows.Path() + "/probe.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = RunProbeOnStalledInput(c.arguments, c.closedInput, c.signalAtMs, log);
    ASSERT_NE(status, -1) << "zolprobe hung\n" << Log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Log();
    EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
  }
}

}  // namespace
