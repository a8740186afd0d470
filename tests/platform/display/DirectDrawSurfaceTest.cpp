// DirectDraw objects and surfaces in the board's video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "board/Board.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/DisplaySurface.h"
#include "tests/board/support/BoardFixture.h"

namespace {

using namespace platform;

class DirectDrawSurfaceTest : public boardtest::BoardFixture {
 protected:
  // Creates a DirectDraw object and keeps only its IDirectDraw2 interface; dd_ holds the reference
  // QueryInterface added, so the first interface is released at once. A failing ASSERT here skips
  // the test body, but TearDown still runs.
  void SetUp() override {
    BoardFixture::SetUp();
    IDirectDraw* first = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
    ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd_)), DD_OK);
    first->Release();
  }
  void TearDown() override {
    // dd_ is still null when SetUp stopped before the query succeeded.
    if (dd_ != nullptr) dd_->Release();
    BoardFixture::TearDown();
  }
  // A capture surface as the core makes it: FourCC UYVY, overlay, live video.
  HRESULT CreateUyvy(DWORD width, DWORD height, IDirectDrawSurface3** surface) {
    DDSURFACEDESC description;
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    description.dwWidth = width;
    description.dwHeight = height;
    description.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    description.ddpfPixelFormat.dwFourCC = FOURCC_UYVY;
    description.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LIVEVIDEO;
    IDirectDrawSurface* created = nullptr;
    *surface = nullptr;
    const HRESULT result = dd_->CreateSurface(&description, &created, nullptr);
    if (result != DD_OK) return result;
    const HRESULT query =
        created->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(surface));
    // The Surface3 reference from a successful query keeps the surface alive; on a failed query
    // the surface goes with this release.
    created->Release();
    return query;
  }
  // Reports free memory for the same caps CreateUyvy asks for. EXPECT rather than ASSERT, because
  // ASSERT can only be used in functions returning void.
  DWORD FreeVideoMemory() {
    DDSCAPS caps{DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LIVEVIDEO};
    DWORD total = 0, free = 0;
    EXPECT_EQ(dd_->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    return free;
  }

  IDirectDraw2* dd_ = nullptr;
};

// Each case makes one named call fail, runs the start-up chain and stops at the first failure, so
// the result is that call's error: DDERR_GENERIC from DirectDrawCreate or SetCooperativeLevel,
// E_NOINTERFACE from the IDirectDraw2 query.
TEST_F(DirectDrawSurfaceTest, StartUpCallsCanBeMadeToFail) {
  struct Case {
    const char* call;
    HRESULT expected;
  };
  for (const Case& c : {Case{"DirectDrawCreate", DDERR_GENERIC}, Case{"IDirectDraw2", E_NOINTERFACE},
                        Case{"SetCooperativeLevel", DDERR_GENERIC}}) {
    SCOPED_TRACE(c.call);
    SetCallFails(c.call, true);
    IDirectDraw* first = nullptr;
    HRESULT result = DirectDrawCreate(nullptr, &first, nullptr);
    IDirectDraw2* second = nullptr;
    if (result == DD_OK) {
      result = first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&second));
      first->Release();
    }
    if (result == DD_OK) {
      result = second->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
      second->Release();
    }
    EXPECT_EQ(result, c.expected);
    // Cleared inside the loop so each case fails only its own call; the last check shows dd_ from
    // SetUp still works afterwards.
    ClearCallFailures();
  }
  EXPECT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
}

