// The YUV4MPEG2 video source: every malformed stream gives one message that
// names the file and the fault, the accepted chroma layouts land on the
// right UYVY samples, frames advance with the stream's rate and loop, and a
// pipe is read without holding up the fields.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "board/sources/NoSignalSource.h"
#include "board/sources/Y4mSource.h"
#include "tests/support/TempWindowsDirectory.h"
#include "tests/support/Y4mFile.h"

namespace {

using board::FieldRequest;
using board::Y4mSource;
using zoltest::Y4mLayout;

struct RenderedField {
  std::vector<std::uint8_t> bytes;
  int width = 0;
  // UYVY packs each pixel pair into four bytes, U Y0 V Y1; for x = 5 the pair starts at byte 8 and
  // its luma is pair[3].
  std::uint8_t At(int line, int x, int component) const {  // component 0 U, 1 Y, 2 V
    const std::uint8_t* pair = &bytes[static_cast<std::size_t>(line) * width * 2 + (x & ~1) * 2];
    return component == 1 ? pair[1 + 2 * (x & 1)] : pair[component];
  }
};

RenderedField Render(board::VideoSource& source, std::uint32_t frame, int parity, int lines) {
  RenderedField field;
  const board::FrameSize size = source.Size(lines);
  field.width = size.Width;
  // One field: width*2 bytes per line over half the frame height, prefilled with 0xEE so that
  // pixels left unwritten stand out.
  field.bytes.assign(static_cast<std::size_t>(size.Width) * 2 * (size.Height / 2), 0xEE);
  source.RenderField(FieldRequest{frame, parity, lines}, field.bytes.data(),
                     static_cast<std::size_t>(size.Width) * 2);
  return field;
}

class Y4mSourceTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = directory_.File(name);
    EXPECT_TRUE(zoltest::WriteFileBytes(path, bytes));
    return path;
  }
  zoltest::TempWindowsDirectory directory_;
};

