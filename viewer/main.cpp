// zoltvs_devuve: the live TV viewer. Builds the platform objects, shows the
// window tree through the Qt presenter, and runs the viewer until its main
// window closes (menu, F12, close box, or SIGINT/SIGTERM).

#include <cstdio>
#include <vector>

#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "viewer/CommandLine.h"
#include "viewer/Presentation.h"
#include "viewer/Resources.h"
#include "viewer/SignalWatcher.h"
#include "viewer/ViewerApp.h"
#include "zoltv/Version.h"

namespace {

// What the timer of --seconds needs; lives in main for the whole run.
struct TimedClose {
  const viewer::Presentation* presentation = nullptr;
  const viewer::CommandLine* line = nullptr;
  bool started = false;  // start-up has finished and the loop runs
};
TimedClose Timed;

void CloseWhenTimeIsUp(platform::HWND, platform::UINT, platform::UINT_PTR timer, platform::DWORD) {
  platform::KillTimer(nullptr, timer);
  platform::HWND window = viewer::App().MainWindow;
  if (!Timed.started || window == nullptr) {
    // Still starting, most likely waiting in a message box nobody answers:
    // the quit message ends every modal loop, and a start that did not
    // finish saves nothing.
    platform::PostQuitMessage(0);
    return;
  }
  if (!Timed.line->SnapshotPath.empty() &&
      !Timed.presentation->SaveSnapshot(window, Timed.line->SnapshotPath.c_str())) {
    std::fprintf(stderr, "zoltvs_devuve: could not save %s\n", Timed.line->SnapshotPath.c_str());
  }
  platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
}

// The scripted input of --command and --key: one step a second.
struct ScriptedInput {
  std::vector<int> Commands;
  std::vector<int> Keys;
  std::size_t Next = 0;
};
ScriptedInput Script;

void NextScriptedStep(platform::HWND, platform::UINT, platform::UINT_PTR timer, platform::DWORD) {
  platform::HWND window = viewer::App().MainWindow;
  const std::size_t step = Script.Next++;
  if (window == nullptr || step >= Script.Commands.size() + Script.Keys.size()) {
    platform::KillTimer(nullptr, timer);
    return;
  }
  if (step < Script.Commands.size()) {
    platform::PostMessage(window, platform::WM_COMMAND, platform::WPARAM(Script.Commands[step]), 0);
    return;
  }
  // As the keyboard would: to the window with the focus (the full-screen
  // window while the 3D view runs).
  platform::HWND focus = platform::GetFocus();
  platform::PostMessage(focus != nullptr ? focus : window, platform::WM_KEYDOWN,
                        platform::WPARAM(Script.Keys[step - Script.Commands.size()]), 1);
}

}  // namespace

int main(int argc, char** argv) {
  const viewer::CommandLine line = viewer::ParseCommandLine(argc, argv);
  if (line.Help) {
    std::fputs(viewer::UsageText, stdout);
    return 0;
  }
  if (line.Version) {
    zoltv::PrintVersion("zoltvs_devuve");
    return 0;
  }
  if (!line.Error.empty()) {
    std::fprintf(stderr, "zoltvs_devuve: %s (see --help)\n", line.Error.c_str());
    return 2;
  }
  if (!viewer::DisplayAvailable()) {
    std::fputs("zoltvs_devuve: no display (DISPLAY is not set); run it under a virtual one: "
               "xvfb-run -a scripts/run.sh\n",
               stderr);
    return 1;
  }
  // First, before any thread exists, so that every thread inherits the
  // blocked signals and only the watcher takes them.
  viewer::SignalWatcher signals;
  platform::HINSTANCE instance = platform::GetModuleHandle(nullptr);
  viewer::RegisterViewerResources(instance);
  viewer::Presentation presentation;
  if (!presentation.Installed()) return 1;

  // The time limit runs from before start-up, so a start that waits for an
  // answer that never comes is ended too.
  if (line.Seconds > 0) {
    Timed = {&presentation, &line, false};
    platform::SetTimer(nullptr, 0, platform::UINT(line.Seconds) * 1000u, CloseWhenTimeIsUp);
  }
  viewer::ViewerApp& app = viewer::App();
  if (!app.Start(instance, platform::SW_SHOWNORMAL)) {
    // Its message has been shown; a launcher or script learns it too.
    app.Shutdown();
    return 1;
  }
  Timed.started = true;
  signals.SetTarget(app.MainWindow);
  if (!line.Commands.empty() || !line.Keys.empty()) {
    Script = {line.Commands, line.Keys, 0};
    platform::SetTimer(nullptr, 0, 1000, NextScriptedStep);
  }
  const int result = app.Run();
  signals.SetTarget(nullptr);
  return result;
}
