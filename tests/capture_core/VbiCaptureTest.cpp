// The VBI capture against the simulated board: fields go through the ring
// queue to the worker, are decoded, checked and counted, reach the VBI
// library, come back from the board's slicer after re-insertion, and the ten
// statistics land in "ruk.ini".
//
// Fields are handed to OnField directly, one at a time, made by the board's
// own VBI signal (board/VbiSignal.h), so every count below is exact: field n
// (from 1 after OnStart) is analysed from n = 60 on, the first analysed
// field only sets the expected counter, and a fault "every N" hits the
// fields whose number is a multiple of N.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "board/Linecap32/LinecapObservation.h"
#include "board/vbi/VbiSignal.h"
#include "board/vbi/VbiSlicer.h"
#include "capture_core/VbiCapture.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Profile.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int PITCH = 1280;
constexpr int FIRST_ANALYSED = 60;

bool WaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Multiples of every in [from, to]; 0 when every is 0.
int Multiples(int from, int to, int every) {
  if (every <= 0 || to < from) return 0;
  return to / every - (from - 1) / every;
}

// Produces fields as the decoder would write them into a capture surface
// and keeps the decoded bytes of each for comparison.
class FieldMaker {
 public:
  FieldMaker(int lines, const board::VbiFaults& faults = {}) : Lines(lines), Signal(faults) {
    Surface.assign(std::size_t(lines) * PITCH, 0);
  }

  // The next field's parity; its rows are in Surface.
  int Next() {
    int parity = int(Decoded.size() % 2);
    Bytes decoded(std::size_t(Lines) * 64);
    Signal.NextField(parity, Lines, decoded.data());
    for (int k = 0; k < Lines; ++k)
      board::EncodeSlicedLine(decoded.data() + k * 64, Surface.data() + k * PITCH);
    Decoded.push_back(std::move(decoded));
    return parity;
  }
  // Raw form: the field's 12 lines of 1100 samples, as stored by the decoder.
  int NextRaw() {
    int parity = Next();
    Bytes raw(12 * board::VBI_RAW_SAMPLES);
    Signal.RawField(raw.data());
    for (int k = 0; k < 12; ++k)
      std::memcpy(Surface.data() + k * PITCH, raw.data() + k * board::VBI_RAW_SAMPLES,
                  board::VBI_RAW_SAMPLES);
    return parity;
  }
  // Decoded bytes of field n (from 1).
  const Bytes& Field(int n) const { return Decoded.at(std::size_t(n) - 1); }
  int Count() const { return int(Decoded.size()); }

  int Lines;
  board::VbiSignal Signal;
  Bytes Surface;
  std::vector<Bytes> Decoded;
};

class VbiCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board::Board::Instance().Reset());
    linecap::Reset();
  }
  void TearDown() override {
    Capture.reset();
    if (Input) Input->Channel.Close();
    Input.reset();
    linecap::Reset();
  }

  // Writes the settings, opens the kernel device and makes the capture,
  // attached and negotiated for a 240- or 288-line standard.
  void Make(int lines, const std::string& ruk, const std::string& zolsim = "") {
    Directory.WriteFile("ruk.ini", "[VBI]\n" + ruk);
    Directory.WriteFile("zolsim.ini", zolsim);
    board::Board::Instance().ReloadSettings();
    board::Board::Instance().Reinsertion().Clear();
    linecap::Reset();
    Input = std::make_unique<VideoInput>();
    ASSERT_NE(Input->Channel.Open("zolvrtks", true), platform::INVALID_HANDLE_VALUE);
    Capture = std::make_unique<VbiCapture>();
    ASSERT_TRUE(Capture->Attach(nullptr, nullptr, Input.get()));
    ASSERT_TRUE(Capture->NegotiateWindow(Need, 640, 480, lines == 12 ? 240 : 288, 0));
  }

  // The worker has taken frames fields and is done with every one of them
  // (the fill count drops only after an entry's work).
  bool Drained(int frames) const {
    return Capture->Statistics().FrameCount == frames && Capture->Fill() == 0;
  }

  // Hands count fields to OnField; with wait, each only after the worker
  // is done with the one before.
  void Feed(FieldMaker& maker, int count, bool wait = true, bool raw = false) {
    for (int i = 0; i < count; ++i) {
      int taken = Capture->Statistics().FrameCount;
      int parity = raw ? maker.NextRaw() : maker.Next();
      Capture->OnField(maker.Surface.data(), parity, PITCH, parity);
      if (wait) {
        ASSERT_TRUE(WaitFor([&] { return Drained(taken + 1); }));
      }
    }
  }

  // Feeds the fields before the first analysed one, then that one, in which
  // the library holds the worker (the way a slow library would) until
  // linecap::HoldFields(false).
  void HoldWorkerInFirstAnalysedField(FieldMaker& maker) {
    Feed(maker, FIRST_ANALYSED - 1);
    linecap::HoldFields(true);
    Feed(maker, 1, false);
    ASSERT_TRUE(WaitFor([] { return linecap::FieldsWaiting() == 1; }));
  }

  // Destroys the capture (saving its statistics) and reads them back.
  VbiStatistics SavedStatistics() {
    Capture.reset();
    auto read = [](const char* key) {
      return int(platform::GetPrivateProfileInt("VBI", key, -1, "ruk.ini"));
    };
    VbiStatistics s;
    s.QueueFill = read("QueueFill");
    s.FrameCount = read("FrameCount");
    s.DroppedCount = read("DroppedCount");
    s.LineMismatchCount = read("LineMismatchCount");
    s.LostCount = read("LostCount");
    s.OverwrittenCount = read("OverwrittenCount");
    s.ProcessedFields = read("ProcessedFields");
    s.FramingCodes = read("FramingCodes");
    s.FramingCodesError1Bit = read("FramingCodesError1Bit");
    s.FramingCodesErrorXBit = read("FramingCodesErrorXBit");
    return s;
  }

  std::vector<board::ReinsertionSubmission> Submissions() const {
    return board::Board::Instance().Reinsertion().Submissions();
  }

  testsupport::TemporaryWindowsDirectory Directory;
  std::unique_ptr<VideoInput> Input;
  std::unique_ptr<VbiCapture> Capture;
  platform::RECT Need;
};

std::string Describe(const VbiStatistics& s) {
  char text[256];
  std::snprintf(text, sizeof text,
                "fill %d frames %d dropped %d mismatch %d lost %d overwritten %d processed %d "
                "framing %d/%d/%d",
                s.QueueFill, s.FrameCount, s.DroppedCount, s.LineMismatchCount, s.LostCount,
                s.OverwrittenCount, s.ProcessedFields, s.FramingCodes, s.FramingCodesError1Bit,
                s.FramingCodesErrorXBit);
  return text;
}

// The NABTS packet a teletext line k carries: framing code, 33 data bytes.
Bytes TeletextPacket(const Bytes& b, int k) {
  Bytes packet(34, 0xE7);
  std::memcpy(&packet[1], &b[k * 64 + 10], 33);
  return packet;
}

// What the board's slicer must read back from one analysed field's
// submission: the NABTS lines (and on 240-line standards the caption line
// when it has a marker), each exactly as it went in.
void ExpectRoundTrip(const board::ReinsertionSubmission& sent, const Bytes& b, int lines, int n) {
  SCOPED_TRACE("field " + std::to_string(n));
  int parity = (n - 1) % 2;
  std::uint32_t mask = 0;
  std::vector<Bytes> expected;
  if (lines == 12) {
    for (int k = 0; k < 11; ++k) {
      if (b[k * 64 + 2] == 0) continue;
      mask |= 1u << (10 + k);
      expected.emplace_back(b.begin() + k * 64 + 2, b.begin() + k * 64 + 36);
    }
    if (b[11 * 64 + 2] != 0) {
      mask |= 1u << 21;
      std::uint32_t word = 0;
      std::memcpy(&word, &b[11 * 64 + 3], 4);
      Bytes caption(2, 0);
      for (int j = 0; j < 16; ++j)
        if (word & (1u << (2 * j))) caption[j / 8] |= std::uint8_t(1u << (j % 8));
      expected.push_back(caption);
    }
  } else {
    for (int k = 0; k < 11; ++k) {
      if (std::memcmp(&b[k * 64 + 2], board::TELETEXT_NABTS_SIGNATURE, 8) != 0) continue;
      mask |= 1u << (10 + k);
      expected.push_back(TeletextPacket(b, k));
    }
  }
  EXPECT_EQ(sent.LineMask, mask);
  EXPECT_EQ(sent.FieldFlag, std::uint32_t(parity));
  EXPECT_EQ(sent.LineBytes, 1300u);
  ASSERT_EQ(sent.Sliced.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(sent.Sliced[i].Valid) << "line " << sent.Sliced[i].Line;
    EXPECT_EQ(sent.Sliced[i].Bytes, expected[i]) << "line " << sent.Sliced[i].Line;
  }
}

