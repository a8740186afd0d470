// The 3D view's per-field work beside the overlay output's, each on the
// viewer started headless on the simulated board with an NTSC picture of
// 640 x 480: FullScreenOutput::OnField (one display base written, one blit
// into a page queued) against OverlayOutput::OnField (a blit-status query
// and one blit into the video window queued). Acquisition is stopped first
// so the benchmark's thread stands in for the field service; neither waits
// for the blit engine, which converts the fields behind them.

#include <benchmark/benchmark.h>

#include <ctime>
#include <thread>

#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/base/Devices.h"
#include "platform/base/Registry.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "tests/support/TempWindowsDirectory.h"
#include "board/Board.h"
#include "viewer/FullScreenOutput.h"
#include "viewer/MainWindow.h"
#include "viewer/Resources.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerSettings.h"

namespace {

using namespace platform;

// NTSC at full size, so both outputs handle 640 x 240 fields.
bool StartViewer() {
  viewer::ResetApp();
  board::Board::Instance().Reset();
  viewer::RegisterViewerResources(GetModuleHandle(nullptr));
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_CURRENT_USER, viewer::SettingsKeyPath, 0, "", REG_OPTION_NON_VOLATILE, 0, nullptr, &key,
                 nullptr);
  const DWORD ntsc = 0, full = 1;
  RegSetValueEx(key, "TVStandard", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ntsc), 4);
  RegSetValueEx(key, "InputFormat", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&full), 4);
  RegCloseKey(key);
  return viewer::App().Start(GetModuleHandle(nullptr), SW_SHOWNORMAL);
}

void Close() {
  PostMessage(viewer::App().MainWindow, WM_CLOSE, 0, 0);
  viewer::App().Run();
}

// The calling thread's CPU time: the blit engine's thread, woken by the
// queued blit, competes for the cores, and its work is not OnField's.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One field per iteration, timed alone in the thread's CPU time, each
// meeting an idle blit engine as a field does 16.7 ms after the last one.
template <typename Sink>
void RunFields(benchmark::State& state, Sink& sink) {
  viewer::App().Input->StopAcquisition();
  DisplayDevice& display = *GetDisplayDevice();
  int field = 0;
  for (auto _ : state) {
    while (!display.BlitIdle()) std::this_thread::yield();
    const double start = ThreadSeconds();
    sink.OnField(nullptr, field & 1, 0, field & 1);
    state.SetIterationTime(ThreadSeconds() - start);
    ++field;
  }
}

void BM_OnField_OverlayOutput(benchmark::State& state) {
  zoltest::TempWindowsDirectory windir;
  if (!StartViewer()) {
    state.SkipWithError("start-up failed");
    return;
  }
  RunFields(state, *viewer::App().Output);
  Close();
}
BENCHMARK(BM_OnField_OverlayOutput)->UseManualTime()->Iterations(2000)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_OnField_FullScreenOutput(benchmark::State& state) {
  zoltest::TempWindowsDirectory windir;
  if (!StartViewer()) {
    state.SkipWithError("start-up failed");
    return;
  }
  SendMessage(viewer::App().MainWindow, WM_COMMAND, viewer::IDM_START3D, 0);
  FullScreenOutput* view = viewer::App().FullScreenView.get();
  if (view == nullptr) {
    state.SkipWithError("the 3D view did not start");
    Close();
    return;
  }
  // Past the fields a resync skips: every call does the full work.
  view->SkipFields = 0;
  RunFields(state, *view);
  Close();
}
BENCHMARK(BM_OnField_FullScreenOutput)->UseManualTime()->Iterations(2000)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
