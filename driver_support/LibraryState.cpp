#include "driver_support/LibraryState.h"

#include <new>
#include <optional>

#include "board/ZolApi32/ZolApi32.h"
#include "capture_core/OverlayOutput.h"
#include "capture_core/VbiCapture.h"
#include "capture_core/VideoInput.h"
#include "driver_support/FrameGrabber.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Profile.h"
#include "platform/base/WindowsDirectory.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace driver {

namespace {

constexpr const char* CAPTION = "DERA3VA";
constexpr std::uint32_t SIZE_MIN_WIDTH = 4;
constexpr std::uint32_t SIZE_MIN_HEIGHT = 2;

// Never destroyed: a driver that unloads the library without Fini leaves
// the objects as they are rather than tearing them down during unload.
LibraryState& TheState = *new LibraryState();

void ReleaseDirectDraw(LibraryState& state) { state.DirectDraw.reset(); }

void CloseInput(LibraryState& state) {
  state.Input->Close();
  state.Input.reset();
}

// The steps shared by every change of what is captured: overlay off, capture
// released, the change, capture prepared and restarted, overlay restored.
// A change that answers a value ends the sequence there, with acquisition
// stopped and the overlay off.
template <typename Change>
std::uint32_t Reconfigure(Change change, std::uint32_t failure, std::uint32_t success) {
  LibraryState& state = TheState;
  const std::uint32_t remembered = state.OverlayEnabled;
  OverlayEnable(0);
  state.Input->ReleaseCapture();
  std::optional<std::uint32_t> early;
  {
    // A stream's next copy request reads the sizes and the standard.
    std::unique_lock<std::mutex> requests;
    if (state.Grabber != nullptr) requests = state.Grabber->HoldRequests();
    early = change();
    if (state.Grabber != nullptr) state.Grabber->CaptureSizeChanged();
  }
  if (early) return *early;
  if (!state.Input->PrepareCapture()) return failure;
  state.Input->StartAcquisition();
  OverlayEnable(remembered);
  return success;
}

// The library's test hooks, read at Init from the simulated board's
// settings file ("zolsim.ini", section [Driver]); nothing a driver calls
// reaches them, and without them the library is what a driver gets:
//  - GrabTimeoutMs (1 to 1000): how long a waiting grab waits, so tests of
//    "no frame" need not sit out the full second;
//  - StopSettleMs (0 to 500): the settle after acquisition stops, so tests
//    that change the size hundreds of times run in seconds;
//  - StreamFirstFrame: the frame a stream's timeline starts at, with the
//    field clock where that frame falls, so the due times of frames far
//    into a stream can be seen without streaming for hours;
//  - CopyRequestLog: a file (in the Windows directory unless the name has
//    a directory) recording every copy request with its due time.
// A missing key or a value out of range is the real behaviour.
UINT DriverSetting(const char* key, UINT real, UINT low, UINT high) {
  const UINT value = GetPrivateProfileInt("Driver", key, real, "zolsim.ini");
  return value >= low && value <= high ? value : real;
}

FrameGrabber::TestSettings GrabberTestSettings() {
  FrameGrabber::TestSettings settings;
  settings.GrabTimeoutMs =
      DriverSetting("GrabTimeoutMs", FrameGrabber::GRAB_TIMEOUT_MS, 1, FrameGrabber::GRAB_TIMEOUT_MS);
  settings.StreamFirstFrame = DriverSetting("StreamFirstFrame", 0, 0, 0x7FFFFFFF);
  char log[512] = {};
  GetPrivateProfileString("Driver", "CopyRequestLog", "", log, sizeof log, "zolsim.ini");
  if (log[0] != '\0') settings.CopyRequestLogPath = ResolveInWindowsDirectory(log);
  return settings;
}

bool TooSmall(std::uint32_t width, std::uint32_t height) {
  return width < SIZE_MIN_WIDTH || height < SIZE_MIN_HEIGHT;
}

// Wider than the 800 pixels the board digitises or taller than a 576-line
// frame: no board captures it, and as a signed number it may even be
// negative. Compared unsigned, before anything changes.
bool TooLarge(std::uint32_t width, std::uint32_t height) {
  return width > FrameGrabber::MAX_WIDTH || height > FrameGrabber::MAX_HEIGHT;
}

}  // namespace

