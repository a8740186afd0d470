// The field service on the simulated board, both ways it can run: the
// service thread woken by the device per field, and the 2 ms timer that
// polls the field flags when the device cannot signal. What each slot
// receives, how fields are counted, lost fields, and clean start/stop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/capture/FieldScaler.h"
#include "board/sources/PatternSource.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Threads.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using testsupport::BoardTest;
using testsupport::RecordedField;
using testsupport::RecordingSink;

constexpr int PAL = 4;  // 50 fields per second

struct ServicePath {
  const char* Name;
  bool Interrupts;
};

const ServicePath PATHS[] = {{"Thread", true}, {"Timer", false}};

class FieldService : public BoardTest, public ::testing::WithParamInterface<ServicePath> {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    WriteBoardSettings(std::string("[Board]\nInterrupts=") + (GetParam().Interrupts ? "1" : "0") +
                       "\n" + ExtraSettings);
    directDraw = testsupport::CreateDirectDraw();
    ASSERT_TRUE(directDraw);
    input = std::make_unique<VideoInput>();
    ASSERT_TRUE(input->Open());
    ASSERT_EQ(input->Thread != nullptr, GetParam().Interrupts);
    ASSERT_EQ(input->TimerId != 0, !GetParam().Interrupts);
    input->DirectDraw = directDraw.get();
    for (int slot = 0; slot < 3; ++slot) {
      sinks[slot].SetsVideoWindow = slot == 2;
      input->Sinks[slot] = &sinks[slot];
    }
    input->SetStandard(PAL);
    // In frame mode slot 2 must get the surface that holds the frame just
    // completed: the one the engine wrote the frame's parity-1 field into.
    sinks[2].OnEachField = [this](const RecordedField& field) {
      if (!input->FrameMode) return;
      board::Board& board = board::Board::Instance();
      std::uint32_t surface = board.Memory().OffsetOf(field.Start);
      if (board.Engine().LastWritten(1).Offset != surface + static_cast<std::uint32_t>(input->Pitch))
        ++framesInWrongSurface;
    };
  }
  void TearDown() override {
    if (input) {
      input->ReleaseCapture();
      input->Close();
      input.reset();
    }
    directDraw.reset();
    BoardTest::TearDown();
  }

  // Starts acquisition at width x height, lets it run for about a second
  // with the counters zeroed at the start, and stops it. Answers
  // FieldCount over that second.
  int RunForASecond(int width, int height, bool doubleBuffer) {
    input->DoubleBuffer = doubleBuffer;
    EXPECT_TRUE(input->SetCaptureSize(width, height));
    EXPECT_TRUE(input->PrepareCapture());
    for (RecordingSink& sink : sinks) sink.Clear();
    framesInWrongSurface = 0;
    input->StartAcquisition();
    EXPECT_TRUE(input->Running);
    platform::Sleep(100);
    input->FieldCount = 0;
    lostBeforeZero = input->LostFieldCount.exchange(0);
    board::CaptureEngine& engine = board::Board::Instance().Engine();
    const std::uint64_t lostAtStart = engine.FieldsLost();
    const std::uint64_t completedAtStart = engine.FieldsCompleted();
    platform::Sleep(1000);
    int fields = input->FieldCount.exchange(0);
    lostInSecond = input->LostFieldCount.exchange(0);
    engineLostInSecond = static_cast<int>(engine.FieldsLost() - lostAtStart);
    engineFieldsInSecond = static_cast<int>(engine.FieldsCompleted() - completedAtStart);
    input->StopAcquisition();
    return fields;
  }

  std::string ExtraSettings;
  testsupport::DirectDrawPointer directDraw;
  std::unique_ptr<VideoInput> input;
  RecordingSink sinks[3];
  std::atomic<int> framesInWrongSurface{0};
  int lostBeforeZero = 0;
  int lostInSecond = 0;
  // What the board did in that second. It completes a field per field
  // period when the machine keeps up; sanitizer builds slow it down.
  int engineFieldsInSecond = 0;
  int engineLostInSecond = 0;
};

