// The whole road of the VBI lines on the simulated board: the decoder writes
// the VBI window into the capture surface, the field service hands each
// field to the VBI capture in slot 1, the worker checks and counts, the VBI
// library and the kernel device's re-insertion receive the results, and the
// statistics in "ruk.ini" equal the faults the board injected.
//
// The engine's thread is stopped and fields are run one at a time, each
// after the capture has taken the one before, so no field is missed and the
// counts are exact (see VbiCaptureTest.cpp for the formulas).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "board/Board.h"
#include "board/Linecap32/LinecapObservation.h"
#include "board/vbi/VbiSignal.h"
#include "capture_core/VbiCapture.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Profile.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using testsupport::BoardTest;

int Multiples(int from, int to, int every) {
  if (every <= 0 || to < from) return 0;
  return to / every - (from - 1) / every;
}

int ReadStatistic(const char* key) {
  return int(platform::GetPrivateProfileInt("VBI", key, -1, "ruk.ini"));
}

class VbiOnTheBoard : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    linecap::Reset();
  }
  void TearDown() override {
    if (Input) {
      Input->ReleaseCapture();
      Input->Sinks[1] = Input->Sinks[2] = nullptr;
      Input->Close();
    }
    Capture.reset();
    Input.reset();
    DirectDraw.reset();
    linecap::Reset();
    BoardTest::TearDown();
  }

  void Start(int standard, const std::string& boardSettings, const std::string& vbiSettings = "",
             int height = 240) {
    WriteBoardSettings(boardSettings);
    WriteCoreSettings("[VBI]\nQueueSize=32\n" + vbiSettings);
    DirectDraw = testsupport::CreateDirectDraw();
    ASSERT_TRUE(DirectDraw);
    Input = std::make_unique<VideoInput>();
    const std::uint64_t queried = board::Board::Instance().Engine().StatusQueries();
    ASSERT_TRUE(Input->Open());
    ASSERT_TRUE(testsupport::WaitForStatusQuery(queried)) << "the field service never started";
    Input->DirectDraw = DirectDraw.get();
    Capture = std::make_unique<VbiCapture>();
    Input->Sinks[1] = Capture.get();
    Input->Sinks[2] = &Picture;
    ASSERT_TRUE(Capture->Attach(nullptr, DirectDraw.get(), Input.get()));
    Input->SetStandard(standard);
    ASSERT_TRUE(Input->SetCaptureSize(320, height));
    ASSERT_TRUE(Input->PrepareCapture());
    board::Board& board = board::Board::Instance();
    board.Engine().Stop();
    // The fields run by hand start with parity 0, whatever the engine's
    // thread did before it stopped: a capture that began on a parity-1 field
    // would wait for a frame it never completes.
    board.Engine().ResetSequence();
    board.Vbi().Restart();
    Input->StartAcquisition();
    ASSERT_TRUE(Input->Running);
  }

  void RunFields(int count) {
    board::Board& board = board::Board::Instance();
    for (int i = 0; i < count; ++i) {
      int taken = Capture->Statistics().FrameCount;
      board.Engine().RunField();
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Capture->Statistics().FrameCount != taken + 1 || Capture->Fill() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "field " << taken + 1 << ": the board wrote " << board.Engine().FieldsWritten()
            << ", refused " << board.Engine().FieldsRefused() << ", lost "
            << board.Engine().FieldsLost() << " of " << board.Engine().FieldsCompleted()
            << "; the service counted " << Input->FieldCount << " (" << Input->LostFieldCount
            << " lost); the VBI queue holds " << Capture->Fill();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }

  testsupport::DirectDrawPointer DirectDraw;
  std::unique_ptr<VideoInput> Input;
  std::unique_ptr<VbiCapture> Capture;
  testsupport::RecordingSink Picture;
};

