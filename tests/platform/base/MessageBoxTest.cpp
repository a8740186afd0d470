/*
 * Checks that MessageBox hands its owner, text, caption and type to an installed responder and
 * returns the responder's answer. With no responder, or one that returns MessageBoxNoAnswer, it
 * takes the default button. Caption and text are printed to standard error. The fixture resets the
 * responder with an empty function after each test, so one test's responder cannot answer the next
 * test's boxes.
 */
#include "platform/base/MessageBox.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class MessageBoxFixture : public ::testing::Test {
 protected:
  ~MessageBoxFixture() override { SetMessageBoxResponder({}); }
};

}  // namespace

TEST_F(MessageBoxFixture, ResponderSeesTheBoxAndChoosesTheAnswer) {
  MessageBoxRequest seen;
  SetMessageBoxResponder([&](const MessageBoxRequest& request) {
    seen = request;
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, "Save changes?", "ERROR", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_EQ(seen.text, "Save changes?");
  EXPECT_EQ(seen.caption, "ERROR");
  EXPECT_EQ(seen.type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MessageBoxFixture, WithoutAnAnswerTheDefaultButtonIsTaken) {
  struct Case {
    UINT type;
    int expected;
  };
  // MB_DEFBUTTON2 picks the second button: Cancel for MB_OKCANCEL and No for MB_YESNO.
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
  };
  // Both passes must give the same default.
  for (bool withResponder : {false, true}) {
    if (withResponder) {
      SetMessageBoxResponder([](const MessageBoxRequest&) { return MessageBoxNoAnswer; });
    }
    for (const Case& c : cases) {
      EXPECT_EQ(MessageBox(nullptr, "text", "ZOLTV_DEVUVE", c.type), c.expected)
          << std::hex << c.type << " responder " << withResponder;
    }
  }
}

TEST_F(MessageBoxFixture, CaptionAndTextGoToStandardError) {
  ::testing::internal::CaptureStderr();
  MessageBox(nullptr, "Could not open Kernel support", "ZOLINPUT", MB_OK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ZOLINPUT: Could not open Kernel support\n");
}
