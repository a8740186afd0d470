#include "viewer/ViewerApp.h"

#include <new>
#include <string>

#include "capture_core/OverlayOutput.h"
#include "capture_core/VbiCapture.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Format.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Registry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "viewer/DirectDrawResultName.h"
#include "viewer/FullScreenOutput.h"
#include "viewer/MainWindow.h"
#include "viewer/Resources.h"

namespace viewer {

using namespace platform;

namespace {

// Never destroyed: what a start-up leaves held when the process ends
// without Shutdown (an exit from a message box, a failed test) is not torn
// down while other libraries' objects are already gone.
ViewerApp& TheApp = *new ViewerApp();

constexpr char Caption[] = "ZOLTV_DEVUVE";
constexpr char ClassName[] = "ZOLTV_DEVUVE";
constexpr char Title[] = "VEZI Demo on Zeveduvud Devuve 2200B";

void ShowError(const char* text) { MessageBox(nullptr, text, Caption, MB_OK); }

void RegisterMainClass(HINSTANCE instance) {
  WNDCLASS windowClass;
  // Registered once per process; a start-up after the first (tests run
  // several) finds the class and needs no second brush.
  if (GetClassInfo(instance, ClassName, &windowClass)) return;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = nullptr;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(RGB(96, 96, 96));
  windowClass.lpszMenuName = MenuName;
  windowClass.lpszClassName = ClassName;
  RegisterClass(&windowClass);
}

}  // namespace

ViewerApp::ViewerApp() = default;
ViewerApp::~ViewerApp() = default;
ViewerApp& ViewerApp::operator=(ViewerApp&&) noexcept = default;

ViewerApp& App() { return TheApp; }

void ResetApp() { TheApp = ViewerApp{}; }

bool ViewerApp::StartDirectDraw() {
  IDirectDraw* first = nullptr;
  IDirectDraw2* second = nullptr;
  bool ok = DirectDrawCreate(nullptr, &first, nullptr) == DD_OK && first != nullptr;
  if (ok) ok = first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&second)) == S_OK;
  DirectDraw.reset(second);
  if (ok) ok = DirectDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) == DD_OK;
  // Only IDirectDraw2 is kept; the first interface goes either way.
  if (first != nullptr) first->Release();
  if (!ok) {
    DirectDraw.reset();
    ShowError("Direct Draw Init Failed\n");
  }
  return ok;
}

bool ViewerApp::StartInput() {
  Input.reset(new (std::nothrow) VideoInput());
  // Open checks the free video memory, so it needs DirectDraw already.
  if (Input != nullptr) Input->UseDirectDraw(DirectDraw.get());
  if (Input != nullptr && Input->Open()) return true;
  ShowError("Could not initialize ZOL");
  if (Input != nullptr) {
    Input->Close();
    Input.reset();
  }
  return false;
}

bool ViewerApp::FailOutput() {
  char text[WSPRINTF_LIMIT];
  FormatOutputFailure(text, Output->LastResult);
  ShowError(text);
  // WM_DESTROY posts a quit message no loop will read; no WM_CLOSE passes,
  // so nothing is saved.
  DestroyWindow(MainWindow);
  MainWindow = nullptr;
  StatusBar = nullptr;
  return false;
}

