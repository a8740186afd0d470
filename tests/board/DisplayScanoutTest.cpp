// The display side of the full screen: modes with refresh rates, exclusive
// mode, the primary surface as the scanned-out screen, device contexts with
// pens and lines, the steps a display can refuse, and the board's scan-out
// of the display bases on the field clock.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/display/BlitEngine.h"
#include "platform/display/DirectDraw.h"
#include "platform/display/Gdi.h"
#include "platform/base/WindowsDirectory.h"
#include "platform/ui/Window.h"
#include "tests/board/support/BoardFixture.h"

namespace {

using namespace platform;

HRESULT Collect(DDSURFACEDESC* description, void* context) {
  auto* modes = static_cast<std::vector<DisplayMode>*>(context);
  modes->push_back({description->dwWidth, description->dwHeight,
                    description->ddpfPixelFormat.dwRGBBitCount, description->dwRefreshRate});
  return DDENUMRET_OK;
}

class DisplayScanoutTest : public boardtest::BoardFixture {
 protected:
  void SetUp() override {
    BoardFixture::SetUp();
    dd_ = CreateDirectDraw();
    ASSERT_TRUE(dd_);
    window_ = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    for (auto& surface : surfaces_) surface.reset();
    dd_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
    BoardFixture::TearDown();
  }

  std::vector<DisplayMode> Enumerate(DWORD flags, DDSURFACEDESC* description) {
    std::vector<DisplayMode> modes;
    EXPECT_EQ(dd_->EnumDisplayModes(flags, description, &modes, Collect), DD_OK);
    return modes;
  }
  HRESULT GoFullScreen(DWORD rate = 75) {
    HRESULT result = dd_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (result == DD_OK) result = dd_->SetDisplayMode(640, 480, 16, rate, 0);
    return result;
  }
  // A surface as IDirectDrawSurface3: the primary (width 0) or off-screen.
  HRESULT Create(DWORD width, DWORD height, ComPointer<IDirectDrawSurface3>& surface) {
    DDSURFACEDESC description;
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    if (width != 0) {
      description.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
      description.dwWidth = width;
      description.dwHeight = height;
      description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    }
    IDirectDrawSurface* created = nullptr;
    HRESULT result = dd_->CreateSurface(&description, &created, nullptr);
    if (result != DD_OK) return result;
    void* third = nullptr;
    result = created->QueryInterface(IID_IDirectDrawSurface3, &third);
    created->Release();
    surface.reset(static_cast<IDirectDrawSurface3*>(third));
    return result;
  }
  // Board offset of a surface's first pixel.
  std::uint32_t Offset(ComPointer<IDirectDrawSurface3>& surface) {
    DDSURFACEDESC locked;
    if (surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) != DD_OK) return 0xFFFFFFFF;
    surface->Unlock(locked.lpSurface);
    return Board().Memory().OffsetOf(locked.lpSurface);
  }
  // What the board shows now, pixel by pixel (640 x 480).
  std::vector<std::uint16_t> Shown(ScanoutState* state = nullptr) {
    std::vector<std::uint16_t> pixels(640 * 480, 0x5555);
    if (!Board().Display().CopyScanout(state, reinterpret_cast<std::uint8_t*>(pixels.data()), 1280, 640, 480))
      pixels.clear();
    return pixels;
  }
  board::RegisterFile& Registers() { return Board().Registers(); }
  std::string ReadLog(const char* name) {
    std::ifstream in(ResolveInWindowsDirectory(name));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ComPointer<IDirectDraw2> dd_;
  ComPointer<IDirectDrawSurface3> surfaces_[3];
  HWND window_ = nullptr;
};

TEST_F(DisplayScanoutTest, ModesAreListedPerRefreshRateInTheDisplaysOrderAndFiltered) {
  SetSetting("Display", "Modes", "640x480x16@75, 640x480x8@60,640x480x16@60,800x600x16@60,640x480x16@85");
  DDSURFACEDESC wanted;
  wanted.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  wanted.dwWidth = 640;
  wanted.dwHeight = 480;
  wanted.ddpfPixelFormat.dwFlags = DDPF_RGB;
  wanted.ddpfPixelFormat.dwRGBBitCount = 16;
  const std::vector<DisplayMode> rates = {{640, 480, 16, 75}, {640, 480, 16, 60}, {640, 480, 16, 85}};
  EXPECT_EQ(Enumerate(DDEDM_REFRESHRATES, &wanted), rates);
  // Without refresh rates a size and depth is listed once, rate 0.
  const std::vector<DisplayMode> sizes = {{640, 480, 16, 0}, {640, 480, 8, 0}, {800, 600, 16, 0}};
  EXPECT_EQ(Enumerate(0, nullptr), sizes);
}

TEST_F(DisplayScanoutTest, DefaultModesAndBadModeListsKeepTheDefault) {
  const auto modes = Board().Display().OfferedModes();
  std::vector<DWORD> rates;
  for (const DisplayMode& mode : modes) {
    if (mode.Width == 640 && mode.Height == 480 && mode.BitsPerPixel == 16) rates.push_back(mode.RefreshRate);
  }
  EXPECT_EQ(rates, (std::vector<DWORD>{60, 72, 75, 85}));
  for (const char* bad : {"640x480x16", "640x480x12@60", "640x480x16@60,", "0x480x16@60", "640x480x16@60Hz"}) {
    SetSetting("Display", "Modes", bad);
    EXPECT_EQ(Board().Display().OfferedModes(), modes) << bad;
  }
}

TEST_F(DisplayScanoutTest, ModeChangeNeedsExclusiveModeAndAnOfferedMode) {
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16, 75, 0), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16, 61, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 8, 60, 0), DDERR_UNSUPPORTEDMODE);
  ASSERT_EQ(dd_->SetDisplayMode(640, 480, 16, 75, 0), DD_OK);
  DDSURFACEDESC current;
  ASSERT_EQ(dd_->GetDisplayMode(&current), DD_OK);
  EXPECT_EQ(current.dwWidth, 640u);
  EXPECT_EQ(current.dwRefreshRate, 75u);
  const DWORD freeInMode = Board().Memory().FreeBytes();
  // Giving up exclusive mode restores the desktop and frees the screen.
  ASSERT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  EXPECT_FALSE(Board().Display().CurrentDisplayMode(nullptr, nullptr));
  EXPECT_EQ(Board().Memory().FreeBytes(), freeInMode + 640 * 480 * 2);
  // And an object released in a mode leaves it too.
  ASSERT_EQ(GoFullScreen(), DD_OK);
  dd_.reset();
  EXPECT_FALSE(Board().Display().CurrentDisplayMode(nullptr, nullptr));
}

