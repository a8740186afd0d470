// zolprobe: captures from the board through the capture core, the way the
// viewer does, and prints the field counters once a second. Headless: the
// capture core's message boxes go to standard error.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

#include "capture_core/VideoInput.h"
#include "hosts/common/StopSignal.h"
#include "hosts/common/TvNames.h"
#include "hosts/common/Y4mWriter.h"
#include "hosts/zolprobe/ProbeOptions.h"
#include "hosts/zolprobe/ProbeSink.h"
#include "hosts/zolprobe/ProbeVbi.h"
#include "hosts/zolprobe/ProbeWindow.h"
#include "platform/display/DirectDraw.h"
#include "platform/base/StopRequest.h"

namespace {

// A stop signal also ends a wait for a video source that never delivers: the
// host library's handler sets the platform's stop request too.
using zolhost::StopRequested;

// --seconds limits the whole run: while the capture has not begun (start-up
// waiting for a stream's first frame) a stop request ends that wait when the
// time is up. Once capturing, the per-second loop counts the time itself.
class StartLimit {
 public:
  explicit StartLimit(int seconds)
      : thread_([this, seconds] {
          std::unique_lock lock(mutex_);
          if (!changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; }))
            platform::RequestStop();
        }) {}
  ~StartLimit() { Done(); }
  StartLimit(const StartLimit&) = delete;
  StartLimit& operator=(const StartLimit&) = delete;
  // The capture began (or the run ends): the limit no longer applies.
  void Done() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

int Fail(const char* message) {
  std::fprintf(stderr, "zolprobe: %s\n", message);
  return 1;
}

bool ChooseSize(VideoInput& input, const ProbeOptions& options) {
  if (options.Width > 0) return input.SetCaptureSize(options.Width, options.Height);
  return input.SetCaptureScale(options.Scale);
}

struct Totals {
  int Seconds = 0;
  long long Fields = 0;
  long long Lost = 0;
};

// Once a second, like the viewer's status bar: read the counters and zero
// them. Ends early when a stop signal arrives.
Totals RunCapture(VideoInput& input, int seconds) {
  using Clock = std::chrono::steady_clock;
  Totals totals;
  Clock::time_point next = Clock::now() + std::chrono::seconds(1);
  while (totals.Seconds < seconds && !StopRequested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Clock::now() < next) continue;
    next += std::chrono::seconds(1);
    int fields = input.FieldCount.exchange(0);
    int lost = input.LostFieldCount.exchange(0);
    totals.Fields += fields;
    totals.Lost += lost;
    ++totals.Seconds;
    std::printf("fields=%d lost=%d\n", fields, lost);
    std::fflush(stdout);
  }
  return totals;
}

int WriteDump(const ProbeSink& sink, const VideoInput& input, const std::string& path) {
  ProbeSink::Picture picture;
  if (!sink.TakePicture(picture)) return Fail("no complete picture was captured to dump");
  zolhost::Y4mPicture y4m;
  y4m.Width = picture.Width;
  y4m.Lines = picture.Lines;
  bool ntsc = input.LinesPerField == 240;
  // A frame is two fields; a single field stands for one field period.
  y4m.RateNumerator = ntsc ? (picture.Interleaved ? 30000 : 60000) : (picture.Interleaved ? 25 : 50);
  y4m.RateDenominator = ntsc ? 1001 : 1;
  y4m.Interlace = picture.Interleaved ? 't' : 'p';
  // The pixel aspect ratio of a 4:3 picture at this size (a field of a
  // frame is half as tall, so its pixels are half as tall as wide).
  const int n = 4 * picture.Lines, d = 3 * picture.Width;
  const int g = std::gcd(n, d);
  y4m.AspectNumerator = n / g;
  y4m.AspectDenominator = d / g;
  y4m.Rows = &picture.Rows;
  std::string error;
  if (!zolhost::WriteY4m422(path, y4m, error)) return Fail(error.c_str());
  std::printf("dump: %s %dx%d %s\n", path.c_str(), picture.Width, picture.Lines,
              picture.Interleaved ? "frame" : "field");
  return 0;
}

