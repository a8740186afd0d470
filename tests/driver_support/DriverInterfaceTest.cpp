// The exported interface as an outside driver sees it: exactly the 20
// names, the not-initialised answers, every failure row of Init, the
// reconfigure sequence and the standard code table, and the overlay
// exports' results.

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "tests/driver_support/support/OutsideDriver.h"

namespace outside {
namespace {

using DriverInterfaceTest = OutsideDriverTest;

constexpr std::uint32_t FRAME_BYTES = 64 * 48 * 3;

TEST(DriverExports, ExactlyTheTwentyFunctionsLeaveTheLibrary) {
  std::FILE* pipe = popen("nm -D --defined-only " ZOLVRTHW_PATH, "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char type = 0;
    char name[256] = {};
    if (std::sscanf(line, "%*s %c %255s", &type, name) == 2) names.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0);
  const std::set<std::string> expected = {
      "Init", "Fini", "GetInputFormat", "SetVideoInput", "OverlayEnable", "SetPanAndScroll",
      "SetVideoAttribute", "SetVideoSource", "SetVideoPixelFormat", "SetVideoStandard",
      "SetColorKey", "SetVerticalFilter", "SetOverlayWindowHandle", "SetInputFormat",
      "SetTranslationTables", "GrabFrame", "StreamCaptureRequest", "SetTVParam", "GetTVParam",
      "GetTVErrString"};
  EXPECT_EQ(names, expected);
}

// The public loader names what stops it: the library that will not load, or
// the first function it lacks; the table stays empty then.
TEST(DriverExports, LoaderNamesTheMissingLibraryOrFunction) {
  struct Row {
    const char* Path;
    const char* Error;  // how the message starts
  };
  const Row rows[] = {{"/nonexistent/libZolVrtHW.so", "cannot load /nonexistent/libZolVrtHW.so: "},
                      {"libm.so.6", "libm.so.6 has no function Init"}};
  for (const Row& row : rows) {
    zolvrthw::Library library;
    std::string error;
    EXPECT_FALSE(library.Load(row.Path, error));
    EXPECT_EQ(error.rfind(row.Error, 0), 0u) << error;
    EXPECT_EQ(library.Init, nullptr);
  }
  zolvrthw::Library library;
  std::string error;
  ASSERT_TRUE(library.Load(ZOLVRTHW_PATH, error)) << error;
  EXPECT_EQ(library.GetInputFormat(), ZOLVRTHW_FOURCC_UYVY);
  EXPECT_NE(library.SetSignalCallback, nullptr);
}

// Flat memory: below 4 GiB at the address it gives, handed on by a move,
// its words read and written only inside it.
TEST(DriverExports, FlatBlockStaysBelowFourGigabytes) {
  zolvrthw::FlatBlock block(ZOLVRTHW_HEADER_SIZE);
  ASSERT_NE(block.Data(), nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Data()), block.Address());
  block.SetWord(ZOLVRTHW_HEADER_LINK, 0xCAFE);
  block.SetWord(ZOLVRTHW_HEADER_SIZE - 2, 0xFFFFFFFF);  // would cross the end
  const zolvrthw::FlatBlock moved(std::move(block));
  EXPECT_EQ(block.Data(), nullptr);
  EXPECT_EQ(block.Address(), 0u);
  EXPECT_EQ(moved.Word(ZOLVRTHW_HEADER_LINK), 0xCAFEu);
  EXPECT_EQ(moved.Word(ZOLVRTHW_HEADER_SIZE - 2), 0u);
  EXPECT_EQ(moved.Word(ZOLVRTHW_HEADER_SIZE), 0u);
  EXPECT_EQ(zolvrthw::FlatBlock(0).Data(), nullptr);
}

struct Call {
  const char* Name;
  std::function<std::uint32_t(const Library&)> Invoke;
  std::uint32_t Expected;
};

// Without Init (and again after a failed Init) every export that needs an
// object answers its not-initialised result; the rest work as always.
void ExpectNotInitialised(const Library& lib) {
  FlatBlock dest(FRAME_BYTES);
  dest.Fill(0x5A);
  const Call calls[] = {
      {"SetVideoInput", [](const Library& l) { return l.SetVideoInput(320, 240, 1, 2, 3, 4); }, 0},
      {"OverlayEnable", [](const Library& l) { return l.OverlayEnable(1); }, 0},
      {"SetPanAndScroll", [](const Library& l) { return l.SetPanAndScroll(1, 2, 3, 4); }, 0},
      {"SetVideoSource", [](const Library& l) { return l.SetVideoSource(0); }, 0},
      {"SetVideoStandard", [](const Library& l) { return l.SetVideoStandard(0); }, 0},
      {"SetColorKey", [](const Library& l) { return l.SetColorKey(0xFF00FF); }, 0},
      {"SetVerticalFilter", [](const Library& l) { return l.SetVerticalFilter(1, 0); }, 0},
      {"SetOverlayWindowHandle", [](const Library& l) { return l.SetOverlayWindowHandle(7); }, 1},
      {"SetInputFormat", [](const Library& l) { return l.SetInputFormat(64, 48, 2); }, 18},
      {"SetTranslationTables", [](const Library& l) { return l.SetTranslationTables(0, 0, 2); }, 18},
      {"GrabFrame", [&](const Library& l) { return l.GrabFrame(dest.Address(), 1); }, 2},
      {"StreamInit", [](const Library& l) { return l.StreamCaptureRequest(0, 33367); }, 1},
      {"StreamGetDropped", [](const Library& l) { return l.StreamCaptureRequest(7, 0); }, 1},
      {"GetInputFormat", [](const Library& l) { return l.GetInputFormat(); }, ZOLVRTHW_FOURCC_UYVY},
      {"SetVideoPixelFormat 0", [](const Library& l) { return l.SetVideoPixelFormat(0); }, 0},
      {"SetVideoPixelFormat 1", [](const Library& l) { return l.SetVideoPixelFormat(1); }, 4},
      {"SetVideoAttribute", [](const Library& l) { return l.SetVideoAttribute(1, 128); }, 0},
  };
  for (const Call& call : calls) EXPECT_EQ(call.Invoke(lib), call.Expected) << call.Name;
  for (std::size_t i = 0; i < FRAME_BYTES; ++i) ASSERT_EQ(dest.Data()[i], 0x5A) << "byte " << i;
}

TEST_F(DriverInterfaceTest, BeforeInitEveryExportAnswersNotInitialised) {
  ExpectNotInitialised(*Lib);
  EXPECT_EQ(Lib->Fini(0), 1u);
  ExpectNotInitialised(*Lib);
}

TEST_F(DriverInterfaceTest, EveryInitFailureLeavesTheLibraryEmpty) {
  struct Row {
    const char* Settings;
    std::uint32_t Expected;
    const char* Message;  // on standard error; "" for a silent failure
  };
  const Row rows[] = {
      {"[Board]\nDirectDraw=0\n", ZOLVRTHW_INIT_NO_DIRECTDRAW, "DERA3VA: Direct Draw Init Failed\n"},
      {"[Board]\nKernelDevice=0\n", ZOLVRTHW_INIT_NO_DEVICE, "ZOLINPUT: Could not open Kernel support"},
      {"[Board]\nPresent=0\n", ZOLVRTHW_INIT_NO_DEVICE, "ZOLINPUT: Devuve V2200 Graphic Board not found"},
      {"[Board]\nDecoderOpenResult=7\n", ZOLVRTHW_INIT_NO_DEVICE, ""},
      {"[Board]\nFourccBlit=0\n", ZOLVRTHW_INIT_NO_RESOURCES, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Settings);
    WriteSettings(row.Settings);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Lib->Init(0), row.Expected);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (*row.Message != '\0') {
      EXPECT_NE(err.find(row.Message), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("Direct Draw"), std::string::npos) << err;
      EXPECT_EQ(err.find("ZOLINPUT"), std::string::npos) << err;
    }
    ExpectNotInitialised(*Lib);
  }
  // A healthy board afterwards: the library starts as if nothing happened.
  WriteSettings("");
  EXPECT_EQ(Lib->Init(0), ZOLVRTHW_INIT_READY);
  EXPECT_EQ(Lib->SetInputFormat(64, 48, ZOLVRTHW_FORMAT_BGR24), 0u);
  FlatBlock dest(FRAME_BYTES);
  EXPECT_EQ(Lib->GrabFrame(dest.Address(), 1), ZOLVRTHW_GRAB_DONE);
  EXPECT_EQ(Lib->Fini(0), 1u);
}

