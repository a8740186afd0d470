// The decoder control library: entry points by ordinal, recorded calls and
// what they tell the decoder.
#include <gtest/gtest.h>

#include "board/Board.h"
#include "board/ZolApi32/ZolApi32.h"
#include "tests/board/support/BoardFixture.h"

namespace {

class ZolApi32Test : public boardtest::BoardFixture {};

TEST_F(ZolApi32Test, OrdinalsReachTheirEntryPoints) {
  struct Case {
    int ordinal;
    ZolApi32Proc proc;
  };
  const Case cases[] = {
      {2, reinterpret_cast<ZolApi32Proc>(&ZolSetPictureAttribute)},
      {4, reinterpret_cast<ZolApi32Proc>(&ZolSetWindow)},
      {6, reinterpret_cast<ZolApi32Proc>(&ZolSelectInput)},
      {8, reinterpret_cast<ZolApi32Proc>(&ZolSetStandard)},
      {12, reinterpret_cast<ZolApi32Proc>(&ZolPrepareVbi)},
      {16, reinterpret_cast<ZolApi32Proc>(&ZolOpen)},
      {54, reinterpret_cast<ZolApi32Proc>(&ZolSetVbiOutput)},
      {101, reinterpret_cast<ZolApi32Proc>(&ZolWriteRegister)},
      {1, nullptr}, {3, nullptr}, {0, nullptr}, {-1, nullptr}, {102, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(ZolApi32ByOrdinal(c.ordinal), c.proc) << c.ordinal;
}

TEST_F(ZolApi32Test, CallsAreRecordedAndConfigureTheDecoder) {
  SetSetting("Board", "DecoderOpenResult", "3");
  auto open = reinterpret_cast<ZolOpenProc>(ZolApi32ByOrdinal(16));
  EXPECT_EQ(open(), 3);
  ZolWriteRegister(0x140, 0x800);
  ZolSelectInput(2, 4);
  ZolSetStandard(5);  // PAL N with a 288-line window
  ZolSetWindow(1, 23, 288, 288, 0, 768, 768, 0, 0);
  EXPECT_EQ(ZolSetPictureAttribute(1, 2, 99), 0);
  const std::vector<board::DecoderCall> expected = {
      {"ZolOpen", {}, 3},
      {"ZolWriteRegister", {0x140, 0x800}, 0},
      {"ZolSelectInput", {2, 4}, 0},
      {"ZolSetStandard", {5}, 0},
      {"ZolSetWindow", {1, 23, 288, 288, 0, 768, 768, 0, 0}, 0},
      {"ZolSetPictureAttribute", {1, 2, 99}, 0},
  };
  EXPECT_EQ(Board().GetDecoder().Calls(), expected);
  board::DecoderState state = Board().GetDecoder().State();
  EXPECT_EQ(state.LinesPerField, 288);
  EXPECT_EQ(state.FieldPeriodUs, 20000);
  EXPECT_EQ(state.InputPin, 2);
  EXPECT_EQ(state.VideoWidth(), 768);
  EXPECT_EQ(state.PictureAttributes[2], 99);

  ZolSetWindow(1, 22, 240, 240, 0, 640, 640, 0, 0);  // PAL M: same code, 240 lines
  state = Board().GetDecoder().State();
  EXPECT_EQ(state.LinesPerField, 240);
  EXPECT_EQ(state.FieldPeriodUs, 16683);
  Board().GetDecoder().ClearCalls();
  EXPECT_TRUE(Board().GetDecoder().Calls().empty());
}

// The decoder applies its setup as the part does, so the order of the calls
// decides what it captures: the capture core's order (input, standard, then
// the windows, the VBI setup beginning with ZolPrepareVbi) gives the set-up
// it asked for; another order loses part of it.
TEST_F(ZolApi32Test, SetupOrderDecidesWhatTheDecoderTakes) {
  enum Call { Input, Standard, Video, PrepareVbi, VbiWindow, VbiOutput, OtherInput, Open };
  struct Case {
    const char* what;
    std::vector<Call> calls;
    int lines;        // lines per field the decoder then captures
    bool video;       // the video window is open
    bool vbiWindow;   // the VBI window is open
    bool vbiOutput;   // the VBI output is set
  };
  const Case cases[] = {
      {"the capture core's order", {Input, Standard, Video, PrepareVbi, VbiWindow, VbiOutput}, 288, true, true, true},
      {"standard before any input: lost", {Standard, Input, Video}, 240, true, false, false},
      {"standard before a second selection: kept", {Input, Standard, OtherInput, Video}, 288, true, false, false},
      {"windows before the standard: closed by it", {Input, Video, PrepareVbi, VbiWindow, VbiOutput, Standard}, 288, false, false, false},
      {"VBI window before its preparation: closed by it", {Input, Standard, Video, VbiWindow, PrepareVbi, VbiOutput}, 288, true, false, true},
      {"VBI output before its preparation: closed by it", {Input, Standard, VbiOutput, PrepareVbi, VbiWindow}, 288, false, true, false},
      {"another input keeps standard and windows", {Input, Standard, Video, PrepareVbi, VbiWindow, VbiOutput, OtherInput}, 288, true, true, true},
      {"ZolOpen starts afresh", {Input, Standard, Video, PrepareVbi, VbiWindow, VbiOutput, Open}, 240, false, false, false},
      {"ZolOpen, then the whole setup again", {Input, Standard, Open, Input, Standard, Video}, 288, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Board().Reset());
    ASSERT_EQ(ZolOpen(), 0);
    for (Call call : c.calls) {
      switch (call) {
        case Input: ZolSelectInput(2, 4); break;
        case OtherInput: ZolSelectInput(3, 5); break;
        case Standard: ZolSetStandard(0); break;  // PAL B/G/I
        case Video: ZolSetWindow(1, 23, 288, 288, 0, 768, 768, 0, 0); break;
        case PrepareVbi: ZolPrepareVbi(1, 0); break;
        case VbiWindow: ZolSetWindow(3, 320, 335, 7, 22, 0, 0, 0, 0); break;
        case VbiOutput: ZolSetVbiOutput(2, 4); break;
        case Open: ASSERT_EQ(ZolOpen(), 0); break;
      }
    }
    const board::DecoderState state = Board().GetDecoder().State();
    EXPECT_EQ(state.LinesPerField, c.lines);
    EXPECT_EQ(state.FieldPeriodUs, c.lines == 288 ? 20000 : 16683);
    EXPECT_EQ(state.VideoLines() > 0, c.video);
    EXPECT_EQ(state.HasVbiWindow(), c.vbiWindow);
    EXPECT_EQ(state.VbiOutputKind != 0, c.vbiOutput);
  }
}

// ZolOpen starts the decoder afresh: what it was told before is gone,
// picture attributes included. A standard lost for want of an input, an
// input the decoder does not have, and an unknown standard answer 1.
TEST_F(ZolApi32Test, OpenStartsAfreshAndRefusalsAnswerOne) {
  ASSERT_EQ(ZolOpen(), 0);
  ZolSetPictureAttribute(1, 1, 200);
  ZolWriteRegister(0x150, 0x82);
  EXPECT_EQ(ZolSetStandard(0), 1) << "no input selected yet";
  EXPECT_EQ(ZolSelectInput(2, 4), 0);
  EXPECT_EQ(ZolSetStandard(0), 0);
  EXPECT_EQ(ZolSetStandard(4), 1) << "no such code";
  EXPECT_EQ(ZolSetStandard(8), 1);
  EXPECT_EQ(Board().GetDecoder().State().StandardCode, 0);
  ASSERT_TRUE(Board().GetDecoder().State().Capturing());
  ASSERT_EQ(ZolOpen(), 0);
  const board::DecoderState state = Board().GetDecoder().State();
  EXPECT_TRUE(state.PictureAttributes.empty());
  EXPECT_FALSE(state.Capturing());
  EXPECT_FALSE(state.InputSelected);
  EXPECT_EQ(state.StandardCode, 1);
  EXPECT_EQ(ZolSetStandard(0), 1) << "ZolOpen forgot the input";

  struct Selection {
    std::uint16_t pin, mode, result;
  };
  const Selection selections[] = {{1, 4, 0}, {3, 1, 0}, {2, 5, 0}, {0, 4, 1}, {4, 4, 1},
                                  {2, 0, 1}, {2, 2, 1}, {2, 3, 1}, {2, 6, 1}};
  for (const Selection& s : selections)
    EXPECT_EQ(ZolSelectInput(s.pin, s.mode), s.result) << "pin " << s.pin << " mode " << s.mode;
}

}  // namespace
