// zolprobe --window: the whole pipeline from a command line. A run on the
// default board leaves the test pattern's colour bars in the snapshot; with
// a YUV4MPEG2 stream configured as the board's source, the snapshot shows
// that stream's frame; a missing stream shows the plain no-signal picture.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/NoSignalSource.h"
#include "board/PatternSource.h"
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
