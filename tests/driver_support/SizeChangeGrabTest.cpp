// The first frame after a change of size: hundreds of input formats one
// after the other, each followed by one waiting grab that must deliver the
// known picture at the new size, never a frame of zeros, of the old size,
// or from memory the board had not written yet.

#include <cstdint>
#include <random>

#include "tests/driver_support/support/KnownPicture.h"
#include "tests/driver_support/support/OutsideDriver.h"

namespace outside {
namespace {

constexpr int CHANGES = 250;
// The board's width limit and one NTSC field.
constexpr std::uint32_t MAX_WIDTH = 800;
constexpr std::uint32_t FIELD_LINES = 240;

class SizeChangeGrabTest : public OutsideDriverTest {};

TEST_F(SizeChangeGrabTest, EveryFirstGrabAfterAChangeIsThePictureAtTheNewSize) {
  const std::string source = WriteKnownPicture(Directory.File("quadrants.y4m"));
  ASSERT_FALSE(source.empty());
  // A grab that times out on a slow machine must not pass for a wrong
  // frame: the full second. The settle after stopping acquisition is
  // shortened so that hundreds of changes fit in a test.
  RealGrabTimeout = true;
  WriteSettings(source + "[Driver]\nStopSettleMs=20\n");
  InitOrFail();
  ASSERT_EQ(Lib->SetVideoStandard(1), 1u);  // NTSC, the picture's 480 lines

  std::mt19937 random(20240518);
  std::uniform_int_distribution<std::uint32_t> widths(4, MAX_WIDTH), heights(2, FIELD_LINES);
  std::uint32_t width = 64, height = 48;
  for (int change = 0; change < CHANGES; ++change) {
    // Every third change keeps the width and every third the height, so the
    // old and the new frame also differ in one direction only.
    if (change % 3 != 1) width = widths(random);
    if (change % 3 != 2) height = heights(random);
    SCOPED_TRACE(::testing::Message() << "change " << change << ": " << width << "x" << height);
    ASSERT_EQ(Lib->SetInputFormat(width, height, ZOLVRTHW_FORMAT_UYVY), ZOLVRTHW_FORMAT_DONE);
    FlatBlock frame(2 * std::size_t(width) * height);
    ASSERT_EQ(Lib->GrabFrame(frame.Address(), 1), ZOLVRTHW_GRAB_DONE);
    const std::string difference = CompareWithKnownPicture(frame.Data(), int(width), int(height));
    ASSERT_EQ(difference, "");
  }
}

}  // namespace
}  // namespace outside