// A reconfigure that ends early (a size below 4 x 2, a refused format)
// leaves acquisition stopped: no copy comes until a complete one.
TEST_F(DriverInterfaceTest, ReconfigureEndingEarlyLeavesAcquisitionStopped) {
  InitOrFail();
  ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
  FlatBlock dest(FRAME_BYTES);
  struct Step {
    const char* Name;
    std::function<std::uint32_t(const Library&)> Change;
    std::uint32_t Result;
    std::uint32_t Grab;  // GrabFrame with waiting afterwards
  };
  const Step steps[] = {
      {"format", [](const Library& l) { return l.SetInputFormat(64, 48, 2); }, 0, 0},
      {"input 3 wide", [](const Library& l) { return l.SetVideoInput(3, 240, 0, 0, 0, 0); }, 1, 1},
      {"input again", [](const Library& l) { return l.SetVideoInput(64, 48, 0, 0, 0, 0); }, 1, 0},
      {"input 1 high", [](const Library& l) { return l.SetVideoInput(320, 1, 0, 0, 0, 0); }, 1, 1},
      {"standard 6 keeps NTSC", [](const Library& l) { return l.SetVideoStandard(6); }, 1, 0},
      {"format 3 wide", [](const Library& l) { return l.SetInputFormat(3, 48, 2); }, 0, 1},
      {"format 4", [](const Library& l) { return l.SetInputFormat(64, 48, 4); }, 2, 2},
      {"format 9", [](const Library& l) { return l.SetInputFormat(64, 48, 9); }, 0, 2},
      {"format 2 again", [](const Library& l) { return l.SetInputFormat(64, 48, 2); }, 0, 0},
      // 480 lines are more than one NTSC field: every copy is refused.
      {"480 lines", [](const Library& l) { return l.SetInputFormat(64, 480, 6); }, 0, 1},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.Change(*Lib), step.Result) << step.Name;
    EXPECT_EQ(Lib->GrabFrame(dest.Address(), 1), step.Grab) << step.Name;
  }
}