TEST_F(DisplayScanoutTest, EachStepFailsWithTheChosenResult) {
  struct Case {
    const char* key;
    const char* value;
    const char* extraKey;  // a second key of the case, or null
    const char* extraValue;
    HRESULT cooperative, mode, primary, page, lock;
  };
  const Case cases[] = {
      {"CooperativeLevelResult", "0x88760245", nullptr, nullptr, DDERR_EXCLUSIVEMODEALREADYSET, DDERR_NOEXCLUSIVEMODE, DD_OK, DD_OK, DD_OK},
      {"DisplayModeResult", "0x8876024E", nullptr, nullptr, DD_OK, DDERR_UNSUPPORTEDMODE, DD_OK, DD_OK, DD_OK},
      {"FailSurface", "0", nullptr, nullptr, DD_OK, DD_OK, DDERR_OUTOFVIDEOMEMORY, DD_OK, DD_OK},
      {"FailSurface", "1", "SurfaceResult", "0x887601E0", DD_OK, DD_OK, DD_OK, DDERR_TOOBIGSIZE, DD_OK},
      {"FailLock", "1", nullptr, nullptr, DD_OK, DD_OK, DD_OK, DD_OK, DDERR_SURFACEBUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    ASSERT_TRUE(Board().Reset());
    SetSetting("Display", c.key, c.value);
    if (c.extraKey != nullptr) SetSetting("Display", c.extraKey, c.extraValue);
    dd_ = CreateDirectDraw();
    EXPECT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), c.cooperative);
    EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16, 60, 0), c.mode);
    if (c.mode == DD_OK) {
      EXPECT_EQ(Create(0, 0, surfaces_[0]), c.primary);
      EXPECT_EQ(Create(640, 480, surfaces_[1]), c.page);
      if (surfaces_[1]) {
        DDSURFACEDESC locked;
        EXPECT_EQ(surfaces_[1]->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), c.lock);
      }
    }
    for (auto& surface : surfaces_) surface.reset();
    dd_.reset();
    WritePrivateProfileString("Display", nullptr, nullptr, "zolsim.ini");
  }
}