TEST_F(VbiCaptureTest, StatisticsEqualWhatWasInjectedAndLinesRoundTrip) {
  struct Case {
    const char* Name;
    int Lines;
    board::VbiFaults Faults;
  };
  const Case cases[] = {
      {"240 lines, clean", 12, {}},
      {"288 lines, clean", 16, {}},
      {"240 lines, faults", 12, {7, 11, 13, 17, 19}},
      // Framing faults exist on 240-line standards only; the 288-line path
      // puts the framing code in itself.
      {"288 lines, faults", 16, {7, 11, 13, 17, 19}},
      // A jump on the first analysed field only sets the expected counter;
      // faults inside the settle period are not seen at all.
      {"240 lines, faults at the settle boundary", 12, {60, 59, 0, 0, 0}},
  };
  constexpr int FIELDS = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(c.Lines, "");
    ASSERT_TRUE(Capture->OnStart());
    FieldMaker maker(c.Lines, c.Faults);
    Feed(maker, FIELDS);

    const board::VbiFaults& f = c.Faults;
    const bool ntsc = c.Lines == 12;
    VbiStatistics expected;
    expected.QueueFill = 1;
    expected.FrameCount = FIELDS;
    expected.ProcessedFields = FIELDS - FIRST_ANALYSED + 1;
    expected.LineMismatchCount = Multiples(FIRST_ANALYSED, FIELDS, f.LineNumberErrorEvery);
    expected.OverwrittenCount = Multiples(FIRST_ANALYSED, FIELDS, f.OverwriteEvery);
    expected.LostCount = Multiples(FIRST_ANALYSED + 1, FIELDS, f.CounterJumpEvery);
    expected.FramingCodes = 4 * expected.ProcessedFields;
    expected.FramingCodesError1Bit =
        ntsc ? Multiples(FIRST_ANALYSED, FIELDS, f.FramingError1BitEvery) : 0;
    expected.FramingCodesErrorXBit =
        ntsc ? Multiples(FIRST_ANALYSED, FIELDS, f.FramingErrorMultiBitEvery) : 0;

    // The library saw exactly the analysed fields; on 240 lines it read
    // the captions of every analysed first field.
    linecap::Observation seen = linecap::Observe();
    EXPECT_EQ(seen.FieldsReceived, expected.ProcessedFields);
    EXPECT_EQ(seen.OpenValue, 96);
    EXPECT_EQ(linecap::LastField(), maker.Field(FIELDS));
    std::string captions;
    for (int n = FIRST_ANALYSED; ntsc && n <= FIELDS; ++n) {
      const Bytes& b = maker.Field(n);
      if (b[11 * 64 + 2] == 0) continue;
      std::uint32_t word = 0;
      std::memcpy(&word, &b[11 * 64 + 3], 4);
      linecap::DecodeCaptionWord(word, captions);
    }
    EXPECT_EQ(linecap::CaptionText(), captions);
    if (ntsc) {
      EXPECT_NE(captions.find("CAPTIONS RUN"), std::string::npos);
    }

    auto sent = Submissions();
    ASSERT_EQ(int(sent.size()), expected.ProcessedFields);
    for (std::size_t i = 0; i < sent.size(); ++i) {
      int n = FIRST_ANALYSED + int(i);
      ExpectRoundTrip(sent[i], maker.Field(n), c.Lines, n);
    }

    VbiStatistics saved = SavedStatistics();
    EXPECT_EQ(saved, expected) << "saved    " << Describe(saved) << "\nexpected "
                               << Describe(expected);
    EXPECT_FALSE(linecap::Observe().IsOpen);
    TearDown();
    ASSERT_TRUE(board::Board::Instance().Reset());
  }
}