TEST_F(DirectDrawSurfaceTest, UyvySurfaceLivesInVideoMemory) {
  const DWORD before = FreeVideoMemory();
  IDirectDrawSurface3* surface = nullptr;
  ASSERT_EQ(CreateUyvy(640, 526, &surface), DD_OK);
  DDSURFACEDESC description;
  ASSERT_EQ(surface->GetSurfaceDesc(&description), DD_OK);
  EXPECT_EQ(description.dwWidth, 640u);
  EXPECT_EQ(description.dwHeight, 526u);
  // UYVY packs two bytes per pixel, so 640 pixels give a pitch of 1280 and the surface takes 1280
  // × 526 = 673,280 bytes of video memory.
  EXPECT_EQ(description.lPitch, 1280);
  EXPECT_EQ(description.ddpfPixelFormat.dwFourCC, FOURCC_UYVY);
  EXPECT_TRUE(description.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
  EXPECT_EQ(FreeVideoMemory(), before - 1280 * 526);

  DDSURFACEDESC locked;
  ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_TRUE(Board().Memory().Contains(locked.lpSurface, 1280 * 526));
  EXPECT_EQ(Board().Memory().OffsetOf(locked.lpSurface),
            display::DisplaySurface::FromInterface(surface)->BoardOffset());
  EXPECT_EQ(surface->Unlock(locked.lpSurface), DD_OK);
  // Left 2, top 3: the pointer starts three rows and two pixels in, 3 × 1280 + 2 × 2 = 3844 bytes
  // past the surface's board offset.
  RECT rect{2, 3, 10, 10};
  ASSERT_EQ(surface->Lock(&rect, &locked, 0, nullptr), DD_OK);
  EXPECT_EQ(Board().Memory().OffsetOf(locked.lpSurface),
            display::DisplaySurface::FromInterface(surface)->BoardOffset() + 3 * 1280 + 2 * 2);
  surface->Unlock(nullptr);

  surface->Release();
  // Release returns the whole allocation.
  EXPECT_EQ(FreeVideoMemory(), before);
}

TEST_F(DirectDrawSurfaceTest, FullVideoMemoryRefusesAndReleaseFrees) {
  // With 1,048,576 bytes one 673,280-byte surface fits, but two would need 1,346,560, so the
  // second must be refused.
  SetSetting("Board", "VideoMemory", "1048576");
  // All of it but the first granule, which no surface is ever given.
  constexpr DWORD RESERVED = board::VideoMemory::ALIGNMENT;
  EXPECT_EQ(FreeVideoMemory(), 1048576u - RESERVED);
  IDirectDrawSurface3* first = nullptr;
  IDirectDrawSurface3* second = nullptr;
  ASSERT_EQ(CreateUyvy(640, 526, &first), DD_OK);
  EXPECT_EQ(CreateUyvy(640, 526, &second), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(second, nullptr);
  DDSURFACEDESC locked;
  ASSERT_EQ(first->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  // Filled with a non-zero byte so the zero count below proves the allocator cleared the memory it
  // handed out again.
  std::memset(locked.lpSurface, 0xAB, 1280 * 526);
  first->Unlock(nullptr);
  first->Release();
  ASSERT_EQ(CreateUyvy(640, 526, &second), DD_OK);
  // The same memory again, without what the first surface left in it.
  ASSERT_EQ(second->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  const auto* bytes = static_cast<const std::uint8_t*>(locked.lpSurface);
  EXPECT_EQ(std::count(bytes, bytes + 1280 * 526, 0), 1280 * 526);
  second->Unlock(nullptr);
  second->Release();
  // A new setting shows in the next query without recreating dd_.
  SetSetting("Board", "VideoMemory", "972800");
  EXPECT_EQ(FreeVideoMemory(), 972800u - RESERVED);
}

// BeginBlit counts a blit in progress: Lock without DDLOCK_WAIT returns DDERR_WASSTILLDRAWING at
// once, with it Lock blocks until the other thread's EndBlit about 20 ms later.
TEST_F(DirectDrawSurfaceTest, LockWaitsForABlitInProgress) {
  IDirectDrawSurface3* surface = nullptr;
  ASSERT_EQ(CreateUyvy(64, 16, &surface), DD_OK);
  auto* display = display::DisplaySurface::FromInterface(surface);
  display->BeginBlit();
  DDSURFACEDESC locked;
  EXPECT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DDERR_WASSTILLDRAWING);
  std::thread blitter([display] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    display->EndBlit();
  });
  EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(display->BlitsInProgress(), 0);
  // Joined before Unlock and Release, so the thread is done with display before the surface goes.
  blitter.join();
  surface->Unlock(nullptr);
  surface->Release();
}

// FourccBlit "1" must set DDCAPS_BLTFOURCC in the driver caps and "0" clear it; the emulation caps
// never report it.
TEST_F(DirectDrawSurfaceTest, CapsReportFourccBlitsAsTheBoardSays) {
  for (const char* fourcc : {"1", "0"}) {
    SetSetting("Board", "FourccBlit", fourcc);
    DDCAPS driver, emulation;
    ASSERT_EQ(dd_->GetCaps(&driver, &emulation), DD_OK);
    EXPECT_EQ((driver.dwCaps & DDCAPS_BLTFOURCC) != 0, fourcc[0] == '1');
    EXPECT_EQ(emulation.dwCaps & DDCAPS_BLTFOURCC, 0u);
  }
  DDCAPS wrongSize;
  // A dwSize of 8 is smaller than DDCAPS, so GetCaps refuses it with DDERR_INVALIDPARAMS.
  wrongSize.dwSize = 8;
  EXPECT_EQ(dd_->GetCaps(&wrongSize, nullptr), DDERR_INVALIDPARAMS);
}

}  // namespace