int Probe(const ProbeOptions& options) {
  // From the very start: the first use of the display device brings the
  // board up, which opens the video source and may wait for its header.
  StartLimit limit(options.Seconds);
  platform::ComPointer<platform::IDirectDraw2> directDraw = platform::CreateDirectDraw();
  if (!directDraw) return Fail("DirectDraw could not be created");

  auto input = std::make_unique<VideoInput>();
  // Before Open, which checks the free video memory with it.
  input->UseDirectDraw(directDraw.get());
  if (!input->Open()) return Fail("the video input could not be opened");
  ProbeSink sink(*input, !options.DumpPath.empty());
  input->PlugSink(2, &sink);
  // --window: the picture output takes slot 2 instead of the probe sink.
  std::unique_ptr<ProbeWindow> window;
  if (options.WindowWidth > 0) {
    window = std::make_unique<ProbeWindow>();
    std::string why;
    if (!window->Create(directDraw.get(), *input, options, why)) {
      input->PlugSink(2, nullptr);
      window.reset();
      input->Close();
      return Fail(why.c_str());
    }
    input->PlugSink(2, window->Sink());
  }
  // --vbi: the VBI capture takes slot 1, attached before the size is
  // negotiated, as in the viewer.
  ProbeVbi vbi;
  if (options.Vbi) {
    std::string why;
    if (!vbi.Start(*input, directDraw.get(), options.ReinsertionDumpPath, why)) {
      input->PlugSink(2, nullptr);
      window.reset();
      input->Close();
      return Fail(why.c_str());
    }
  }

  input->SetStandard(options.Standard);
  input->SelectConnector(options.Connector);
  int status = 0;
  if (!ChooseSize(*input, options)) {
    status = Fail("the capture size was refused");
  } else if (!input->PrepareCapture()) {
    status = Fail("the capture surfaces could not be created");
  } else {
    input->StartAcquisition();
    if (!input->Running) status = Fail("acquisition did not start");
  }
  if (status == 0) {
    std::printf("capturing %dx%d, %s, standard %d (%s), connector %d (%s)\n", input->CaptureWidth,
                input->CaptureHeight, input->FrameMode ? "frame mode" : "field mode",
                options.Standard, zolhost::StandardByIndex(options.Standard)->Name, options.Connector,
                zolhost::InputByConnector(options.Connector)->Name);
    std::fflush(stdout);
    limit.Done();
    Totals totals = RunCapture(*input, options.Seconds);
    std::printf("total: seconds=%d fields=%lld lost=%lld%s\n", totals.Seconds, totals.Fields,
                totals.Lost, StopRequested() ? " (stopped)" : "");
  }
  input->ReleaseCapture();
  vbi.Finish(*input);
  if (status == 0 && window && !options.SnapshotPath.empty()) {
    std::string why;
    if (!window->Snapshot(options.SnapshotPath, why)) status = Fail(why.c_str());
  }
  input->PlugSink(2, nullptr);
  window.reset();
  input->Close();
  if (status == 0 && !options.DumpPath.empty()) status = WriteDump(sink, *input, options.DumpPath);
  input.reset();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ProbeOptions options;
  std::string error;
  if (!ParseProbeOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "zolprobe: %s\n\n%s", error.c_str(), ProbeUsage().c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(ProbeUsage().c_str(), stdout);
    return 0;
  }
  if (options.ListStandards)
    std::fputs(zolhost::StandardTable(zolhost::Numbering::Board).c_str(), stdout);
  if (options.ListInputs) std::fputs(zolhost::InputTable(zolhost::Numbering::Board).c_str(), stdout);
  if (options.ListStandards || options.ListInputs) return 0;
  zolhost::InstallStopHandlers();
  return Probe(options);
}