TEST_F(DisplayScanoutTest, ThePrimaryIsTheScannedOutScreenAndPagesBlitIntoIt) {
  ASSERT_EQ(GoFullScreen(), DD_OK);
  std::uint32_t screen = 0;
  DisplayMode mode;
  ASSERT_TRUE(Board().Display().CurrentDisplayMode(&mode, &screen));
  EXPECT_EQ(mode, (DisplayMode{640, 480, 16, 75}));
  // Offset 0 is never a surface's: an unset base or a failed translation
  // cannot point at one by chance.
  EXPECT_NE(screen, 0u);
  ASSERT_EQ(Create(0, 0, surfaces_[0]), DD_OK);
  DDSURFACEDESC locked;
  ASSERT_EQ(surfaces_[0]->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Board().Memory().OffsetOf(locked.lpSurface), screen);
  EXPECT_EQ(locked.dwWidth, 640u);
  EXPECT_EQ(locked.lPitch, 1280);
  surfaces_[0]->Unlock(locked.lpSurface);
  // Fill a page, copy its top into the primary, fill the primary's corner.
  ASSERT_EQ(Create(640, 480, surfaces_[1]), DD_OK);
  DDBLTFX fill;
  fill.dwFillColor = 0xF800;
  ASSERT_EQ(surfaces_[1]->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
  RECT top{0, 0, 640, 15};
  ASSERT_EQ(surfaces_[0]->Blt(&top, surfaces_[1].get(), &top, DDBLT_WAIT, nullptr), DD_OK);
  fill.dwFillColor = 0x07E0;
  RECT corner{0, 0, 2, 1};
  ASSERT_EQ(surfaces_[0]->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
  Registers().Write32(board::REG_DISPLAY_BASE0, screen);
  Board().Engine().RunField();
  const std::vector<std::uint16_t> pixels = Shown();
  ASSERT_EQ(pixels.size(), 640u * 480u);
  EXPECT_EQ(pixels[0], 0x07E0);
  EXPECT_EQ(pixels[2], 0xF800);
  EXPECT_EQ(pixels[640 * 14 + 639], 0xF800);
  EXPECT_EQ(pixels[640 * 15], 0);
}

// The mode change sets what the driver knows (timing, depth) and leaves
// the bases to the caller: black, and counted, until they name a page.
TEST_F(DisplayScanoutTest, AModeChangeLeavesTheBasesBlackUntilTheCallerSetsThem) {
  board::RegisterFile& registers = Registers();
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry == 0 ? "first mode change" : "second, with the bases at the last primary");
    ASSERT_EQ(GoFullScreen(), DD_OK);
    EXPECT_EQ(registers.Read32(board::REG_DISPLAY_BASE0), 0u);
    EXPECT_EQ(registers.Read32(board::REG_DISPLAY_BASE1), 0u);
    ASSERT_EQ(Create(0, 0, surfaces_[0]), DD_OK);
    const std::uint32_t primary = Offset(surfaces_[0]);
    Board().Engine().RunField();
    ScanoutState state;
    const std::vector<std::uint16_t> black = Shown(&state);
    EXPECT_EQ(state.Picture, ScanoutPicture::Black);
    EXPECT_EQ(black, std::vector<std::uint16_t>(640 * 480, 0));
    const std::uint64_t noPage = Board().Display().Counts().NoPage;
    // A write takes effect at once, in the field being shown, which then
    // ends showing the page.
    registers.Write32(board::REG_DISPLAY_BASE0, primary);
    ASSERT_TRUE(Board().Display().LastScanout(&state));
    EXPECT_EQ(state.Picture, ScanoutPicture::Page);
    EXPECT_EQ(state.Offset, primary);
    Board().Engine().RunField();
    EXPECT_EQ(Board().Display().Counts().NoPage, noPage);
    // A base at offset 0 is no page: black and counted.
    registers.Write32(board::REG_DISPLAY_BASE0, 0);
    Board().Engine().RunField();
    EXPECT_EQ(Board().Display().Counts().NoPage, noPage + 1);
    registers.Write32(board::REG_DISPLAY_BASE0, primary);
    surfaces_[0].reset();
    dd_->RestoreDisplayMode();
  }
}