// What slots 0 and 1 must have seen: each field at its own start, parity,
// pitch and buffer.
void ExpectFieldsOfSlot(const std::vector<RecordedField>& fields, const VideoInput& input,
                        bool frameMode, const char* slot) {
  ASSERT_FALSE(fields.empty()) << slot;
  for (const RecordedField& f : fields) {
    ASSERT_TRUE(f.Parity == 0 || f.Parity == 1) << slot;
    if (frameMode) {
      ASSERT_TRUE(f.Buffer == 0 || f.Buffer == 1) << slot;
      ASSERT_NE(input.SurfaceAddress[f.Buffer], nullptr) << slot << ": unprogrammed buffer";
      EXPECT_EQ(f.Start, input.SurfaceAddress[f.Buffer] + f.Parity * input.Pitch) << slot;
      EXPECT_EQ(f.Pitch, 2 * input.Pitch) << slot;
    } else {
      EXPECT_EQ(f.Buffer, f.Parity) << slot;
      EXPECT_EQ(f.Start, input.SurfaceAddress[f.Parity]) << slot;
      EXPECT_EQ(f.Pitch, input.Pitch) << slot;
    }
  }
}

// Fields delivered with the same parity as the one before.
int ParityRepeats(const std::vector<RecordedField>& fields) {
  int repeats = 0;
  for (std::size_t i = 1; i < fields.size(); ++i) repeats += fields[i].Parity == fields[i - 1].Parity;
  return repeats;
}

struct ModeCase {
  const char* Name;
  int Width;
  int Height;
  bool DoubleBuffer;
};

// Field mode first, so that frame mode shows it no longer uses surface 1.
const ModeCase MODES[] = {
    {"field mode", 384, 288, false},
    {"frame mode", 768, 576, false},
    {"frame mode, double buffered", 768, 576, true},
};

TEST_P(FieldService, DeliversEveryFieldToEachSlotAndCountsAtTheStandardsRate) {
  const bool thread = GetParam().Interrupts;
  for (const ModeCase& mode : MODES) {
    SCOPED_TRACE(mode.Name);
    int counted = RunForASecond(mode.Width, mode.Height, mode.DoubleBuffer);
    // The thread counts fields, the timer frames: 50 or 25 a second at the
    // standard's rate, which the board keeps unless the build is slowed down.
    EXPECT_NEAR(counted, thread ? engineFieldsInSecond : engineFieldsInSecond / 2, 2);
    if (engineFieldsInSecond >= 40) {
      const int rate = thread ? 50 : 25;
      EXPECT_GE(counted, rate * 6 / 10);
      EXPECT_LE(counted, rate * 14 / 10);
    }
    // A healthy board loses nothing as long as the service is scheduled in
    // time, which a loaded machine cannot always promise: allow a stray one.
    EXPECT_LE(lostInSecond, 1);

    const bool frameMode = input->FrameMode;
    ASSERT_EQ(frameMode, mode.Height > 288);
    auto slot0 = sinks[0].Fields();
    auto slot1 = sinks[1].Fields();
    auto slot2 = sinks[2].Fields();
    ExpectFieldsOfSlot(slot0, *input, frameMode, "slot 0");
    ExpectFieldsOfSlot(slot1, *input, frameMode, "slot 1");
    ASSERT_EQ(slot0.size(), slot1.size());
    // Parities alternate; where the service was too late to see each field
    // on its own, it counted a lost field for the repeat.
    EXPECT_LE(ParityRepeats(slot0), lostBeforeZero + lostInSecond + input->LostFieldCount.load());
    for (std::size_t i = 0; i < slot0.size(); ++i) {
      EXPECT_EQ(slot0[i].Start, slot1[i].Start);
      EXPECT_EQ(slot0[i].Buffer, slot1[i].Buffer);
    }

    if (!frameMode) {
      ExpectFieldsOfSlot(slot2, *input, false, "slot 2");
      EXPECT_EQ(slot2.size(), slot0.size());
      continue;
    }
    EXPECT_LE(framesInWrongSurface.load(),
              lostBeforeZero + lostInSecond + input->LostFieldCount.load());
    // Frame mode: the whole frame reaches slot 2 after each parity-1 field.
    std::size_t parityOne = 0;
    for (const RecordedField& f : slot0) parityOne += f.Parity == 1;
    EXPECT_EQ(slot2.size(), parityOne);
    for (const RecordedField& f : slot2) {
      EXPECT_EQ(f.Parity, 0);
      EXPECT_EQ(f.Pitch, input->Pitch);
      ASSERT_NE(input->SurfaceAddress[f.Buffer], nullptr);
      EXPECT_EQ(f.Start, input->SurfaceAddress[f.Buffer]);
    }
    // Only the thread learns from the device which surface a frame went
    // to, so only there do frames alternate between the two surfaces.
    const bool alternate = thread && mode.DoubleBuffer;
    int sameSurfaceTwice = 0;
    for (std::size_t i = 0; i < slot2.size(); ++i) {
      if (alternate && i > 0) {
        sameSurfaceTwice += slot2[i].Buffer == slot2[i - 1].Buffer;
      } else if (!alternate) {
        EXPECT_EQ(slot2[i].Buffer, 0) << "frame " << i;
      }
    }
    EXPECT_LE(sameSurfaceTwice, lostBeforeZero + lostInSecond + input->LostFieldCount.load());
    if (!mode.DoubleBuffer) {
      EXPECT_EQ(input->SurfaceAddress[1], nullptr);
    }
  }
}

