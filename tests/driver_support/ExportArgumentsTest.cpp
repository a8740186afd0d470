// Sizes and addresses a driver can hand the library: a size no board can
// capture is refused at once and changes nothing (no allocation, the
// previous format still delivers its picture); an address whose memory
// would run past the flat 4 GiB range is refused; a width that became
// negative on the way can never reach the copy; and a grab answers 0 only
// with a frame that was really copied for it.

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/driver_support/support/KnownPicture.h"
#include "tests/driver_support/support/OutsideDriver.h"
#include "tests/driver_support/support/ProcessFigures.h"

namespace outside {
namespace {

constexpr std::uint32_t WIDTH = 64;
constexpr std::uint32_t HEIGHT = 48;
constexpr std::uint32_t UYVY_BYTES = WIDTH * HEIGHT * 2;
constexpr std::uint8_t CANARY = 0xA7;
constexpr std::size_t SLACK = 256;

class ExportArgumentsTest : public OutsideDriverTest {
 protected:
  // NTSC with the known picture as the source and a 64 x 48 UYVY format.
  void StartWithPicture() {
    const std::string source = WriteKnownPicture(Directory.File("quadrants.y4m"));
    ASSERT_FALSE(source.empty());
    WriteSettings(source);
    InitOrFail();
    ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
    ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), ZOLVRTHW_FORMAT_DONE);
  }

  // A waiting grab of width x height UYVY: delivered, the picture, and
  // nothing written past the frame.
  void ExpectPicture(std::uint32_t width, std::uint32_t height) {
    const std::size_t bytes = 2 * std::size_t(width) * height;
    FlatBlock frame(bytes + SLACK);
    frame.Fill(CANARY);
    ASSERT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
    EXPECT_EQ(CompareWithKnownPicture(frame.Data(), int(width), int(height)), "");
    for (std::size_t i = bytes; i < bytes + SLACK; ++i) {
      ASSERT_EQ(frame.Data()[i], CANARY) << "written past the frame at byte " << i;
    }
  }
};

// SetVideoInput with a width that is -1 as a signed number, or a height of
// 2^31 and more: the library answers as for any size it does not take and
// changes nothing, so the format's copy keeps its own size and the picture
// comes as before (no copy of -2 bytes, no corrupted heap at Fini).
TEST_F(ExportArgumentsTest, NegativeLookingVideoSizesNeverReachTheCopy) {
  StartWithPicture();
  const std::uint32_t sizes[][2] = {{0xFFFFFFFF, HEIGHT}, {WIDTH, 0x80000000},
                                    {0x80000000, 0xFFFFFFFF}, {0xFFFFFFFE, 0xFFFFFFFE}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << std::hex << size[0] << " x " << size[1]);
    EXPECT_EQ(Lib->SetVideoInput(size[0], size[1], 0, 0, 0, 0), 1u);
    ExpectPicture(WIDTH, HEIGHT);
  }
  EXPECT_EQ(Lib->Fini(0), 1u);
}

// Input formats no board can capture, wider than the 800 pixels it
// digitises, taller than a 576-line frame, or whose buffer would not even
// fit in 32 bits: refused with "format not supported" before anything
// changes. No buffer is allocated for them (the 65535 x 65535 one alone
// would be 8 GiB), and the previous format goes on delivering.
TEST_F(ExportArgumentsTest, FormatsNoBoardCanCaptureAreRefusedAtOnce) {
  StartWithPicture();
  const ProcessFigures before = CurrentFigures();
  const std::uint32_t sizes[][2] = {
      {65535, 65535}, {0xFFFFFFFF, 100}, {WIDTH, 0x80000000}, {0x80000000, 0x80000000},
      {801, HEIGHT},  {1024, 200},       {WIDTH, 577},        {4000, 4000}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
    EXPECT_EQ(Lib->SetInputFormat(size[0], size[1], ZOLVRTHW_FORMAT_UYVY),
              ZOLVRTHW_FORMAT_NOT_SUPPORTED);
    ExpectPicture(WIDTH, HEIGHT);
  }
  // Far less than any of those buffers (32 MB for the smallest).
  EXPECT_LT(CurrentFigures().ResidentKb, before.ResidentKb + 16 * 1024);
}

