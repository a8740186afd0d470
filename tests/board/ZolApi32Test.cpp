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
  ZolSetWindow(1, 23, 288, 288, 0, 768, 768, 0, 0);
  ZolSetStandard(5);  // PAL N with a 288-line window
  EXPECT_EQ(ZolSetPictureAttribute(1, 2, 99), 0);
  const std::vector<board::DecoderCall> expected = {
      {"ZolOpen", {}, 3},
      {"ZolWriteRegister", {0x140, 0x800}, 0},
      {"ZolSelectInput", {2, 4}, 0},
      {"ZolSetWindow", {1, 23, 288, 288, 0, 768, 768, 0, 0}, 0},
      {"ZolSetStandard", {5}, 0},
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

}  // namespace