class FieldServiceLosingFields : public FieldService {
 protected:
  void SetUp() override {
    ExtraSettings = "[Faults]\nLoseFieldEvery=5\n";
    FieldService::SetUp();
  }
};

// The thread finds both flags set after a missed interrupt; the timer finds
// the missed field's flag standing beside the next one's. Either way each
// missed field is counted once, and every counted field is still delivered.
TEST_P(FieldServiceLosingFields, CountsEachLostFieldOnce) {
  int counted = RunForASecond(384, 288, false);
  EXPECT_GE(lostInSecond, 1);
  EXPECT_NEAR(lostInSecond, engineFieldsInSecond / 5, 2);
  // Never more than the board lost. A service that comes two fields late
  // finds one report of loss for both, so on a slowed machine the board
  // may lose more fields than the service can see.
  EXPECT_LE(lostInSecond, engineLostInSecond + 2);
  if (GetParam().Interrupts) {
    // Four of five fields are signalled; the fifth shows up as lost on the
    // next.
    EXPECT_NEAR(counted, engineFieldsInSecond * 4 / 5, 2);
  }
  // Whatever was counted reached the sinks (their record began before the
  // counter was zeroed, so they saw at least as many).
  EXPECT_GE(static_cast<int>(sinks[0].Fields().size()), counted);
}

// Every form the device may report a lost field in ([Faults]
// LostFieldReport), on both service paths, one field at a time: the thread
// reads the status word (bit 0, both flags, or both), the timer finds both
// flags at once in 0x44 or (bit0) the lost field's flag missing. Each lost
// field counts exactly once, every field that shows up is handed on, and
// what a sink gets at a parity is the newest field of that parity.
struct LostFieldCase {
  const char* Form;
  bool Interrupts;
  int FieldCount;  // the thread counts fields, the timer frames (parity-1 fields)
};

const LostFieldCase LOST_FIELD_CASES[] = {
    {"both", true, 10},  {"bit0", true, 10},  {"flags", true, 10},
    {"both", false, 7},  {"bit0", false, 5},  {"flags", false, 7},
};

class FieldServiceLostFieldForms : public BoardTest,
                                   public ::testing::WithParamInterface<LostFieldCase> {};