// Which driver codes select a 288-line standard: a 288-line picture is
// copied only there.
TEST_F(DriverInterfaceTest, StandardCodesSelectTheirStandards) {
  InitOrFail();
  ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
  ASSERT_EQ(Lib->SetInputFormat(16, 288, ZOLVRTHW_FORMAT_UYVY), 0u);
  FlatBlock dest(16 * 288 * 2);
  struct Row {
    std::uint32_t Code;
    bool Lines288;
  };
  // Codes 6, 8 and 10 keep the standard before them.
  const Row rows[] = {{1, false}, {6, false}, {0, true}, {8, true}, {2, true}, {3, false},
                      {5, true},  {10, true}, {4, false}, {7, false}, {9, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(Lib->SetVideoStandard(row.Code), 1u) << row.Code;
    EXPECT_EQ(Lib->GrabFrame(dest.Address(), 1), row.Lines288 ? 0u : 1u) << "code " << row.Code;
  }
}

TEST_F(DriverInterfaceTest, OverlayExportsAnswerTheirResults) {
  EXPECT_EQ(Lib->SetPanAndScroll(10, 20, 330, 260), 0u);  // stored all the same
  InitOrFail();
  const Call calls[] = {
      {"OverlayEnable 5", [](const Library& l) { return l.OverlayEnable(5); }, 1},
      {"OverlayEnable 1", [](const Library& l) { return l.OverlayEnable(1); }, 1},
      {"SetPanAndScroll", [](const Library& l) { return l.SetPanAndScroll(0xFFFFFFF6, 0, 300, 200); }, 1},
      {"OverlayEnable 0", [](const Library& l) { return l.OverlayEnable(0); }, 1},
      {"SetVerticalFilter 2", [](const Library& l) { return l.SetVerticalFilter(2, 0); }, 0},
      {"SetVerticalFilter 1", [](const Library& l) { return l.SetVerticalFilter(1, 9); }, 1},
      {"SetColorKey", [](const Library& l) { return l.SetColorKey(0x00FF00FF); }, 1},
      {"SetOverlayWindowHandle", [](const Library& l) { return l.SetOverlayWindowHandle(0x1234); }, 1},
      {"SetVideoSource 2", [](const Library& l) { return l.SetVideoSource(2); }, 1},
      {"SetVideoSource 9", [](const Library& l) { return l.SetVideoSource(9); }, 1},
      {"OverlayEnable 1 again", [](const Library& l) { return l.OverlayEnable(1); }, 1},
  };
  for (const Call& call : calls) EXPECT_EQ(call.Invoke(*Lib), call.Expected) << call.Name;
  // Fini hides the enabled overlay and answers 1; a second Fini too.
  EXPECT_EQ(Lib->Fini(0), 1u);
  EXPECT_EQ(Lib->Fini(0), 1u);
}

// The capture buffer is sized by the input format, but the overlay output
// copies at the video input's size: a larger SetVideoInput must not make it
// copy past the buffer, so no copy is asked for until the sizes fit again.
TEST_F(DriverInterfaceTest, CaptureSizeLargerThanTheFormatCopiesNothing) {
  InitOrFail();
  ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
  ASSERT_EQ(Lib->SetInputFormat(64, 48, ZOLVRTHW_FORMAT_BGR24), 0u);
  ASSERT_EQ(Lib->SetVideoInput(320, 240, 0, 0, 0, 0), 1u);
  FlatBlock dest(FRAME_BYTES);
  EXPECT_EQ(Lib->GrabFrame(dest.Address(), 1), ZOLVRTHW_GRAB_NO_FRAME);
  Buffer buffer(1, FRAME_BYTES);
  Deliveries deliveries(*Lib);
  ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, 1), 0u);
  ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_INIT, 33367), 0u);
  ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER, buffer.Header.Address()), 0u);
  ASSERT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_START, 0), 0u);
  EXPECT_FALSE(deliveries.WaitForNotifications(1, 300));
  EXPECT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_STOP, 0), 0u);
  EXPECT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0), 0u);
  EXPECT_EQ(Lib->StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0), 0u);
  // Smaller than the format is fine: the copy fits.
  ASSERT_EQ(Lib->SetVideoInput(32, 24, 0, 0, 0, 0), 1u);
  EXPECT_EQ(Lib->GrabFrame(dest.Address(), 1), ZOLVRTHW_GRAB_DONE);
}