TEST_F(VbiCaptureTest, FullQueueDropsFieldsAndCountsThemWithoutTearing) {
  Make(12, "QueueSize=4\n");
  ASSERT_TRUE(Capture->OnStart());
  FieldMaker maker(12);
  // The queue holds the held field and three more, the rest is dropped.
  ASSERT_NO_FATAL_FAILURE(HoldWorkerInFirstAnalysedField(maker));
  Feed(maker, 10, false);
  EXPECT_EQ(Capture->Statistics().DroppedCount, 7);
  linecap::HoldFields(false);
  ASSERT_TRUE(WaitFor([&] { return Drained(63); }));
  // After the gap the frame counter jumps: one lost count, nothing else.
  Feed(maker, 5);
  EXPECT_EQ(linecap::LastField(), maker.Field(75));

  VbiStatistics expected;
  expected.QueueFill = 3;
  expected.FrameCount = 68;
  expected.DroppedCount = 7;
  expected.LostCount = 1;
  expected.ProcessedFields = 9;
  expected.FramingCodes = 4 * 9;
  VbiStatistics saved = SavedStatistics();
  EXPECT_EQ(saved, expected) << Describe(saved);
}

TEST_F(VbiCaptureTest, ProducerRacingTheWorkerNeverTearsAnEntry) {
  Make(16, "QueueSize=3\n");
  ASSERT_TRUE(Capture->OnStart());
  FieldMaker maker(16);
  Feed(maker, FIRST_ANALYSED - 1);
  constexpr int BURST = 3000;
  Feed(maker, BURST, false);
  ASSERT_TRUE(WaitFor([&] { return Capture->Fill() == 0; }));
  Feed(maker, 1);
  VbiStatistics s = Capture->Statistics();
  EXPECT_EQ(s.FrameCount + s.DroppedCount, FIRST_ANALYSED - 1 + BURST + 1);
  EXPECT_EQ(s.ProcessedFields, s.FrameCount - FIRST_ANALYSED + 1);
  // A torn entry would mix lines of two fields: the last line would carry
  // another field's header, or the first line another parity's number.
  EXPECT_EQ(s.OverwrittenCount, 0);
  EXPECT_EQ(s.LineMismatchCount, 0);
  EXPECT_LE(s.QueueFill, 3);
  EXPECT_EQ(linecap::LastField(), maker.Field(maker.Count()));
}

