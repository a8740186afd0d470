/*
 * Presents the capture through an OverlayOutput into a popup window, in place of the probe sink.
 * Create builds the output, applies an optional deinterlace override, enlarges the virtual screen,
 * creates the frame window and puts the video window inside it. Sink exposes the output so it can
 * be plugged in as the field sink, and Snapshot waits for a pending blit before saving the window
 * as a PPM. The destructor tears down the output before the frame.
 */
#include "hosts/zolprobe/ProbeWindow.h"

#include <algorithm>
#include <cstdio>

#include "capture_core/OverlayOutput.h"
#include "hosts/zolprobe/ProbeOptions.h"
#include "platform/base/Threads.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPixels.h"

namespace {

// The frame window has no behaviour of its own, so every message goes to the default handler.
platform::LRESULT FrameProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                            platform::LPARAM lParam) {
  return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

ProbeWindow::ProbeWindow() = default;

ProbeWindow::~ProbeWindow() {
  // The output goes first because its video window was created inside frame_.
  output_.reset();  // destroys the video window it made
  if (frame_ != nullptr) platform::DestroyWindow(frame_);
}

bool ProbeWindow::Create(platform::IDirectDraw2* directDraw, VideoInput& input,
                         const ProbeOptions& options, std::string& error) {
  using namespace platform;
  output_ = std::make_unique<OverlayOutput>();
  // Without --deinterlace, the output keeps its own setting.
  if (options.DeInterlaceGiven) output_->DeInterlace = options.DeInterlace;
  const HINSTANCE instance = GetModuleHandle(nullptr);
  if (!output_->Init(instance, directDraw, &input)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the picture output could not be initialised (DirectDraw result 0x%08X)",
                  static_cast<unsigned>(output_->LastResult.load()));
    error = text;
    return false;
  }
  // The virtual screen is at least 1024×768 and grows to fit a larger window. For example,
  // 1280×720 gives 1280×768.
  SetVirtualScreenSize(std::max(1024, options.WindowWidth), std::max(768, options.WindowHeight));
  WNDCLASS frameClass;
  frameClass.lpfnWndProc = FrameProc;
  frameClass.hInstance = instance;
  frameClass.lpszClassName = "ZolProbeFrame";
  RegisterClass(&frameClass);
  frame_ = CreateWindowEx(0, "ZolProbeFrame", "zolprobe", WS_POPUP | WS_VISIBLE, 0, 0,
                          options.WindowWidth, options.WindowHeight, nullptr, nullptr, instance,
                          nullptr);
  // Both failures give the same message. If frame_ was already made, the destructor still destroys
  // it.
  if (frame_ == nullptr ||
      output_->CreateVideoWindow(frame_, 0, 0, options.WindowWidth, options.WindowHeight) ==
          nullptr) {
    error = "the video window could not be created";
    return false;
  }
  return true;
}

// This is null until Create has been called.
FieldSink* ProbeWindow::Sink() { return output_.get(); }

// The wait polls every 10 ms, up to 200 times (about 2 s), while the primary surface reports a
// blit still in progress, and then reads the window anyway.
bool ProbeWindow::Snapshot(const std::string& path, std::string& error) {
  using namespace platform;
  // A queued blit may still be on its way into the window.
  for (int wait = 0; wait < 200 && output_->Primary &&
                     output_->Primary->GetBltStatus(DDGBS_ISBLTDONE) != DD_OK;
       ++wait)
    Sleep(10);
  // The window can be null when no video window was created, and that is reported as a failed
  // snapshot.
  const HWND window = output_->Window.load();
  if (window == nullptr || !SaveWindowPixelsPpm(window, path.c_str())) {
    error = "cannot write the snapshot " + path;
    return false;
  }
  // The client rectangle starts at 0,0, so right and bottom are the width and height that are
  // printed.
  RECT client;
  GetClientRect(window, &client);
  std::printf("snapshot: %s %dx%d\n", path.c_str(), static_cast<int>(client.right),
              static_cast<int>(client.bottom));
  return true;
}