// A format or mode that reads a translation table the driver never gave
// writes nothing and answers "no frame"; Y alone needs no table.
TEST_F(DriverInterfaceTest, TranslationWithoutItsTableWritesNothing) {
  InitOrFail();
  ASSERT_EQ(Lib->SetVideoStandard(1), 1u);
  struct Row {
    std::uint32_t Format;
    std::uint32_t Mode;
    std::uint32_t Expected;
  };
  const Row rows[] = {{0, ZOLVRTHW_TRANSLATE_YUV_INDEX, 1},
                      {0, ZOLVRTHW_TRANSLATE_LUMA, 1},
                      {0, ZOLVRTHW_LUMA_ONLY, 0},
                      {1, ZOLVRTHW_LUMA_ONLY, 1}};
  std::uint32_t format = 0xFFFFFFFF;
  FlatBlock dest(64 * 48 * 2);
  for (const Row& row : rows) {
    if (row.Format != format) {
      ASSERT_EQ(Lib->SetInputFormat(64, 48, row.Format), 0u);
    }
    format = row.Format;
    ASSERT_EQ(Lib->SetTranslationTables(0, 0, row.Mode), 0u);
    dest.Fill(0x5A);
    EXPECT_EQ(Lib->GrabFrame(dest.Address(), 1), row.Expected) << row.Format << "/" << row.Mode;
    if (row.Expected != 0) {
      for (std::size_t i = 0; i < dest.Size(); ++i) ASSERT_EQ(dest.Data()[i], 0x5A) << i;
    }
  }
}

}  // namespace
}  // namespace outside