// The widest and tallest sizes the board does capture are taken: 800
// pixels are picture up to the last pair (none of it from the video
// memory beside the capture surface), and a 576-line format is accepted
// (its frames need both fields, so a grab finds none).
TEST_F(ExportArgumentsTest, TheBoardsLargestSizesAreTaken) {
  StartWithPicture();
  ASSERT_EQ(Lib->SetInputFormat(800, 240, ZOLVRTHW_FORMAT_UYVY), ZOLVRTHW_FORMAT_DONE);
  ExpectPicture(800, 240);
  EXPECT_EQ(Lib->SetVideoInput(800, 576, 0, 0, 0, 0), 1u);
  EXPECT_EQ(Lib->SetVideoInput(800, 240, 0, 0, 0, 0), 1u);
  ExpectPicture(800, 240);
  EXPECT_EQ(Lib->SetInputFormat(800, 576, ZOLVRTHW_FORMAT_UYVY), ZOLVRTHW_FORMAT_DONE);
}

// A video input wider than the board captures is not taken: the format's
// copies go on at its own size instead of stopping (or, were the widths
// equal, filling the right part from other video memory).
TEST_F(ExportArgumentsTest, VideoInputWiderThanTheBoardChangesNothing) {
  StartWithPicture();
  for (std::uint32_t width : {801u, 1024u, 65535u}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(Lib->SetVideoInput(width, HEIGHT, 0, 0, 0, 0), 1u);
    ExpectPicture(WIDTH, HEIGHT);
  }
}

// Addresses whose memory would end past 4 GiB: a destination, a buffer
// header, the frame a header points to, a translation table. Each is
// refused and nothing is written; the library goes on as before.
TEST_F(ExportArgumentsTest, MemoryPastTheFlatRangeIsRefused) {
  StartWithPicture();
  // 64 x 48 UYVY is 6144 bytes: 4 KiB below the end is too little.
  EXPECT_EQ(Lib->GrabFrame(0xFFFFF000u, 1), ZOLVRTHW_GRAB_NO_FRAME);
  EXPECT_EQ(Lib->GrabFrame(0xFFFFFFFFu, 0), ZOLVRTHW_GRAB_NO_FRAME);

  // The 8-bit table of translation mode 0 has 32768 entries, that of mode
  // 1 has 256; the 16-bit table 65536 bytes.
  FlatBlock table8(ZOLVRTHW_YUV_INDEX_ENTRIES), table16(2 * ZOLVRTHW_YUV_INDEX_ENTRIES);
  const struct {
    std::uint32_t Table8, Table16, Mode, Expected;
  } tables[] = {
      {0xFFFFC000u, table16.Address(), 0, ZOLVRTHW_TABLES_REFUSED},
      {table8.Address(), 0xFFFF8000u, 0, ZOLVRTHW_TABLES_REFUSED},
      {0xFFFFFF01u, table16.Address(), 1, ZOLVRTHW_TABLES_REFUSED},
      // 256 bytes do fit there, and mode 2 reads no 8-bit table at all.
      {0xFFFFFF00u, table16.Address(), 1, 0},
      {0xFFFFFFFFu, table16.Address(), 2, 0},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(::testing::Message() << std::hex << t.Table8 << " " << t.Table16 << " mode "
                                      << t.Mode);
    EXPECT_EQ(Lib->SetTranslationTables(t.Table8, t.Table16, t.Mode), t.Expected);
  }
  // The tables in force are the last ones taken (mode 2, Y itself): with
  // format 0 every byte is one of the picture's Y values.
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_8_TRANSLATED), 0u);
  FlatBlock luma(WIDTH * HEIGHT);
  ASSERT_EQ(Lib->GrabFrame(luma.Address(), 1), ZOLVRTHW_GRAB_DONE);
  for (std::size_t i = 0; i < luma.Size(); ++i) {
    bool isLuma = false;
    for (const Yuv& c : QUADRANTS) isLuma = isLuma || luma.Data()[i] == c.Y;
    ASSERT_TRUE(isLuma) << "byte " << i;
  }
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);

  ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_INIT, 33367), 0u);
  Buffer farFrame(1, 16);
  farFrame.SetWord(ZOLVRTHW_HEADER_DATA, 0xFFFFF000u);
  const std::uint32_t headers[] = {0xFFFFFFE0u, 0xFFFFFFFFu, farFrame.Header.Address()};
  for (std::uint32_t header : headers) {
    EXPECT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER, header),
              ZOLVRTHW_STREAM_REFUSED)
        << std::hex << header;
  }
  EXPECT_EQ(farFrame.Word(ZOLVRTHW_HEADER_FLAGS), 0u) << "the refused header was touched";
  EXPECT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_TAKE_BUFFER, 0), 0u) << "a header was queued";
  EXPECT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0), 0u);
  ExpectPicture(WIDTH, HEIGHT);
}