TEST_F(VbiOnTheBoard, SavedStatisticsEqualTheInjectedFaults) {
  struct Case {
    const char* Name;
    int Standard;
    int Jump, LineNumber, Overwrite, OneBit, MoreBits;
  };
  const Case cases[] = {
      {"NTSC, clean", 0, 0, 0, 0, 0, 0},
      {"NTSC, faults", 0, 9, 10, 11, 12, 13},
      {"PAL B/G/I, faults", 4, 9, 10, 11, 12, 13},
  };
  constexpr int FIELDS = 130;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Standard, "[Faults]\nVbiCounterJumpEvery=" + std::to_string(c.Jump) +
                          "\nVbiLineNumberErrorEvery=" + std::to_string(c.LineNumber) +
                          "\nVbiOverwriteEvery=" + std::to_string(c.Overwrite) +
                          "\nFramingError1BitEvery=" + std::to_string(c.OneBit) +
                          "\nFramingErrorMultiBitEvery=" + std::to_string(c.MoreBits) + "\n");
    RunFields(FIELDS);
    const bool ntsc = c.Standard == 0;
    board::Board& board = board::Board::Instance();
    EXPECT_EQ(board.Vbi().FieldsSinceRestart(), FIELDS);
    EXPECT_EQ(Input->LostFieldCount.load(), 0);
    auto sent = board.Reinsertion().Submissions();
    EXPECT_EQ(int(sent.size()), FIELDS - 59);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].LineMask, ntsc ? 0x1E000u | (sent[0].FieldFlag == 0 ? 1u << 21 : 0u)
                                     : 0x78000u);
    for (const auto& submission : sent)
      for (const auto& line : submission.Sliced) EXPECT_TRUE(line.Valid) << line.Line;
    if (ntsc) {
      EXPECT_NE(linecap::CaptionText().find("CAPTIONS"), std::string::npos)
          << linecap::CaptionText();
    }

    // Sinks are taken out only after ReleaseCapture.
    Input->ReleaseCapture();
    Input->Sinks[1] = nullptr;
    Capture.reset();
    auto read = [](const char* key) { return ReadStatistic(key); };
    const int analysed = FIELDS - 59;
    EXPECT_EQ(read("FrameCount"), FIELDS);
    EXPECT_EQ(read("DroppedCount"), 0);
    EXPECT_EQ(read("ProcessedFields"), analysed);
    EXPECT_EQ(read("LostCount"), Multiples(61, FIELDS, c.Jump));
    EXPECT_EQ(read("LineMismatchCount"), Multiples(60, FIELDS, c.LineNumber));
    EXPECT_EQ(read("OverwrittenCount"), Multiples(60, FIELDS, c.Overwrite));
    EXPECT_EQ(read("FramingCodes"), 4 * analysed);
    EXPECT_EQ(read("FramingCodesError1Bit"), ntsc ? Multiples(60, FIELDS, c.OneBit) : 0);
    EXPECT_EQ(read("FramingCodesErrorXBit"), ntsc ? Multiples(60, FIELDS, c.MoreBits) : 0);
    EXPECT_EQ(read("QueueFill"), 1);
    TearDown();
    SetUp();
  }
}

// Raw samples: the decoder stores 1100 samples a line with each 16-bit unit
// swapped; the device receives lines 10 to 21 in wire order.
TEST_F(VbiOnTheBoard, RawSamplesReachTheDeviceInWireOrder) {
  Start(0, "", "RawDataMode=1\n");
  RunFields(4);
  auto sent = board::Board::Instance().Reinsertion().Submissions();
  ASSERT_EQ(sent.size(), 4u);
  for (int n = 1; n <= 4; ++n) {
    const board::ReinsertionSubmission& s = sent[n - 1];
    EXPECT_EQ(s.LineMask, 0x3FFC00u);
    ASSERT_EQ(s.Lines.size(), 12u * 1100u);
    for (int k = 0; k < 12; ++k)
      for (int i = 0; i < 1100; ++i)
        ASSERT_EQ(s.Lines[k * 1100 + i], board::VbiSignal::RawSample(n, k, i))
            << "field " << n << " line " << k << " sample " << i;
  }
}