// 0x84 carries the mode's timing and depth beside bit 13: a caller that
// does not store them back as read shows black or the fault pattern, and
// the board counts every such field.
TEST_F(DisplayScanoutTest, TheControlWordsOtherBitsMatterToThePicture) {
  board::RegisterFile& registers = Registers();
  EXPECT_EQ(registers.Read32(board::REG_DISPLAY_CONTROL), 0x003C0011u);  // on, 16 bits, 60 Hz
  ASSERT_EQ(GoFullScreen(75), DD_OK);
  const std::uint32_t control = registers.Read32(board::REG_DISPLAY_CONTROL);
  EXPECT_EQ(control, 0x004B0011u);  // the driver's timing for 75 Hz
  ASSERT_EQ(Create(640, 480, surfaces_[1]), DD_OK);
  DDBLTFX fill;
  fill.dwFillColor = 0xF800;
  ASSERT_EQ(surfaces_[1]->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
  registers.Write32(board::REG_DISPLAY_BASE0, Offset(surfaces_[1]));
  registers.Write32(board::REG_DISPLAY_BASE1, Offset(surfaces_[1]));
  Board().Engine().RunField();
  struct Case {
    const char* what;
    std::uint32_t control;
    ScanoutPicture picture;
    std::uint64_t board::ScanoutCounts::*counted;  // null: no fault
    std::uint16_t firstPixel;
  };
  const Case cases[] = {
      {"read, bit 13 set, written back", control | 0x2000, ScanoutPicture::Page, nullptr, 0xF800},
      {"0x2000 written outright", 0x2000, ScanoutPicture::Black, &board::ScanoutCounts::Blank, 0},
      {"display on and bit 13 only", 0x2001, ScanoutPicture::FaultPattern, &board::ScanoutCounts::Control, 0xF81F},
      {"the desktop's 60 Hz timing", 0x003C2011, ScanoutPicture::FaultPattern, &board::ScanoutCounts::Control, 0xF81F},
      {"a 32-bit depth", (control & ~0x30u) | 0x2020, ScanoutPicture::FaultPattern, &board::ScanoutCounts::Control, 0xF81F},
      {"display off", control & ~1u, ScanoutPicture::Black, &board::ScanoutCounts::Blank, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::ScanoutCounts expected = Board().Display().Counts();
    ++expected.Fields;
    if (c.counted != nullptr) ++(expected.*c.counted);
    registers.Write32(board::REG_DISPLAY_CONTROL, c.control);
    Board().Engine().RunField();  // ends the field the write fell in
    EXPECT_EQ(Board().Display().Counts(), expected);
    ScanoutState state;
    const std::vector<std::uint16_t> pixels = Shown(&state);
    EXPECT_EQ(state.Picture, c.picture);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[0], c.firstPixel);
  }
  // The driver sets its own bits at a mode change and keeps the others:
  // a bit 13 left set stays, and the desktop counts it field by field.
  registers.Write32(board::REG_DISPLAY_CONTROL, 0x2000);
  surfaces_[1].reset();
  dd_->RestoreDisplayMode();
  EXPECT_EQ(registers.Read32(board::REG_DISPLAY_CONTROL), 0x003C2011u);
  const std::uint64_t desktop = Board().Display().Counts().Desktop;
  Board().Engine().RunField();  // the rest of the field the mode ended in
  Board().Engine().RunField();
  EXPECT_EQ(Board().Display().Counts().Desktop, desktop + 2);
  // Cleared: the field it is cleared in was shown wrong for a while, the
  // next one is in order.
  registers.Write32(board::REG_DISPLAY_CONTROL, 0x003C0011);
  Board().Engine().RunField();
  Board().Engine().RunField();
  EXPECT_EQ(Board().Display().Counts().Desktop, desktop + 3);
}

// The blit engine tells the scan-out which lines an asynchronous blit is
// still writing; a page shown meanwhile makes a torn field. The blitter
// finishes within the field a blit is queued in, as the board's does, and a
// blit its caller waits for is not in flight.
TEST_F(DisplayScanoutTest, APageShownWhileAnAsynchronousBlitFillsItIsTorn) {
  SetSetting("Display", "ScanoutLog", "scanout.log");
  ASSERT_EQ(GoFullScreen(), DD_OK);
  ASSERT_EQ(Create(640, 480, surfaces_[1]), DD_OK);
  ASSERT_EQ(Create(640, 480, surfaces_[2]), DD_OK);
  const std::uint32_t filled = Offset(surfaces_[1]), other = Offset(surfaces_[2]);
  board::RegisterFile& registers = Registers();
  registers.Write32(board::REG_DISPLAY_BASE0, filled);
  registers.Write32(board::REG_DISPLAY_BASE1, other);
  registers.Write32(board::REG_DISPLAY_CONTROL, registers.Read32(board::REG_DISPLAY_CONTROL) | 0x2000);
  board::BlitEngine& engine = board::BlitEngine::Instance();
  DDBLTFX fill;
  fill.dwFillColor = 0x001F;
  auto fillAsync = [&](ComPointer<IDirectDrawSurface3>& page) {
    return page->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_ASYNC, &fill);
  };
  auto torn = [&] {
    ScanoutState state;
    EXPECT_TRUE(Board().Display().LastScanout(&state));
    return state.Torn;
  };
  Board().Engine().RunField();  // 1, parity 0: the page about to be filled
  const std::uint64_t first = Board().Display().FieldNumber();
  engine.Hold(true);
  // Queued into the page on show.
  ASSERT_EQ(fillAsync(surfaces_[1]), DD_OK);
  EXPECT_TRUE(torn());
  Board().Engine().RunField();  // 2, parity 1: the other page
  EXPECT_FALSE(torn());
  engine.Hold(false);
  ASSERT_TRUE(engine.WaitIdle(std::chrono::seconds(5)));
  // A page shown while its blit, queued in this field, is in flight.
  engine.Hold(true);
  ASSERT_EQ(fillAsync(surfaces_[1]), DD_OK);
  EXPECT_FALSE(torn());
  registers.Write32(board::REG_DISPLAY_BASE1, filled);
  EXPECT_TRUE(torn());
  registers.Write32(board::REG_DISPLAY_BASE1, other);
  // Still held in the next field, but a blit has the field it was queued
  // in, however slowly the simulation runs it.
  Board().Engine().RunField();  // 3, parity 0: the page filled in field 2
  EXPECT_FALSE(torn());
  engine.Hold(false);
  ASSERT_TRUE(engine.WaitIdle(std::chrono::seconds(5)));
  // Waited for: not in flight, whatever it writes.
  ASSERT_EQ(surfaces_[1]->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
  EXPECT_FALSE(torn());
  Board().Engine().RunField();  // 4
  EXPECT_EQ(Board().Display().Counts().Torn, 2u);
  dd_->RestoreDisplayMode();
  std::istringstream log(ReadLog("scanout.log"));
  std::string line;
  std::vector<std::uint64_t> tornFields;
  while (std::getline(log, line)) {
    if (line.size() > 5 && line.substr(line.size() - 5) == " torn") tornFields.push_back(std::stoull(line));
  }
  EXPECT_EQ(tornFields, (std::vector<std::uint64_t>{first, first + 1}));
}

TEST_F(DisplayScanoutTest, PensDrawLinesInTheSurfacesFormat) {
  ASSERT_EQ(GoFullScreen(), DD_OK);
  ASSERT_EQ(Create(8, 3, surfaces_[0]), DD_OK);
  // A canary where nothing is drawn.
  constexpr std::uint16_t C = 0x1234;
  DDBLTFX canary;
  canary.dwFillColor = C;
  ASSERT_EQ(surfaces_[0]->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &canary), DD_OK);
  HDC dc = nullptr;
  ASSERT_EQ(surfaces_[0]->GetDC(&dc), DD_OK);
  HDC second = nullptr;
  EXPECT_EQ(surfaces_[0]->GetDC(&second), DDERR_DCALREADYCREATED);
  HPEN yellow = CreatePen(PS_SOLID, 0, RGB(255, 255, 0));
  HPEN blue = CreatePen(PS_SOLID, 0, RGB(0, 0, 255));
  HGDIOBJ stock = SelectObject(dc, yellow);
  ASSERT_NE(stock, nullptr);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 8, 0);  // the whole line; the end point is left out
  EXPECT_EQ(SelectObject(dc, blue), yellow);
  MoveToEx(dc, 2, 1, nullptr);
  LineTo(dc, 5, 1);
  LineTo(dc, 5, 3);  // from the new current position, downwards
  SelectObject(dc, stock);
  EXPECT_TRUE(DeleteObject(yellow));
  EXPECT_TRUE(DeleteObject(blue));
  EXPECT_FALSE(DeleteObject(stock));
  ASSERT_EQ(surfaces_[0]->ReleaseDC(dc), DD_OK);
  DDSURFACEDESC locked;
  ASSERT_EQ(surfaces_[0]->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  std::vector<std::vector<std::uint16_t>> rows;
  for (int y = 0; y < 3; ++y) {
    const auto* row = reinterpret_cast<const std::uint16_t*>(static_cast<std::uint8_t*>(locked.lpSurface) + y * locked.lPitch);
    rows.emplace_back(row, row + 8);
  }
  surfaces_[0]->Unlock(locked.lpSurface);
  constexpr std::uint16_t Y = 0xFFE0, B = 0x001F;
  const std::vector<std::vector<std::uint16_t>> expected = {
      {Y, Y, Y, Y, Y, Y, Y, Y}, {C, C, B, B, B, B, C, C}, {C, C, C, C, C, B, C, C}};
  EXPECT_EQ(rows, expected);
}