TEST_P(FieldServiceLostFieldForms, CountEachLostFieldOnceAndDeliverTheNewestField) {
  const LostFieldCase& c = GetParam();
  board::Board& board = board::Board::Instance();
  board::CaptureEngine& engine = board.Engine();
  WriteBoardSettings(std::string("[Board]\nInterrupts=") + (c.Interrupts ? "1" : "0") +
                     "\n[Faults]\nLoseFieldEvery=3\nLostFieldReport=" + c.Form + "\n");
  testsupport::DirectDrawPointer directDraw = testsupport::CreateDirectDraw();
  ASSERT_TRUE(directDraw);
  RecordingSink sink;
  std::atomic<int> wrongPictures{0};
  std::atomic<int> checked{0};  // deliveries looked at, the next field may come
  constexpr int WIDTH = 384;
  {
    VideoInput input;
    const std::uint64_t queried = engine.StatusQueries();
    ASSERT_TRUE(input.Open());
    ASSERT_EQ(input.Thread != nullptr, c.Interrupts);
    if (c.Interrupts) {
      ASSERT_TRUE(testsupport::WaitForStatusQuery(queried));
    }
    // Fields only on demand from here, numbered from frame 0 parity 0, and
    // LoseFieldEvery counting from the first of them.
    engine.Stop();
    engine.ResetSequence();
    engine.ResetCounters();
    input.DirectDraw = directDraw.get();
    input.Sinks[2] = &sink;
    input.SetStandard(PAL);
    ASSERT_TRUE(input.SetCaptureSize(WIDTH, 288));
    ASSERT_TRUE(input.PrepareCapture());
    // What a sink gets at a parity must be the newest field of that parity
    // the board wrote, as the test pattern of the selected input shows it.
    sink.OnEachField = [&](const RecordedField& field) {
      const board::WrittenField written = engine.LastWritten(field.Parity);
      board::PatternSource pattern(2, false);
      const auto expected = board::FieldScaler::Reference(
          pattern, board::FieldRequest{written.Frame, field.Parity, 288}, WIDTH, 288);
      const std::size_t lineBytes = board::FieldScaler::LineBytes(WIDTH);
      for (int k = 0; k < 288; ++k) {
        if (std::memcmp(field.Start + (written.VideoRow + k) * field.Pitch,
                        expected.data() + k * lineBytes, lineBytes) != 0) {
          ++wrongPictures;
          break;
        }
      }
      ++checked;
    };
    input.StartAcquisition();
    ASSERT_TRUE(input.Running);

    // Fields 3, 6, 9 and 12 are lost (parities 0, 1, 0, 1); the field
    // after each shows the loss.
    constexpr int FIELDS = 14;
    for (int field = 1; field <= FIELDS; ++field) {
      const int delivered = checked.load();
      engine.RunField();
      if (field % 3 == 0) continue;  // nothing to see yet
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (checked.load() == delivered && std::chrono::steady_clock::now() < until)
        platform::Sleep(1);
      ASSERT_EQ(checked.load(), delivered + 1) << "field " << field;
    }
    platform::Sleep(20);  // a stray delivery would show by now
    input.StopAcquisition();
    EXPECT_EQ(sink.FieldCalls(), FIELDS - 4);
    EXPECT_EQ(input.LostFieldCount.load(), 4);
    EXPECT_EQ(input.FieldCount.load(), c.FieldCount);
    EXPECT_EQ(engine.FieldsLost(), 4u);
    EXPECT_EQ(wrongPictures.load(), 0);
    ExpectFieldsOfSlot(sink.Fields(), input, false, "slot 2");
    input.ReleaseCapture();
    input.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FieldServiceLostFieldForms, ::testing::ValuesIn(LOST_FIELD_CASES),
                         [](const auto& info) {
                           return std::string(info.param.Form) +
                                  (info.param.Interrupts ? "Thread" : "Timer");
                         });

// Start, freeze, resume, stop and start again on the same surfaces, then
// release and close: nothing of the field service may outlive Close.
TEST_P(FieldService, CyclesEndCleanly) {
  board::Board& board = board::Board::Instance();
  input->Close();
  input.reset();
  const int threadsBefore = testsupport::CountThreads();
  const std::size_t allocationsBefore = board.Memory().Allocations();

  input = std::make_unique<VideoInput>();
  ASSERT_TRUE(input->Open());
  input->DirectDraw = directDraw.get();
  input->Sinks[2] = &sinks[2];
  input->SetStandard(PAL);
  ASSERT_TRUE(input->SetCaptureSize(192, 144));
  ASSERT_TRUE(input->PrepareCapture());
  for (int cycle = 0; cycle < 2; ++cycle) {
    input->StartAcquisition();
    ASSERT_TRUE(input->Running);
    ASSERT_TRUE(board.Engine().WaitForFields(board.Engine().FieldsCompleted() + 3,
                                             std::chrono::seconds(5)));
    if (cycle == 0) {
      input->Freeze(true);
      EXPECT_EQ(board.Registers().Read32(0xD4) & 0x40000000u, 0u);
      // A field the engine began before the freeze may still be written.
      ASSERT_TRUE(board.Engine().WaitForFields(board.Engine().FieldsCompleted() + 1,
                                               std::chrono::seconds(5)));
      std::uint64_t written = board.Engine().FieldsWritten();
      int delivered = sinks[2].FieldCalls();
      ASSERT_TRUE(board.Engine().WaitForFields(board.Engine().FieldsCompleted() + 4,
                                               std::chrono::seconds(5)));
      EXPECT_EQ(board.Engine().FieldsWritten(), written) << "frozen: nothing reaches memory";
      EXPECT_GT(sinks[2].FieldCalls(), delivered) << "frozen: the service keeps running";
      input->Freeze(false);
      EXPECT_NE(board.Registers().Read32(0xD4) & 0x40000000u, 0u);
      ASSERT_TRUE(board.Engine().WaitForFields(board.Engine().FieldsCompleted() + 3,
                                               std::chrono::seconds(5)));
      EXPECT_GT(board.Engine().FieldsWritten(), written);
    }
    input->StopAcquisition();
    EXPECT_FALSE(input->Running);
    input->Freeze(true);  // not acquiring: nothing happens
    EXPECT_EQ(board.Registers().Read32(0xD4) & 0x40000000u, 0u);
  }
  EXPECT_TRUE(input->ReleaseCapture());
  EXPECT_EQ(sinks[2].StopCalls(), 1);
  EXPECT_FALSE(input->Surfaces[0]);
  input->Close();
  input.reset();
  EXPECT_EQ(board.Memory().Allocations(), allocationsBefore);
  EXPECT_EQ(board.Device().OpenHandles(), 0);
  EXPECT_EQ(testsupport::CountThreads(), threadsBefore) << "a thread outlived Close";
}

// Double buffering, one field at a time on the test's thread: each frame
// goes to slot 2 with the surface the board wrote it into, alternating; a
// parity-1 field that arrives before the device has switched surfaces at
// all is counted but not handed on with a surface it was not written to.
class DoubleBufferedFrames : public BoardTest {};

TEST_F(DoubleBufferedFrames, ReachSlot2InTheSurfaceTheyWereWrittenTo) {
  board::Board& board = board::Board::Instance();
  testsupport::DirectDrawPointer directDraw = testsupport::CreateDirectDraw();
  ASSERT_TRUE(directDraw);
  RecordingSink picture;
  {
    VideoInput input;
    const std::uint64_t queried = board.Engine().StatusQueries();
    ASSERT_TRUE(input.Open());
    ASSERT_NE(input.Thread, nullptr);
    ASSERT_TRUE(testsupport::WaitForStatusQuery(queried));
    board.Engine().Stop();
    // Capture starts in the middle of a frame: the next field has parity 1.
    if (board.Engine().FieldsCompleted() % 2 == 0) board.Engine().RunField();
    input.DirectDraw = directDraw.get();
    input.Sinks[2] = &picture;
    input.DoubleBuffer = true;
    input.SetStandard(PAL);
    ASSERT_TRUE(input.SetCaptureSize(768, 576));
    ASSERT_TRUE(input.PrepareCapture());
    input.StartAcquisition();
    ASSERT_TRUE(input.Running);

    std::vector<std::uint32_t> writtenTo;  // board offset of each frame's surface
    for (int field = 0; field < 7; ++field) {
      int counted = input.FieldCount.load();
      board.Engine().RunField();
      for (int wait = 0; wait < 500 && input.FieldCount.load() == counted; ++wait) platform::Sleep(1);
      ASSERT_EQ(input.FieldCount.load(), counted + 1) << "field " << field;
      board::WrittenField written = board.Engine().LastWritten(field % 2 == 0 ? 1 : 0);
      if (field % 2 == 0) writtenTo.push_back(written.Offset - static_cast<std::uint32_t>(input.Pitch));
    }
    const std::uint32_t surfaces[2] = {board.Memory().OffsetOf(input.SurfaceAddress[0]),
                                       board.Memory().OffsetOf(input.SurfaceAddress[1])};
    input.ReleaseCapture();
    EXPECT_EQ(input.LostFieldCount.load(), 0);

    // Fields 0, 2, 4, 6 had parity 1. The first finished no frame of this
    // acquisition; the three after it each finished one.
    auto frames = picture.Fields();
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(surfaces[frames[i].Buffer], writtenTo[i + 1]) << "frame " << i;
      if (i > 0) {
        EXPECT_NE(frames[i].Buffer, frames[i - 1].Buffer) << "frame " << i;
      }
    }
    input.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FieldService, ::testing::ValuesIn(PATHS),
                         [](const auto& info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Paths, FieldServiceLosingFields, ::testing::ValuesIn(PATHS),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
