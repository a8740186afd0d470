#pragma once
// The viewer's one process-wide record and its life: start-up, the message
// loop and the teardown. Everything here runs on the user-interface thread;
// the capture core brings its own threads (field service, VBI worker).

#include <memory>

#include "platform/display/DirectDraw.h"
#include "platform/base/Types.h"
#include "viewer/ViewerSettings.h"

class VideoInput;
class OverlayOutput;
class VbiCapture;
class FullScreenOutput;

namespace viewer {

struct ViewerApp {
  ViewerApp();
  // Out of line, where the core objects' types are complete.
  ~ViewerApp();
  ViewerApp& operator=(ViewerApp&&) noexcept;

  platform::HINSTANCE Instance = nullptr;
  // Set by the main window's WM_CREATE; the system destroys the window.
  platform::HWND MainWindow = nullptr;
  // Child of MainWindow; null when its creation failed (the viewer then runs
  // without status text and sizes its window without it).
  platform::HWND StatusBar = nullptr;
  // Owned; lent to the core objects, which never release it. Released last.
  platform::ComPointer<platform::IDirectDraw2> DirectDraw;
  // The three core objects, owned here and borrowed by each other. Output is
  // null while the 3D view runs; FullScreenView is that view (none yet).
  std::unique_ptr<VideoInput> Input;
  std::unique_ptr<OverlayOutput> Output;
  std::unique_ptr<VbiCapture> Vbi;
  std::unique_ptr<FullScreenOutput> FullScreenView;
  ViewerSettings Settings;
  // Smoothed lost-field rate of the status bar, in 1/10000.
  int LostRateAverage = 0;
  // Set by the first WM_CLOSE; a second close request (a signal while the
  // first one's message box is open) then finishes the shutdown.
  bool Closing = false;

  // The start-up sequence. On false every message has been shown already and
  // what was created is still held here (Shutdown releases it).
  bool Start(platform::HINSTANCE instance, int showCommand);
  // The message loop; answers the wParam of the quit message.
  int Run();
  // Releases output, VBI capture, video input and DirectDraw in this order;
  // whatever is missing is skipped, so it may follow a failed Start.
  void Shutdown();

  // The stored selections (registry, HKEY_CURRENT_USER). LoadSettings runs
  // once after Input exists; SaveSettings on WM_CLOSE after acquisition has
  // stopped, reporting only a key that cannot be created.
  void LoadSettings();
  void SaveSettings();
  // Input->PrepareCapture, telling the user when the capture surfaces could
  // not be made (too little video memory for the size): the window would
  // otherwise only show an empty picture.
  void PrepareCapture();

 private:
  bool StartDirectDraw();
  bool StartInput();
  bool FailOutput();
};

// The process-wide record.
ViewerApp& App();
// Puts the record back to its state before start-up (tests run the viewer
// more than once per process). Only after Shutdown.
void ResetApp();

// The message of a failed output: "Could not create Output\nDDError : %s"
// with the result's name, or "Could not create Output\n" for result 0.
// buffer holds WSPRINTF_LIMIT characters.
void FormatOutputFailure(char* buffer, platform::HRESULT lastResult);

// The program: Start, then Run; 1 when start-up failed.
int ViewerMain(platform::HINSTANCE instance, int showCommand);

}  // namespace viewer
