// The driver library's build of the video input: DirectDraw is set before
// Open there, so Open checks the free video memory for capture surfaces and
// warns below 972800 bytes.

#include <gtest/gtest.h>

#include <string>

#include "board/Board.h"
#include "capture_core/VideoInput.h"
#include "tests/capture_core/support/CaptureTestSupport.h"

namespace {

using testsupport::BoardTest;

constexpr platform::DWORD THRESHOLD = 972800;
constexpr const char* NOTICE =
    "Not enough free video memory available.\nOnly smaller video sizes may work.\n"
    "Try to reduce screen resolution and/or color depth.";

class VideoInputFreeMemory : public BoardTest {
 protected:
  // Free capture memory with the board's video memory at total bytes.
  platform::DWORD FreeWith(platform::DWORD total) {
    WriteBoardSettings("[Board]\nVideoMemory=" + std::to_string(total) + "\n");
    testsupport::DirectDrawPointer directDraw = testsupport::CreateDirectDraw();
    if (!directDraw) return 0;
    platform::DDSCAPS caps;
    caps.dwCaps = platform::DDSCAPS_OVERLAY | platform::DDSCAPS_VIDEOMEMORY | platform::DDSCAPS_LIVEVIDEO;
    platform::DWORD all = 0, free = 0;
    directDraw->GetAvailableVidMem(&caps, &all, &free);
    return free;
  }
};

TEST_F(VideoInputFreeMemory, WarnsOnlyBelowTheThreshold) {
  // What the display itself keeps of video memory, so that the cases land
  // exactly on and just below the threshold of what is left.
  const platform::DWORD probeTotal = 4 * 1024 * 1024;
  const platform::DWORD reserved = probeTotal - FreeWith(probeTotal);

  struct Case {
    const char* Why;
    platform::DWORD Free;
    bool SetDirectDraw;
    bool Notice;
  };
  const Case cases[] = {
      {"just below", THRESHOLD - 256, true, true},
      {"exactly at", THRESHOLD, true, false},
      {"plenty", 4 * THRESHOLD, true, false},
      {"viewer order: DirectDraw set after Open", THRESHOLD - 256, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    ASSERT_EQ(FreeWith(c.Free + reserved), c.Free) << "the board cannot be set up for this case";
    testsupport::DirectDrawPointer directDraw = testsupport::CreateDirectDraw();
    ASSERT_TRUE(directDraw);
    Boxes.Clear();
    {
      VideoInput input;
      if (c.SetDirectDraw) input.DirectDraw = directDraw.get();
      EXPECT_TRUE(input.Open()) << "the notice does not fail Open";
      auto boxes = Boxes.Boxes();
      if (c.Notice) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, NOTICE);
        EXPECT_EQ(boxes[0].caption, "ZOLINPUT");
        EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONINFORMATION);
        EXPECT_EQ(boxes[0].owner, nullptr);
      } else {
        EXPECT_TRUE(boxes.empty());
      }
      input.Close();
    }
  }
}

}  // namespace
