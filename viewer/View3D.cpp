// The viewer's commands that swap the overlay output for the 3D view and
// back. User-interface thread only; both run while capture is released, so
// the field service never meets a half-built sink.

#include <memory>
#include <new>
#include <utility>

#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Format.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "viewer/DirectDrawResultName.h"
#include "viewer/FullScreenOutput.h"
#include "viewer/MainWindow.h"
#include "viewer/ViewerApp.h"

namespace viewer {

using namespace platform;

namespace {

constexpr char Caption[] = "ZOLTV_DEVUVE";

void ShowError(const char* text) { MessageBox(nullptr, text, Caption, MB_OK); }

// The program cannot go on without a picture output: it closes the usual way.
void Terminate(HWND mainWindow) {
  ShowError("Terminate APP");
  PostMessage(mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

void Enter3DView(HWND mainWindow) {
  ViewerApp& app = App();
  // Only the 240-line standards give about 60 fields a second.
  if (app.Input->LinesPerField != 240 || app.FullScreenView != nullptr) return;
  app.FullScreenView.reset(new (std::nothrow) FullScreenOutput(app.Instance));
  if (app.FullScreenView == nullptr) return;
  FullScreenOutput* view = app.FullScreenView.get();
  app.Input->ReleaseCapture();
  app.Input->PlugSink(2, nullptr);
  app.Output.reset();
  app.Input->PlugSink(2, view);
  if (view->Enter(app.DirectDraw.get(), mainWindow, app.Input.get())) {
    app.Input->SetCaptureSize(FullScreenOutput::VIEW_WIDTH, FullScreenOutput::VIEW_HEIGHT);
    app.Input->PrepareCapture();
    app.Input->StartAcquisition();
    return;
  }
  // The text first, then the windowed state back, then the message.
  char text[WSPRINTF_LIMIT];
  wsprintf(text, "Could not create 3D\nDDError : %s", DirectDrawResultName(view->LastResult));
  Leave3DView(mainWindow);
  ShowError(text);
}

void Leave3DView(HWND mainWindow) {
  ViewerApp& app = App();
  if (app.FullScreenView == nullptr) return;
  app.Input->ReleaseCapture();
  app.Input->PlugSink(2, nullptr);
  app.FullScreenView->Leave();
  app.FullScreenView.reset();
  std::unique_ptr<OverlayOutput> output(new (std::nothrow) OverlayOutput());
  if (output == nullptr) {
    Terminate(mainWindow);
    return;
  }
  app.Input->PlugSink(2, output.get());
  if (!output->Init(app.Instance, app.DirectDraw.get(), app.Input.get())) {
    char text[WSPRINTF_LIMIT];
    wsprintf(text, "Could not recreate Output\nDDError : %s", DirectDrawResultName(output->LastResult));
    ShowError(text);
    // Kept in Output so the shutdown that follows releases it.
    app.Output = std::move(output);
    Terminate(mainWindow);
    return;
  }
  app.Output = std::move(output);
  app.Output->CreateVideoWindow(mainWindow, 0, 0, 0, 0);
  app.Input->SetCaptureScale(app.Settings.InputFormat);
  app.Input->PrepareCapture();
  SizeView();
  app.Output->Reposition();
  app.Input->StartAcquisition();
}

}  // namespace viewer