// Without a copy there is no frame: a grab that does not wait, before any
// copy was made into the format's buffer, answers 1 and writes nothing.
TEST_F(ExportArgumentsTest, NoFrameBeforeTheFirstCopy) {
  StartWithPicture();
  FlatBlock frame(UYVY_BYTES);
  frame.Fill(CANARY);
  EXPECT_EQ(Lib->GrabFrame(frame.Address(), 0), ZOLVRTHW_GRAB_NO_FRAME);
  EXPECT_EQ(frame.Data()[0], CANARY);
  EXPECT_EQ(frame.Data()[UYVY_BYTES - 1], CANARY);
  ExpectPicture(WIDTH, HEIGHT);
  // A new size is a new buffer: nothing copied into it yet.
  ASSERT_EQ(Lib->SetInputFormat(WIDTH * 2, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
  FlatBlock wider(2 * UYVY_BYTES);
  EXPECT_EQ(Lib->GrabFrame(wider.Address(), 0), ZOLVRTHW_GRAB_NO_FRAME);
  ExpectPicture(WIDTH * 2, HEIGHT);
  FlatBlock again(2 * UYVY_BYTES);
  EXPECT_EQ(Lib->GrabFrame(again.Address(), 0), ZOLVRTHW_GRAB_DONE);
}

// A waiting grab that gave up (no field came: the selected input has no
// signal and the decoder does not free-run) leaves nothing behind: when
// fields come back, its copy is not made later behind the next grab's
// back, so the first grab after a change of size is a frame copied for it,
// equal to the one after it, not the new buffer's zeros.
TEST_F(ExportArgumentsTest, AGrabThatGaveUpLeavesNoCopyForTheNextOne) {
  // Composite is wired to pin 2 here, which has nothing connected; the
  // source is a still, so two frames of it are equal.
  const std::string source = WriteKnownPicture(Directory.File("quadrants.y4m"));
  ASSERT_FALSE(source.empty());
  WriteSettings(source + "[Inputs]\nFreeRun=0\nPin2=none\n");
  InitOrFail();
  ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY), 0u);
  FlatBlock frame(UYVY_BYTES);
  EXPECT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_NO_FRAME);
  // S-video has a signal: fields come again, in time for a copy the grab
  // might have left asked for.
  ASSERT_EQ(Lib->SetVideoSource(2), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(Lib->SetInputFormat(WIDTH, HEIGHT + 2, ZOLVRTHW_FORMAT_UYVY), 0u);
  const std::size_t bytes = 2 * WIDTH * (HEIGHT + 2);
  FlatBlock first(bytes), second(bytes);
  ASSERT_EQ(Lib->GrabFrame(first.Address(), 1), ZOLVRTHW_GRAB_DONE);
  ASSERT_EQ(Lib->GrabFrame(second.Address(), 1), ZOLVRTHW_GRAB_DONE);
  std::size_t zeros = 0;
  while (zeros < bytes && first.Data()[zeros] == 0) ++zeros;
  EXPECT_LT(zeros, 4u) << "the first frame starts with zeros";
  EXPECT_EQ(std::memcmp(first.Data(), second.Data(), bytes), 0);
}

}  // namespace
}  // namespace outside