TEST_F(DisplayScanoutTest, ScanOutAlternatesTheBasesByParityWhileBit13IsSet) {
  SetSetting("Display", "ScanoutLog", "scanout.log");
  ASSERT_EQ(GoFullScreen(), DD_OK);
  ASSERT_EQ(Create(0, 0, surfaces_[0]), DD_OK);
  ASSERT_EQ(Create(640, 480, surfaces_[1]), DD_OK);
  const std::uint32_t pages[2] = {Offset(surfaces_[0]), Offset(surfaces_[1])};
  board::RegisterFile& registers = Registers();
  registers.Write32(board::REG_DISPLAY_BASE0, pages[0]);
  registers.Write32(board::REG_DISPLAY_BASE1, pages[1]);
  const std::uint32_t control = registers.Read32(board::REG_DISPLAY_CONTROL);
  struct Case {
    std::uint32_t control;
    std::uint32_t shown[2];  // for parity 0, parity 1
  };
  const Case cases[] = {{control | 0x2000, {pages[0], pages[1]}}, {control, {pages[0], pages[0]}}};
  std::string expected = "0 mode 640x480x16@75\n";
  std::uint64_t field = 0;
  for (const Case& c : cases) {
    for (int parity = 0; parity < 2; ++parity) {
      Board().Engine().RunField();
      // Written in the case's first field, which it then ends with.
      if (parity == 0) registers.Write32(board::REG_DISPLAY_CONTROL, c.control);
      ScanoutState state;
      ASSERT_TRUE(Board().Display().LastScanout(&state));
      EXPECT_EQ(state.Field, ++field);
      EXPECT_EQ(GetDisplayDevice()->FieldNumber(), field);
      EXPECT_EQ(state.Parity, parity);
      EXPECT_EQ(state.Offset, c.shown[parity]) << std::hex << c.control;
      char line[64];
      std::snprintf(line, sizeof line, "%llu %d 0x%08X 0x%06X\n", static_cast<unsigned long long>(field), parity,
                    c.control, c.shown[parity]);
      expected += line;
    }
  }
  // The last field ends with the mode, as the registers were left.
  registers.Write32(board::REG_DISPLAY_BASE0, pages[1]);
  expected.replace(expected.size() - 9, 8, [&] {
    char base[16];
    std::snprintf(base, sizeof base, "0x%06X", pages[1]);
    return std::string(base);
  }());
  expected += std::to_string(field) + " mode desktop\n";
  dd_->RestoreDisplayMode();
  // On the desktop nothing is scanned out of video memory, and a desktop
  // in order gives no line.
  Board().Engine().RunField();
  EXPECT_FALSE(Board().Display().LastScanout(nullptr));
  EXPECT_EQ(GetDisplayDevice()->FieldNumber(), field + 1);
  Board().Engine().RunField();
  EXPECT_EQ(ReadLog("scanout.log"), expected);
  // Each field shown in the mode was counted, none with a fault.
  board::ScanoutCounts counts;
  counts.Fields = 4;
  EXPECT_EQ(Board().Display().Counts(), counts);
}

}  // namespace