// The re-insertion's field flag comes from the field identifier in the
// sliced bytes, not from the parity the field arrived with: on a broadcast
// whose frames begin with the parity-1 field the two differ. The captions
// ride in the first field of each frame, so their submissions carry flag 0.
// Frame mode interleaves both fields' VBI lines in one surface; the core
// must still find each field's lines.
TEST_F(VbiOnTheBoard, FieldFlagFollowsTheFieldIdentifier) {
  struct Case {
    int standard, firstField, height;
  };
  const Case cases[] = {{0, 0, 240}, {0, 1, 240}, {4, 1, 240}, {0, 1, 480}, {4, 0, 576}};
  constexpr int FIELDS = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "standard " << c.standard << ", FirstField="
                                      << c.firstField << ", height " << c.height);
    Start(c.standard, "[Vbi]\nFirstField=" + std::to_string(c.firstField) + "\n", "", c.height);
    EXPECT_EQ(Input->FrameMode, c.height > 288);
    board::Board& board = board::Board::Instance();
    int checked = 0;
    for (int n = 0; n < FIELDS; ++n) {
      const std::size_t before = board.Reinsertion().Submissions().size();
      RunFields(1);
      const auto sent = board.Reinsertion().Submissions();
      if (sent.size() == before) continue;
      const board::WrittenField a = board.Engine().LastWritten(0);
      const board::WrittenField b = board.Engine().LastWritten(1);
      const int parity = (b.Valid && b.Frame == a.Frame) ? 1 : 0;
      const std::uint32_t flag = parity == c.firstField ? 0 : 1;
      EXPECT_EQ(sent.back().FieldFlag, flag) << "field " << n;
      if (c.standard == 0) {
        EXPECT_EQ((sent.back().LineMask >> 21) & 1, 1 - flag) << "captions in the first field";
      }
      ++checked;
    }
    EXPECT_EQ(checked, FIELDS - 59);
    Input->ReleaseCapture();
    Input->Sinks[1] = nullptr;
    Capture.reset();
    EXPECT_EQ(ReadStatistic("LostCount"), 0);
    EXPECT_EQ(ReadStatistic("LineMismatchCount"), 0);
    EXPECT_EQ(ReadStatistic("OverwrittenCount"), 0);
    TearDown();
    SetUp();
  }
}

// Code 1001 is asked per field: while the device reports re-insertion off,
// nothing is submitted, and submissions resume when it is on again.
TEST_F(VbiOnTheBoard, ReinsertionSwitchedOffDuringCaptureStopsSubmissions) {
  Start(0, "[Faults]\nReinsertionToggleEvery=10\n");
  RunFields(140);
  board::VbiReinsertion& reinsertion = board::Board::Instance().Reinsertion();
  const auto sent = reinsertion.Submissions();
  EXPECT_EQ(reinsertion.SubmissionsWhileOff(), 0u);
  EXPECT_GT(sent.size(), 20u);
  EXPECT_LT(sent.size(), 140u - 59u - 20u);
}

// Teletext may ride on any line of the 16; the core rebuilds what it finds
// on the first 11 of them.
TEST_F(VbiOnTheBoard, TeletextOnAnyLineIsRebuiltFromTheFirstEleven) {
  struct Case {
    int first, lines;
    std::uint32_t mask;
  };
  const Case cases[] = {{0, 16, 0x1FFC00}, {0, 1, 0x400}, {10, 6, 1u << 20}, {11, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lines " << c.first << ".." << c.first + c.lines - 1);
    Start(4, "[Vbi]\nTeletextFirstLine=" + std::to_string(c.first) +
                 "\nTeletextLines=" + std::to_string(c.lines) + "\n");
    RunFields(62);
    const auto sent = board::Board::Instance().Reinsertion().Submissions();
    if (c.mask == 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 3u);
      for (const auto& submission : sent) {
        EXPECT_EQ(submission.LineMask, c.mask);
        for (const auto& line : submission.Sliced) EXPECT_TRUE(line.Valid) << line.Line;
      }
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