LibraryState::LibraryState() = default;
LibraryState::~LibraryState() = default;

LibraryState& State() { return TheState; }

std::uint32_t Init() {
  LibraryState& state = TheState;
  // Already initialised: ready as it is. A second set of objects would
  // leave the first running (its field service and VBI worker) for good.
  if (state.Input != nullptr) return 0;
  state.DirectDraw = CreateDirectDraw();
  if (!state.DirectDraw) {
    MessageBox(nullptr, "Direct Draw Init Failed\n", CAPTION, MB_OK);
    return 3;
  }

  state.Input.reset(new (std::nothrow) VideoInput());
  if (state.Input == nullptr) {
    ReleaseDirectDraw(state);
    return 2;
  }
  state.Input->UseDirectDraw(state.DirectDraw.get());
  state.Input->SetStopSettle(
      DriverSetting("StopSettleMs", state.Input->StopSettleMs, 0, state.Input->StopSettleMs));
  if (!state.Input->Open()) {
    CloseInput(state);
    ReleaseDirectDraw(state);
    return 1;
  }

  state.Overlay.reset(new (std::nothrow) OverlayOutput());
  if (state.Overlay != nullptr) state.Vbi.reset(new (std::nothrow) VbiCapture());
  if (state.Overlay == nullptr || state.Vbi == nullptr) {
    state.Vbi.reset();
    state.Overlay.reset();
    CloseInput(state);
    ReleaseDirectDraw(state);
    return 2;
  }
  state.Input->PlugSink(1, state.Vbi.get());
  state.Input->PlugSink(2, state.Overlay.get());

  // Without a grabber the library still serves the overlay; the grabber's
  // exports then answer as not initialised.
  state.Grabber.reset(
      new (std::nothrow) FrameGrabber(*state.Input, *state.Overlay, GrabberTestSettings()));
  if (state.Grabber != nullptr && !state.Grabber->Valid()) state.Grabber.reset();

  if (state.Overlay->Init(nullptr, state.DirectDraw.get(), state.Input.get()) &&
      state.Vbi->Attach(nullptr, state.DirectDraw.get(), state.Input.get()))
    return 0;

  state.Grabber.reset();
  state.Vbi.reset();
  state.Overlay.reset();
  CloseInput(state);
  ReleaseDirectDraw(state);
  return 2;
}

std::uint32_t Fini() {
  LibraryState& state = TheState;
  state.Grabber.reset();
  if (state.Input != nullptr) state.Input->ReleaseCapture();
  if (state.OverlayEnabled != 0) OverlayEnable(0);
  state.Overlay.reset();
  state.Vbi.reset();
  if (state.Input != nullptr) {
    // The sinks are gone: nothing may reach them through the slots.
    state.Input->PlugSink(1, nullptr);
    state.Input->PlugSink(2, nullptr);
    CloseInput(state);
  }
  ReleaseDirectDraw(state);
  return 1;
}

std::uint32_t SetVideoInput(std::uint32_t width, std::uint32_t height) {
  LibraryState& state = TheState;
  if (state.Input == nullptr) return 0;
  // A size no board captures is not taken, as one too small is not; unlike
  // that, it leaves capture running as it was.
  if (TooLarge(width, height)) return 1;
  return Reconfigure(
      [&]() -> std::optional<std::uint32_t> {
        if (TooSmall(width, height)) return 1;
        state.Input->SetCaptureSize(static_cast<int>(width), static_cast<int>(height));
        return std::nullopt;
      },
      0, 1);
}

int CoreStandardOf(std::uint32_t driverCode) {
  static constexpr int TABLE[] = {4, 0, 7, 3, 5, 6, -1, 2, -1, 1};
  return driverCode < std::size(TABLE) ? TABLE[driverCode] : -1;
}