bool ViewerApp::Start(HINSTANCE instance, int showCommand) {
  Instance = instance;
  if (!StartDirectDraw()) return false;
  RegisterMainClass(Instance);
  if (!StartInput()) return false;
  Output = std::make_unique<OverlayOutput>();
  Vbi = std::make_unique<VbiCapture>();
  LoadSettings();
  Input->PlugSink(2, Output.get());
  Input->PlugSink(1, Vbi.get());

  // WM_CREATE stores MainWindow and sets the check marks.
  HWND window = CreateWindowEx(WS_EX_CLIENTEDGE, ClassName, Title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 10, 10,
                               868, 646, nullptr, nullptr, Instance, nullptr);
  if (window == nullptr) {
    MainWindow = nullptr;
    Input->Close();
    Input.reset();
    Output.reset();
    return false;
  }
  StatusBar = CreateStatusWindow(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "", MainWindow, STATUS_BAR_ID);
  if (StatusBar != nullptr) {
    const int rightEdges[4] = {30, 60, 120, -1};
    SendMessage(StatusBar, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(rightEdges));
  }
  Input->SetStandard(Settings.TVStandard);
  Vbi->Attach(Instance, DirectDraw.get(), Input.get());
  if (!Output->Init(Instance, DirectDraw.get(), Input.get())) return FailOutput();
  Input->SetCaptureScale(Settings.InputFormat);
  PrepareCapture();
  // No video window yet: this only fits the main window around the view.
  SizeView();
  ShowWindow(MainWindow, showCommand);
  UpdateWindow(MainWindow);
  Output->CreateVideoWindow(MainWindow, 0, 0, 0, 0);
  SizeView();
  SetTimer(MainWindow, STATUS_TIMER_ID, 1000, nullptr);
  if (!Output->Reposition()) return FailOutput();
  Input->StartAcquisition();
  return true;
}

int ViewerApp::Run() {
  MSG message;
  for (;;) {
    if (PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      if (GetMessage(&message, nullptr, 0, 0) == 0) break;
      TranslateMessage(&message);
      DispatchMessage(&message);
    } else {
      WaitMessage();
    }
  }
  if (Input != nullptr) Input->StopAcquisition();
  Shutdown();
  return static_cast<int>(message.wParam);
}

void ViewerApp::Shutdown() {
  // A 3D view still running when the program ends gives the desktop back.
  if (FullScreenView != nullptr) {
    if (Input != nullptr) {
      Input->ReleaseCapture();
      Input->PlugSink(2, nullptr);
    }
    FullScreenView.reset();
  }
  Output.reset();
  // Ends the VBI worker and writes the statistics into "ruk.ini".
  Vbi.reset();
  if (Input != nullptr) {
    Input->Close();
    Input.reset();
  }
  DirectDraw.reset();
}

void ViewerApp::LoadSettings() {
  int connector = Input->Connector;
  if (!ReadStoredSettings(Settings, connector)) return;
  Input->SelectConnector(connector);
  NormaliseSettings(Settings);
}

void ViewerApp::SaveSettings() {
  const LONG error = WriteStoredSettings(Settings, Input->Connector);
  if (error == ERROR_SUCCESS) return;
  char text[WSPRINTF_LIMIT];
  FormatSaveFailure(text, error);
  // The registry's own reason (a damaged or read-only registry.db), when it
  // has one, goes on a second line of the same message.
  std::string message = text;
  const std::string problem = RegistryProblem();
  if (!problem.empty()) message += "\n" + problem;
  MessageBox(MainWindow, message.c_str(), "ERROR", MB_OK);
}

void ViewerApp::PrepareCapture() {
  if (Input->PrepareCapture()) return;
  MessageBox(MainWindow,
             "Could not create the capture surfaces: not enough video memory for this size.\n"
             "Choose a smaller capture size.",
             Caption, MB_OK | MB_ICONINFORMATION);
}

void FormatOutputFailure(char* buffer, HRESULT lastResult) {
  if (lastResult != 0) {
    wsprintf(buffer, "Could not create Output\nDDError : %s", DirectDrawResultName(lastResult));
  } else {
    wsprintf(buffer, "Could not create Output\n");
  }
}

int ViewerMain(HINSTANCE instance, int showCommand) {
  ViewerApp& app = App();
  if (!app.Start(instance, showCommand)) {
    // The process ends right after; tearing down in order keeps the core's
    // threads from running into the exit. The failure is the exit status.
    app.Shutdown();
    return 1;
  }
  return app.Run();
}

}  // namespace viewer