// A second start without a stop must not free the queue under a busy
// worker: it waits until the worker has left its entry.
TEST_F(VbiCaptureTest, RestartWaitsForTheWorkerBeforeFreeingTheQueue) {
  Make(12, "");
  ASSERT_TRUE(Capture->OnStart());
  FieldMaker maker(12);
  ASSERT_NO_FATAL_FAILURE(HoldWorkerInFirstAnalysedField(maker));
  std::atomic<bool> restarted{false};
  std::thread owner([&] {
    EXPECT_TRUE(Capture->OnStart());
    restarted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(restarted.load());
  linecap::HoldFields(false);
  owner.join();
  EXPECT_TRUE(restarted.load());
  // The new cycle settles again: 59 more fields before the next analysis.
  FieldMaker again(12);
  Feed(again, FIRST_ANALYSED);
  EXPECT_EQ(Capture->Statistics().ProcessedFields, 2);
  EXPECT_EQ(linecap::LastField(), again.Field(FIRST_ANALYSED));
}

TEST_F(VbiCaptureTest, QueueWithoutRoomDropsEveryField) {
  // A queue that cannot be allocated is said once and has no room, so the
  // fields are counted as dropped instead of vanishing from the figures.
  const struct {
    const char* setting;
    const char* message;
  } cases[] = {{"QueueSize=0\n", ""},
               {"QueueSize=2000000000\n", "[VBI] QueueSize=2000000000 needs "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    Make(12, c.setting);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Capture->OnStart());
    const std::string said = testing::internal::GetCapturedStderr();
    if (*c.message == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
    FieldMaker maker(12);
    Feed(maker, 100, false);
    VbiStatistics saved = SavedStatistics();
    EXPECT_EQ(saved.DroppedCount, 100);
    EXPECT_EQ(saved.FrameCount, 0);
    EXPECT_EQ(saved.QueueFill, 0);
    Capture.reset();
    Input->Channel.Close();
    Input.reset();
  }
}

TEST_F(VbiCaptureTest, StatisticsAreOneReplacementThroughALinkAndAFailureIsSaid) {
  // Written through a symbolic link to its target, the link kept, and no
  // temporary file left beside it.
  Directory.WriteFile("target.ini", "[VBI]\nQueueSize=8\n");
  ASSERT_EQ(::symlink("target.ini", (Directory.Path() + "/ruk.ini").c_str()), 0);
  { VbiCapture capture; }
  struct stat link {};
  ASSERT_EQ(::lstat((Directory.Path() + "/ruk.ini").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
  EXPECT_NE(Directory.ReadFile("target.ini").find("FramingCodesErrorXBit=0"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(Directory.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "ruk.ini" || name == "target.ini" || name == "target.ini.lock") << name;
  }
  // A ruk.ini that cannot be written: the statistics are lost, and said so.
  ASSERT_EQ(::unlink((Directory.Path() + "/ruk.ini").c_str()), 0);
  ASSERT_EQ(::mkdir((Directory.Path() + "/ruk.ini").c_str(), 0755), 0);
  testing::internal::CaptureStderr();
  { VbiCapture capture; }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the VBI statistics could not be written"), std::string::npos) << said;
}

TEST_F(VbiCaptureTest, DestructionSavesAllTenKeysInOrderEvenIfNeverStarted) {
  Directory.WriteFile("ruk.ini", "; kept\n[VBI]\nQueueSize=8\n");
  { VbiCapture capture; }
  std::string text = Directory.ReadFile("ruk.ini");
  const char* keys[] = {"QueueFill",        "FrameCount",       "DroppedCount",
                        "LineMismatchCount", "LostCount",        "OverwrittenCount",
                        "ProcessedFields",  "FramingCodes",     "FramingCodesError1Bit",
                        "FramingCodesErrorXBit"};
  std::size_t at = text.find("QueueSize=8");
  ASSERT_NE(at, std::string::npos) << text;
  for (const char* key : keys) {
    std::size_t next = text.find(std::string(key) + "=0\n", at);
    ASSERT_NE(next, std::string::npos) << key << " missing or out of order in\n" << text;
    at = next;
  }
  EXPECT_NE(text.find("; kept"), std::string::npos);
  EXPECT_EQ(linecap::Observe().CloseCalls, 1);
}

TEST_F(VbiCaptureTest, RebuildsOnlyLinesThatQualify) {
  Make(12, "");
  ASSERT_TRUE(Capture->OnStart());
  Bytes b(12 * 64, 0);
  Capture->ReinsertNtsc(b.data(), 0);
  EXPECT_TRUE(Submissions().empty()) << "a field without data submits nothing";

  // A damaged framing code is counted and still rebuilt as it was; the
  // caption line with marker 0 is left out.
  b[0 * 64 + 2] = 0xE6;
  for (int i = 1; i < 34; ++i) b[0 * 64 + 2 + i] = std::uint8_t(i * 9);
  b[10 * 64 + 2] = 0xE7;
  b[11 * 64 + 3] = 0xFF;
  Capture->ReinsertNtsc(b.data(), 1);
  auto sent = Submissions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].LineMask, (1u << 10) | (1u << 20));
  EXPECT_EQ(sent[0].FieldFlag, 1u);
  ASSERT_EQ(sent[0].Sliced.size(), 2u);
  EXPECT_EQ(sent[0].Sliced[0].Bytes, Bytes(b.begin() + 2, b.begin() + 36));
  EXPECT_EQ(sent[0].Sliced[1].Bytes[0], 0xE7);
  VbiStatistics s = Capture->Statistics();
  EXPECT_EQ(s.FramingCodes, 2);
  EXPECT_EQ(s.FramingCodesError1Bit, 1);
  EXPECT_EQ(s.FramingCodesErrorXBit, 0);
}

TEST_F(VbiCaptureTest, TeletextLineWithAnyDifferentSignatureByteIsNotRebuilt) {
  Make(16, "");
  ASSERT_TRUE(Capture->OnStart());
  Bytes b(16 * 64, 0);
  std::memcpy(&b[4 * 64 + 2], board::TELETEXT_NABTS_SIGNATURE, 8);
  for (int i = 0; i < 33; ++i) b[4 * 64 + 10 + i] = std::uint8_t(0xA0 + i);
  for (int i = 0; i < 8; ++i) {
    Bytes damaged = b;
    damaged[4 * 64 + 2 + i] ^= 0x10;
    Capture->ReinsertPal(damaged.data(), 0);
  }
  EXPECT_TRUE(Submissions().empty());
  Capture->ReinsertPal(b.data(), 1);
  auto sent = Submissions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].LineMask, 1u << 14);
  ASSERT_EQ(sent[0].Sliced.size(), 1u);
  EXPECT_EQ(sent[0].Sliced[0].Bytes, TeletextPacket(b, 4));
}

TEST_F(VbiCaptureTest, NothingIsSubmittedWhileReinsertionIsOff) {
  Make(12, "", "[Board]\nReinsertionOn=0\n");
  ASSERT_TRUE(Capture->OnStart());
  FieldMaker maker(12);
  Feed(maker, 70);
  EXPECT_TRUE(Submissions().empty());
  EXPECT_EQ(Capture->Statistics().ProcessedFields, 11);
  EXPECT_EQ(Capture->Statistics().FramingCodes, 0);
}

TEST_F(VbiCaptureTest, RawSamplesAreSwappedAndSubmittedForLines10To21) {
  Make(12, "RawDataMode=1\n");
  EXPECT_EQ(Need.left, 20);
  EXPECT_EQ(Need.right, 570);
  ASSERT_TRUE(Capture->OnStart());
  board::Board& board = board::Board::Instance();
  EXPECT_EQ(board.Reinsertion().LineKind(), 0x389249Au);
  EXPECT_EQ(board.Reinsertion().LineBytes(), 1100u);
  EXPECT_EQ(board.GetDecoder().State().VbiOutputKind, 1);

  FieldMaker maker(12);
  Feed(maker, 3, true, true);
  auto sent = Submissions();
  ASSERT_EQ(sent.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const auto& s = sent[n - 1];
    EXPECT_EQ(s.LineMask, 0x3FFC00u);
    EXPECT_EQ(s.FieldFlag, std::uint32_t((n - 1) % 2));
    ASSERT_EQ(s.Lines.size(), 12u * 1100u);
    for (int k = 0; k < 12; ++k)
      for (int i = 0; i < 1100; ++i)
        ASSERT_EQ(s.Lines[k * 1100 + i], board::VbiSignal::RawSample(n, k, i))
            << "field " << n << " line " << k << " sample " << i;
  }
  VbiStatistics stats = Capture->Statistics();
  EXPECT_EQ(stats.FrameCount, 3);
  EXPECT_EQ(stats.ProcessedFields, 0);
  EXPECT_EQ(linecap::Observe().FieldsReceived, 0);
}

TEST_F(VbiCaptureTest, RawModeNeedsReinsertionAndA240LineStandard) {
  // Without re-insertion Attach clears it: the sliced window again.
  Make(12, "RawDataMode=1\n", "[Board]\nReinsertion=0\n");
  EXPECT_EQ(Need.left, 0);
  EXPECT_EQ(Need.right, 64);
  ASSERT_TRUE(Capture->OnStart());
  EXPECT_EQ(board::Board::Instance().GetDecoder().State().VbiOutputKind, 2);
  TearDown();
  ASSERT_TRUE(board::Board::Instance().Reset());

  // On 288 lines it changes nothing.
  Make(16, "RawDataMode=1\n");
  EXPECT_EQ(Need.left, 0);
  EXPECT_EQ(Need.right, 64);
  EXPECT_EQ(Need.top, 7);
  EXPECT_EQ(Need.bottom, 23);
  ASSERT_TRUE(Capture->OnStart());
  EXPECT_EQ(board::Board::Instance().Reinsertion().LineKind(), 0x4000000u);
  EXPECT_EQ(board::Board::Instance().Reinsertion().LineBytes(), 1300u);
}

}  // namespace