std::uint32_t SetVideoStandard(std::uint32_t code) {
  LibraryState& state = TheState;
  if (state.Input == nullptr) return 0;
  return Reconfigure(
      [&]() -> std::optional<std::uint32_t> {
        const int standard = CoreStandardOf(code);
        if (standard >= 0) state.Input->SetStandard(standard);
        if (!state.Input->SetCaptureSize(state.Input->CaptureWidth, state.Input->CaptureHeight))
          return 1;
        return std::nullopt;
      },
      0, 1);
}

std::uint32_t OverlayEnable(std::uint32_t on) {
  LibraryState& state = TheState;
  if (state.Input == nullptr || state.Overlay == nullptr || state.Vbi == nullptr) return 0;
  if (on != 0 && state.OverlayEnabled == 0) state.Overlay->UpdateOverlay(state.PanAndScroll);
  if (on == 0 && state.OverlayEnabled != 0) state.Overlay->Hide();
  state.OverlayEnabled = on;
  return 1;
}

std::uint32_t SetPanAndScroll(std::int32_t left, std::int32_t top, std::int32_t right,
                              std::int32_t bottom) {
  LibraryState& state = TheState;
  state.PanAndScroll = RECT{left, top, right, bottom};
  if (state.Overlay == nullptr) return 0;
  if (state.OverlayEnabled != 0) state.Overlay->UpdateOverlay(state.PanAndScroll);
  return 1;
}

std::uint32_t SetVideoAttribute(std::uint32_t attribute, std::uint32_t value) {
  return ZolSetPictureAttribute(1, static_cast<std::uint16_t>(attribute),
                                static_cast<std::uint16_t>(value));
}

std::uint32_t SetVideoSource(std::uint32_t source) {
  LibraryState& state = TheState;
  if (state.Input == nullptr) return 0;
  state.Input->Freeze(true);
  state.Input->SelectConnector(static_cast<int>(source));
  state.Input->Freeze(false);
  return 1;
}

std::uint32_t SetVideoPixelFormat(std::uint32_t code) { return code == 0 ? 0 : 4; }

std::uint32_t SetColorKey(std::uint32_t colour) {
  LibraryState& state = TheState;
  if (state.Overlay == nullptr) return 0;
  return state.Overlay->SetColorKey(colour) ? 1 : 0;
}

std::uint32_t SetVerticalFilter(std::uint32_t on) {
  LibraryState& state = TheState;
  if (state.Overlay == nullptr || on > 1) return 0;
  state.Overlay->VerticalFilter = on != 0;
  return 1;
}

std::uint32_t SetOverlayWindowHandle(std::uint32_t window16) {
  LibraryState& state = TheState;
  // A handle that names no live window leaves the overlay without one.
  if (state.Overlay != nullptr)
    state.Overlay->AttachWindow(WOWHandle32(LOWORD(window16), WOW_TYPE_HWND));
  return 1;
}

std::uint32_t SetInputFormat(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  LibraryState& state = TheState;
  if (state.Grabber == nullptr || state.Input == nullptr) return 18;
  // Refused before anything changes: a size no board captures (no buffer
  // is allocated for it), or any format while a stream is initialised,
  // whose capture thread converts out of the buffer a new format replaces.
  if (TooLarge(width, height) || state.Grabber->StreamInitialised()) return 2;
  return Reconfigure(
      [&]() -> std::optional<std::uint32_t> {
        if (TooSmall(width, height)) return 0;
        const std::uint32_t result = state.Grabber->SetFormat(width, height, format);
        if (result != 0) return result;
        return std::nullopt;
      },
      1, 0);
}

std::uint32_t SetTranslationTables(std::uint32_t table8, std::uint32_t table16,
                                   std::uint32_t mode) {
  LibraryState& state = TheState;
  if (state.Grabber == nullptr) return 18;
  return state.Grabber->SetTranslationTables(table8, table16, mode);
}

std::uint32_t GrabFrame(std::uint32_t destination, std::uint32_t wait) {
  LibraryState& state = TheState;
  if (state.Grabber == nullptr) return 2;
  return state.Grabber->GrabFrame(destination, wait);
}

std::uint32_t StreamCaptureRequest(std::uint32_t request, std::uint32_t argument) {
  LibraryState& state = TheState;
  if (state.Grabber == nullptr) return 1;
  return state.Grabber->StreamCaptureRequest(request, argument);
}

}  // namespace driver