TEST_F(Y4mSourceTest, MalformedStreamsNameTheFileAndTheFault) {
  const Y4mLayout good{16, 8};
  // A valid 16 x 8 frame, appended where frameFollows is set, so that the header is the only
  // fault.
  const std::string frame = zoltest::Y4mFrame(good, 0, [](int, int, int, int) { return 100; });
  const struct {
    const char* contents;  // a header line, followed by one good frame when frameFollows
    bool frameFollows;
    const char* fault;
  } cases[] = {
      {"", false, "is empty"},
      {"YUV4MPEG W16 H8\n", true, "is not a YUV4MPEG2 stream"},
      {"YUV4MPEG2 H8 F25:1\n", true, "no frame width (W)"},
      {"YUV4MPEG2 W16 F25:1\n", true, "no frame height (H)"},
      {"YUV4MPEG2 W-16 H8\n", true, "invalid frame width \"W-16\""},
      {"YUV4MPEG2 W16 H8 F25:0\n", true, "invalid frame rate \"F25:0\""},
      {"YUV4MPEG2 W16 H8 Ix\n", true, "unknown interlacing \"Ix\""},
      {"YUV4MPEG2 W16 H8 C420p10\n", true, "unsupported colour space \"C420p10\""},
      {"YUV4MPEG2 W9000 H8\n", true, "larger than 8192x8192"},
      {"YUV4MPEG2 W16 H8", false, "ends inside its header line"},
      {"YUV4MPEG2 W16 H8\n", false, "ends before its first frame is complete"},
      {"YUV4MPEG2 W16 H8\nFRAME\n\x10\x10", false, "ends before its first frame is complete"},
      {"YUV4MPEG2 W16 H8\nFRAMX\n", false, "frame 1 does not begin with \"FRAME\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Each case overwrites the same file, so only its own contents are read.
    const std::string path = Write("bad.y4m", std::string(c.contents) + (c.frameFollows ? frame : ""));
    std::string error;
    EXPECT_EQ(Y4mSource::Open(path, error), nullptr);
    // rfind from position 0 tests that the message begins with the path prefix.
    EXPECT_EQ(error.rfind("video source \"" + path + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
  // Files that cannot be read say why, not that their header is too long.
  const struct {
    std::string path;
    const char* fault;
  } unreadable[] = {
      {directory_.File("missing.y4m"), "cannot open: No such file or directory"},
      {directory_.Path(), "is a directory"},
      {"/proc/self/mem", "cannot be read: Input/output error"},
  };
  for (const auto& c : unreadable) {
    std::string error;
    EXPECT_EQ(Y4mSource::Open(c.path, error), nullptr);
    EXPECT_EQ(error, "video source \"" + c.path + "\": " + c.fault);
  }
}

TEST_F(Y4mSourceTest, UnusableStreamShowsThePlainNoSignalPicture) {
  auto source = Y4mSource::OpenOrNoSignal(directory_.File("missing.y4m"));
  // OpenOrNoSignal falls back to the no-signal source when the file cannot be used.
  ASSERT_NE(dynamic_cast<board::NoSignalSource*>(source.get()), nullptr);
  for (int lines : {240, 288}) {
    const RenderedField field = Render(*source, 3, 1, lines);
    // Every UYVY pair must carry the constant U, Y and V; the second luma of each pair is not
    // checked.
    for (std::size_t i = 0; i < field.bytes.size(); i += 4) {
      ASSERT_EQ(field.bytes[i], board::NoSignalSource::U);
      ASSERT_EQ(field.bytes[i + 1], board::NoSignalSource::Y);
      ASSERT_EQ(field.bytes[i + 2], board::NoSignalSource::V);
    }
  }
}

// Every sample distinct enough to tell rows, columns and planes apart.
std::uint8_t Sample(int, int plane, int x, int y) {
  return static_cast<std::uint8_t>(16 + (plane * 71 + x * 3 + y * 29) % 220);
}

TEST_F(Y4mSourceTest, ChromaLayoutsAndInterlaceLandOnTheRightSamples) {
  // 384 x 288 doubles exactly to 768 x 576, so output pixel x shows source
  // column x / 2 and output frame line l source line l / 2 (progressive),
  // or line 2 (k / 2) + p of field p (interlaced).
  const struct {
    const char* colour;
    const char* interlace;
  } cases[] = {{"420jpeg", "p"}, {"420paldv", "t"}, {"422", "p"}, {"422", "b"}, {"444", "p"},
               {"mono", "p"}, {"", "p"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.colour) + " I" + c.interlace);
    const Y4mLayout layout{384, 288, c.colour, c.interlace};
    std::string error;
    auto source = Y4mSource::Open(Write("in.y4m", zoltest::Y4mStream(layout, 1, Sample)), error);
    ASSERT_NE(source, nullptr) << error;
    const bool interlaced = std::string(c.interlace) != "p";
    // An empty colour tag is checked as 420jpeg.
    const std::string colour = *c.colour ? c.colour : "420jpeg";
    for (int parity : {0, 1}) {
      const RenderedField field = Render(*source, 0, parity, 288);
      for (int k = 0; k < 288; ++k) {
        const int line = interlaced ? 2 * (k / 2) + parity : (2 * k + parity) / 2;
        int chromaLine = line;
        if (colour.rfind("420", 0) == 0)
          chromaLine = interlaced ? 2 * (line / 4) + (line & 1) : line / 2;
        for (int x = 0; x < 768; ++x) {
          const int column = x / 2;
          // Output pair x&~1 shows source column (x&~1)/2, which 4:2:2 and 4:2:0 halve again, e.g.
          // x = 7 gives column 3 and chroma column 1.
          const int chromaColumn = colour == "444" ? (x & ~1) / 2 : (x & ~1) / 2 / 2;
          ASSERT_EQ(field.At(k, x, 1), Sample(0, 0, column, line)) << "line " << k << " x " << x;
          // Mono streams have no chroma planes, so the expected U and V are the neutral 128.
          const std::uint8_t u = colour == "mono" ? 128 : Sample(0, 1, chromaColumn, chromaLine);
          const std::uint8_t v = colour == "mono" ? 128 : Sample(0, 2, chromaColumn, chromaLine);
          ASSERT_EQ(field.At(k, x, 0), u) << "line " << k << " x " << x;
          ASSERT_EQ(field.At(k, x, 2), v) << "line " << k << " x " << x;
        }
      }
    }
  }
}

TEST_F(Y4mSourceTest, AnySizeScalesToTheStandardsPicture) {
  // 100 x 50 has no common factor with 640 x 480: the field still fills the
  // whole picture, every sample taken from the source.
  const Y4mLayout layout{100, 50, "444"};
  std::string error;
  auto source = Y4mSource::Open(Write("odd.y4m", zoltest::Y4mStream(layout, 1, Sample)), error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(source->Size(240).Width, 640);
  EXPECT_EQ(source->Size(240).Height, 480);
  const RenderedField field = Render(*source, 0, 1, 240);
  for (int k = 0; k < 240; ++k) {
    const int line = (2 * k + 1) * 50 / 480;
    for (int x = 0; x < 640; ++x) ASSERT_EQ(field.At(k, x, 1), Sample(0, 0, x * 100 / 640, line));
  }
}

std::uint8_t FlatFrame(int frame, int plane, int, int) {
  // Luma rises by 40 per file frame and chroma stays neutral, so one sample tells which frame is
  // shown.
  return plane == 0 ? static_cast<std::uint8_t>(50 + 40 * frame) : 128;
}

TEST_F(Y4mSourceTest, FramesFollowTheStreamRateAndLoop) {
  // Luma 50, 90, 130 for frames 1, 2, 3 of the file.
  const struct {
    const char* rate;
    int lines;
    std::vector<int> luma;  // TV frames 0, 1, 2, ...
  } cases[] = {
      {"25:1", 288, {50, 90, 130, 50, 90, 130, 50}},
      {"30000:1001", 240, {50, 90, 130, 50, 90}},
      {"50:1", 288, {50, 130, 90, 50, 130}},             // every other frame
      {"25:2", 288, {50, 50, 90, 90, 130, 130, 50}},     // each frame twice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const Y4mLayout layout{32, 16, "420jpeg", "p", c.rate};
    std::string error;
    auto source = Y4mSource::Open(Write("three.y4m", zoltest::Y4mStream(layout, 3, FlatFrame)), error);
    ASSERT_NE(source, nullptr) << error;
    for (std::size_t frame = 0; frame < c.luma.size(); ++frame) {
      for (int parity : {0, 1})
        EXPECT_EQ(Render(*source, static_cast<std::uint32_t>(frame), parity, c.lines).At(10, 10, 1),
                  c.luma[frame])
            << "TV frame " << frame << " parity " << parity;
    }
  }
}

TEST_F(Y4mSourceTest, PipeIsReadAheadAndKeepsItsLastFrameAtTheEnd) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const Y4mLayout layout{32, 16};
  const std::string stream = zoltest::Y4mStream(layout, 3, FlatFrame);
  // The whole stream goes in and the write end is closed before Open, so the reader meets end of
  // file after three frames.
  ASSERT_EQ(::write(ends[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  ::close(ends[1]);

  std::string error;
  auto source = Y4mSource::Open("/dev/fd/" + std::to_string(ends[0]), error);
  ::close(ends[0]);
  ASSERT_NE(source, nullptr) << error;
  // Frame 0 must be available right after Open, before the rest has been read.
  EXPECT_EQ(Render(*source, 0, 0, 288).At(0, 0, 1), 50);
  // The reader thread takes the rest; wait for it (the limit only guards
  // against a hang).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (source->FramesRead() < 3 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(source->FramesRead(), 3u);
  EXPECT_EQ(Render(*source, 1, 0, 288).At(0, 0, 1), 90);
  EXPECT_EQ(Render(*source, 2, 1, 288).At(0, 0, 1), 130);
  // TV frame 9 is past the end of a pipe, which holds its last frame at 130 instead of looping as
  // a file does.
  EXPECT_EQ(Render(*source, 9, 0, 288).At(0, 0, 1), 130);
}

TEST_F(Y4mSourceTest, BlockedPipeReaderStopsWhenTheSourceGoes) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string stream = zoltest::Y4mStream(Y4mLayout{32, 16}, 1, FlatFrame);
  // The write end stays open, so the reader never sees end of file and stays blocked waiting for
  // more.
  ASSERT_EQ(::write(ends[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  std::string error;
  auto source = Y4mSource::Open("/dev/fd/" + std::to_string(ends[0]), error);
  ASSERT_NE(source, nullptr) << error;
  // Destroying the source must return while its reader is still blocked on the pipe.
  source.reset();  // the reader waits on a pipe that stays open: must not hang
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
