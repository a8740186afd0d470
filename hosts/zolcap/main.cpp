// zolcap: an outside capture driver on the command line. It loads
// libZolVrtHW.so with dlopen, calls only its exports and the board's
// callback interface, keeps its buffers, headers and tables below 4 GiB as
// a driver must, and writes what it captures into files ordinary tools
// open: one frame as a bitmap (or raw / YUV4MPEG2 for the YUV formats), or
// a timed stream as AVI, Matroska or YUV4MPEG2.
//
// Exit status: 0 done, 1 failure (the library's message boxes appear on
// standard error), 2 bad command line.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver_support/include/ZolVrtHW.h"
#include "driver_support/include/ZolVrtHWLoader.hpp"
#include "hosts/common/Options.h"
#include "hosts/common/StopSignal.h"
#include "hosts/zolcap/Pictures.h"
#include "hosts/zolcap/VideoOutput.h"

namespace zolcap {
namespace {

using zolvrthw::FlatBlock;
using VrtLibrary = zolvrthw::Library;

constexpr int kMaxWidth = 800;
// Frames are single fields: a capture is at most one field's lines high.
constexpr int kLines50 = 288, kLines60 = 240;
constexpr std::uint32_t kField50 = 20000, kField60 = 16683;  // microseconds
// How long a stream may go without any frame before zolcap calls it no signal.
constexpr auto kNoSignalWait = std::chrono::seconds(3);

struct Options {
  std::string Command;
  int Standard = 0;
  bool SourceGiven = false;
  int Source = 0;
  bool ChannelGiven = false;
  int Channel = 0;
  int Width = 0, Height = 0;
  std::string FormatName;
  std::string Output;
  std::string Library;
  std::string TimesPath;
  double Fps = 0;
  int Frames = 0;
  double Seconds = 0;
  int Buffers = 8;
  bool Help = false;
};

std::vector<zolhost::Option> Table(Options& o) {
  return {
      {"--standard", "0-9",
       "0 PAL B/G/I (default), 1 NTSC, 2 SECAM, 3 NTSC 4.43, 4 PAL M, 5 PAL N,\n"
       "                   7 NTSC comb filter, 9 NTSC compensated; 6 and 8 keep the standard",
       zolhost::IntIn(o.Standard, 0, 9)},
      {"--source", "0-5",
       "0 or 2 composite, 1 S-video, 4 tuner (cable plan), 5 tuner (broadcast plan)",
       [&o](std::string_view value, std::string& error) {
         o.SourceGiven = zolhost::ParseInt(value, 0, 5, o.Source);
         if (!o.SourceGiven) error = "expected a number from 0 to 5";
         return o.SourceGiven;
       }},
      {"--channel", "N", "tune channel N (selects the broadcast tuner unless --source is given)",
       [&o](std::string_view value, std::string& error) {
         o.ChannelGiven = zolhost::ParseInt(value, 0, 65535, o.Channel);
         if (!o.ChannelGiven) error = "expected a number from 0 to 65535";
         return o.ChannelGiven;
       }},
      {"--size", "WxH",
       "picture size (default the full width and one field: 768x288, 640x240 at 60 fields)",
       zolhost::SizeUpTo(o.Width, o.Height, kMaxWidth, 576)},
      {"--format", "NAME", "pixel format (below); grab: bgr24, stream: uyvy by default",
       zolhost::NonEmptyText(o.FormatName, "a format name")},
      {"-o", "FILE", "output file", zolhost::NonEmptyText(o.Output)},
      {"--fps", "F", "stream: frames per second (default the full rate, 25 or 29.97)",
       [&o](std::string_view value, std::string& error) {
         if (zolhost::ParseNumber(value, 0.1, 1000, o.Fps)) return true;
         error = "expected a rate from 0.1";
         return false;
       }},
      {"--frames", "N", "stream: stop after N frames", zolhost::IntIn(o.Frames, 1, 100000000)},
      {"--seconds", "S", "stream: stop after S seconds of capture time",
       [&o](std::string_view value, std::string& error) {
         if (zolhost::ParseNumber(value, 0.01, 1e7, o.Seconds)) return true;
         error = "expected a duration in seconds";
         return false;
       }},
      {"--buffers", "K", "stream: K frame buffers in the queue (default 8)",
       zolhost::IntIn(o.Buffers, 1, 64)},
      {"--times", "FILE", "stream: write each delivered frame's capture time (ms) to FILE",
       zolhost::NonEmptyText(o.TimesPath)},
      {"--library", "PATH", "libZolVrtHW.so to load (default ../lib/ beside zolcap)",
       zolhost::NonEmptyText(o.Library)},
      {"--help", nullptr, "show this text", zolhost::SetFlag(o.Help)},
      zolhost::VersionOption("zolcap"),
  };
}

// libZolVrtHW.so in the lib/ directory beside the tool's bin/.
std::string LibraryBesideTool() {
  std::error_code ignored;
  const auto tool = std::filesystem::read_symlink("/proc/self/exe", ignored);
  return (tool.parent_path().parent_path() / "lib" / "libZolVrtHW.so").string();
}

std::string Usage() {
  Options unused;
  std::string usage =
      "usage: zolcap grab [options] -o FILE\n"
      "       zolcap stream (--frames N | --seconds S) [options] -o FILE\n"
      "Captures through libZolVrtHW.so as an outside capture driver.\n"
      "grab writes one frame: a BMP for bgr24, y8, index8, first8 and rgb16; for\n"
      "yvu9 and uyvy a .y4m file, or the library's raw bytes for any other name.\n"
      "stream writes a timed stream: .avi or .mkv (raw video, timestamps from the\n"
      "capture times), .y4m, or - for YUV4MPEG2 on standard output\n"
      "(zolcap stream --seconds 10 -o - | ffplay -). Ctrl-C ends a stream cleanly.\n\n";
  usage += zolhost::OptionUsage(Table(unused));
  usage += "\nformats:\n";
  for (const FormatInfo& info : Formats()) {
    std::string name = std::string("  ") + info.Name;
    name.resize(19, ' ');
    usage += name + info.Description + "\n";
  }
  usage += "\nexit status: 0 done, 1 capture failed, 2 bad command line\n";
  return usage;
}

int BadCommand(const std::string& message) {
  std::fprintf(stderr, "zolcap: %s\nTry 'zolcap --help'.\n", message.c_str());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "zolcap: %s\n", message.c_str());
  return 1;
}

bool Is60Field(int standard) {
  return standard == 1 || standard == 3 || standard == 4 || standard == 7 || standard == 9;
}

// What the command line settles before the library is touched.
struct Plan {
  const FormatInfo* Format = nullptr;
  int Width = 0, Height = 0;
  std::uint32_t FieldPeriod = kField50;
  std::uint32_t Interval = 0;  // microseconds per frame
  int Frames = 0;              // stream: frames on the timeline, 0 = until stopped
};

// Checks the options against each other; a message for exit status 2.
bool Settle(const Options& o, Plan& plan, std::string& error) {
  if (o.Command == "grab" && !o.TimesPath.empty()) {
    error = "--times is for stream";
    return false;
  }
  if (o.Command != "grab" && o.Command != "stream") {
    error = o.Command.empty() ? "expected a command: grab or stream" : "unknown command " + o.Command;
    return false;
  }
  const bool stream = o.Command == "stream";
  const std::string name = o.FormatName.empty() ? (stream ? "uyvy" : "bgr24") : o.FormatName;
  plan.Format = FindFormat(name);
  if (plan.Format == nullptr) {
    error = "unknown format " + name + " (bgr24, y8, index8, first8, rgb16, yvu9 or uyvy)";
    return false;
  }
  if (o.Output.empty()) {
    error = "no output file (-o FILE)";
    return false;
  }
  const bool sixty = Is60Field(o.Standard);
  const int lines = sixty ? kLines60 : kLines50;
  plan.FieldPeriod = sixty ? kField60 : kField50;
  plan.Width = o.Width > 0 ? o.Width : sixty ? 640 : 768;
  plan.Height = o.Height > 0 ? o.Height : lines;
  if (plan.Height > lines || plan.Width < 4 || plan.Height < 2) {
    error = "the standard cannot capture " + std::to_string(plan.Width) + "x" +
            std::to_string(plan.Height) + ": width 4 to " + std::to_string(kMaxWidth) +
            ", height 2 to " + std::to_string(lines) + " (one field)";
    return false;
  }
  if (plan.Format->Id == Format::Yvu9 && (plan.Width % 4 != 0 || plan.Height % 4 != 0)) {
    error = "yvu9 needs a width and height that are multiples of 4";
    return false;
  }
  if (!stream) {
    if (o.Fps > 0 || o.Frames > 0 || o.Seconds > 0) {
      error = "--fps, --frames and --seconds are for stream";
      return false;
    }
    return true;
  }
  // One frame per field pair at most: copies happen on every other field.
  const std::uint32_t fastest = 2 * plan.FieldPeriod;
  plan.Interval = o.Fps > 0 ? std::uint32_t(std::lround(1e6 / o.Fps)) : fastest;
  if (plan.Interval < fastest) {
    error = "the standard streams at most " + std::to_string(1e6 / fastest).substr(0, 5) +
            " frames per second";
    return false;
  }
  if ((o.Frames > 0) == (o.Seconds > 0)) {
    error = "stream needs one of --frames N or --seconds S";
    return false;
  }
  plan.Frames = o.Frames > 0 ? o.Frames : int(std::lround(o.Seconds * 1e6 / plan.Interval));
  if (plan.Frames < 1) plan.Frames = 1;
  const std::string container = VideoOutput::ContainerFor(o.Output);
  if (container.empty()) {
    error = o.Output + ": unknown file type (use .avi, .mkv, .y4m or - for standard output)";
    return false;
  }
  if (container == "y4m" && Y4mColour(plan.Format->Id).empty()) {
    error = "a .y4m stream holds YUV pictures only: use --format uyvy, yvu9, y8 or first8";
    return false;
  }
  if (plan.Format->Id == Format::Index8) {
    error = "index8 is for grab only";
    return false;
  }
  return true;
}

// The library from Init to Fini: the picture set up as the plan says.
class Session {
 public:
  explicit Session(VrtLibrary& library) : library_(library) {}
  ~Session() {
    if (initialised_) library_.Fini(0);
  }

  bool Start(const Options& o, const Plan& plan, std::string& error) {
    const std::uint32_t init = library_.Init(0);
    if (init != ZOLVRTHW_INIT_READY) {
      error = init == ZOLVRTHW_INIT_NO_DEVICE      ? "the video input device could not be opened"
              : init == ZOLVRTHW_INIT_NO_DIRECTDRAW ? "DirectDraw could not be initialised"
                                                    : "the library could not start the board";
      error = "Init failed (" + std::to_string(init) + "): " + error;
      return false;
    }
    initialised_ = true;
    if (library_.SetVideoStandard(std::uint32_t(o.Standard)) != 1) {
      error = "the decoder refused standard " + std::to_string(o.Standard);
      return false;
    }
    if (o.SourceGiven || o.ChannelGiven) {
      const int source = o.SourceGiven ? o.Source : int(ZOLVRTHW_TV_SOURCE_BROADCAST);
      library_.SetTVParam(ZOLVRTHW_TV_SOURCE, std::uint32_t(source));
    }
    if (o.ChannelGiven) library_.SetTVParam(ZOLVRTHW_TV_CHANNEL, std::uint32_t(o.Channel));
    const std::uint32_t set = library_.SetInputFormat(std::uint32_t(plan.Width),
                                                      std::uint32_t(plan.Height), plan.Format->Code);
    if (set != ZOLVRTHW_FORMAT_DONE) {
      error = "SetInputFormat " + std::to_string(plan.Width) + "x" + std::to_string(plan.Height) +
              " " + plan.Format->Name + " failed (" + std::to_string(set) + ")";
      return false;
    }
    // The tables a driver builds for the translated formats.
    if (plan.Format->Id == Format::Index8) {
      table8_ = FlatBlock(ZOLVRTHW_YUV_INDEX_ENTRIES);
      if (table8_.Data() != nullptr) BuildIndex332Table(table8_.Data());
    } else if (plan.Format->Id == Format::Rgb16) {
      table16_ = FlatBlock(2 * ZOLVRTHW_YUV_INDEX_ENTRIES);
      if (table16_.Data() != nullptr) BuildRgb565Table(table16_.Data());
    }
    if ((plan.Format->Id == Format::Index8 && table8_.Data() == nullptr) ||
        (plan.Format->Id == Format::Rgb16 && table16_.Data() == nullptr)) {
      error = "no memory below 4 GiB for the translation table";
      return false;
    }
    if (library_.SetTranslationTables(table8_.Address(), table16_.Address(), plan.Format->Mode) !=
        0) {
      error = "SetTranslationTables failed";
      return false;
    }
    return true;
  }

 private:
  VrtLibrary& library_;
  bool initialised_ = false;
  FlatBlock table8_;
  FlatBlock table16_;
};

int Grab(VrtLibrary& library, const Options& o, const Plan& plan) {
  Session session(library);
  std::string error;
  if (!session.Start(o, plan, error)) return Failure(error);
  const Format format = plan.Format->Id;
  FlatBlock frame(FrameBytes(format, plan.Width, plan.Height));
  if (frame.Data() == nullptr) return Failure("no memory below 4 GiB for the frame");
  const std::uint32_t grabbed = library.GrabFrame(frame.Address(), 1);
  if (grabbed == ZOLVRTHW_GRAB_NO_FRAME)
    return Failure("no frame within a second: the board has no signal on this input");
  if (grabbed != ZOLVRTHW_GRAB_DONE) return Failure("GrabFrame failed (" + std::to_string(grabbed) + ")");

  bool written = false;
  if (format == Format::Yvu9 || format == Format::Uyvy) {
    if (VideoOutput::ContainerFor(o.Output) == "y4m") {
      VideoOutput out;
      written = out.Open(o.Output, format, plan.Width, plan.Height, 2 * plan.FieldPeriod, error) &&
                out.Write(frame.Data(), 0, error) && out.Close(error);
    } else {
      std::FILE* file = std::fopen(o.Output.c_str(), "wb");
      written = file != nullptr && std::fwrite(frame.Data(), 1, frame.Size(), file) == frame.Size();
      if (file != nullptr && std::fclose(file) != 0) written = false;
      if (!written) error = o.Output + ": " + std::strerror(errno);
    }
  } else {
    written = WriteBmp(o.Output, format, plan.Width, plan.Height, frame.Data(), error);
  }
  if (!written) return Failure(error);
  std::fprintf(stderr, "zolcap: %dx%d %s -> %s\n", plan.Width, plan.Height, plan.Format->Name,
               o.Output.c_str());
  return 0;
}

// What the board's notification callback hands the main thread: the
// header's driver word (buffer number + 1), or 0 for a frame that found no
// buffer. The callback runs on the library's capture thread.
struct Deliveries {
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<std::uint32_t> Values;
  std::atomic<bool> Collecting{true};

  static void Notify(std::uint32_t, std::uint32_t value, void* context) {
    auto* self = static_cast<Deliveries*>(context);
    if (!self->Collecting) return;
    {
      std::lock_guard<std::mutex> hold(self->Lock);
      self->Values.push_back(value);
    }
    self->Arrived.notify_one();
  }
};

struct StreamBuffer {
  FlatBlock Header{ZOLVRTHW_HEADER_SIZE};
  FlatBlock Frame;
};

class Progress {
 public:
  explicit Progress(bool terminal) : terminal_(terminal) {}
  void Show(int frames, int dropped, double seconds, bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now < next_) return;
    next_ = now + std::chrono::seconds(1);
    const double rate = seconds > 0 ? frames / seconds : 0;
    std::fprintf(stderr, "%sframes %d  dropped %d  %.2f fps  %.1f s%s", terminal_ ? "\r" : "",
                 frames, dropped, rate, seconds, terminal_ ? "   " : "\n");
    std::fflush(stderr);
    shown_ = true;
  }
  void End() {
    if (terminal_ && shown_) std::fputc('\n', stderr);
  }

 private:
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point next_{};
};

int Stream(VrtLibrary& library, const Options& o, const Plan& plan) {
  Session session(library);
  std::string error;
  if (!session.Start(o, plan, error)) return Failure(error);
  const Format format = plan.Format->Id;
  std::vector<StreamBuffer> buffers(std::size_t(o.Buffers));
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].Frame = FlatBlock(FrameBytes(format, plan.Width, plan.Height));
    if (buffers[i].Header.Data() == nullptr || buffers[i].Frame.Data() == nullptr)
      return Failure("no memory below 4 GiB for the stream buffers");
    buffers[i].Header.SetWord(ZOLVRTHW_HEADER_USER, std::uint32_t(i + 1));
    buffers[i].Header.SetWord(ZOLVRTHW_HEADER_DATA, buffers[i].Frame.Address());
  }
  VideoOutput out;
  if (!out.Open(o.Output, format, plan.Width, plan.Height, plan.Interval, error))
    return Failure(error);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> times(nullptr, &std::fclose);
  if (!o.TimesPath.empty()) {
    times.reset(std::fopen(o.TimesPath.c_str(), "w"));
    if (!times) return Failure(o.TimesPath + ": " + std::strerror(errno));
  }
  Deliveries deliveries;
  library.SetNotifyCallback(&Deliveries::Notify, &deliveries);
  const auto request = [&library](std::uint32_t code, std::uint32_t argument = 0) {
    return library.StreamCaptureRequest(code, argument);
  };
  if (const std::uint32_t init = request(ZOLVRTHW_STREAM_INIT, plan.Interval); init != 0) {
    library.SetNotifyCallback(nullptr, nullptr);
    return Failure("StreamInit failed (" + std::to_string(init) + ")");
  }
  request(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, 1);
  for (StreamBuffer& buffer : buffers) request(ZOLVRTHW_STREAM_ADD_BUFFER, buffer.Header.Address());

  const auto started = std::chrono::steady_clock::now();
  const auto elapsed = [&started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  request(ZOLVRTHW_STREAM_START);
  Progress progress(isatty(STDERR_FILENO) != 0);
  int frames = 0, dropped = 0;
  std::int64_t firstIndex = -1;
  bool failed = false, readerGone = false, stalled = false;
  auto lastArrival = started;
  while (frames + dropped < plan.Frames && !zolhost::StopRequested() && !failed && !readerGone) {
    std::deque<std::uint32_t> values;
    {
      std::unique_lock<std::mutex> hold(deliveries.Lock);
      deliveries.Arrived.wait_for(hold, std::chrono::milliseconds(100),
                                  [&] { return !deliveries.Values.empty(); });
      values.swap(deliveries.Values);
    }
    const auto now = std::chrono::steady_clock::now();
    if (!values.empty()) lastArrival = now;
    else if (now - lastArrival > kNoSignalWait) {
      stalled = true;
      break;
    }
    for (std::uint32_t value : values) {
      if (frames + dropped >= plan.Frames || failed || readerGone) break;
      if (value == 0 || value > buffers.size()) {
        ++dropped;
        continue;
      }
      StreamBuffer& buffer = buffers[value - 1];
      const std::uint32_t milliseconds = buffer.Header.Word(ZOLVRTHW_HEADER_TIME);
      std::int64_t index = std::llround(double(milliseconds) * 1000.0 / plan.Interval);
      if (firstIndex < 0) firstIndex = index;
      if (times) std::fprintf(times.get(), "%u\n", milliseconds);
      if (!out.Write(buffer.Frame.Data(), index - firstIndex, error)) {
        if (o.Output == "-" && errno == EPIPE) readerGone = true;
        else failed = true;
      }
      ++frames;
      if (frames + dropped < plan.Frames) request(ZOLVRTHW_STREAM_ADD_BUFFER, buffer.Header.Address());
    }
    progress.Show(frames, dropped, elapsed(), false);
  }
  const bool noSignal = stalled && frames + dropped == 0;
  // Wind down in the order a driver must: stop, hand back, end, then Fini.
  request(ZOLVRTHW_STREAM_STOP);
  deliveries.Collecting = false;
  request(ZOLVRTHW_STREAM_RESET);
  request(ZOLVRTHW_STREAM_FINI);
  library.SetNotifyCallback(nullptr, nullptr);
  const std::uint32_t libraryDropped = request(ZOLVRTHW_STREAM_GET_DROPPED);
  (void)libraryDropped;
  progress.Show(frames, dropped, elapsed(), true);
  progress.End();

  std::string closeError;
  const bool closed = out.Close(closeError);
  const double seconds = elapsed();
  if (frames == 0 && o.Output != "-") {
    std::error_code ignored;
    std::filesystem::remove(o.Output, ignored);
  }
  if (failed) return Failure(error);
  if (!closed) return Failure(closeError);
  if (noSignal)
    return Failure("no frame in " + std::to_string(kNoSignalWait.count()) +
                   " s: the board has no signal on this input; nothing written");
  if (frames == 0 && dropped == 0) return Failure("stopped before the first frame; nothing written");
  if (frames == 0)
    return Failure("every frame was dropped (" + std::to_string(dropped) +
                   "); nothing written");
  if (stalled)
    return Failure("no frame for " + std::to_string(kNoSignalWait.count()) +
                   " s: the signal was lost; the stream ended after " + std::to_string(frames) +
                   " frames in " + o.Output);
  std::fprintf(stderr, "zolcap: %d frames, %d dropped, %.2f fps, %.1f s -> %s%s%s\n", frames,
               dropped, seconds > 0 ? frames / seconds : 0.0, seconds,
               o.Output == "-" ? "standard output" : o.Output.c_str(),
               zolhost::StopRequested() ? " (stopped)" : "",
               readerGone ? " (reader closed)" : "");
  return 0;
}

}  // namespace
}  // namespace zolcap

int main(int argc, char** argv) {
  using namespace zolcap;
  Options options;
  std::vector<std::string> positional;
  std::string error;
  if (!zolhost::ParseOptions(argc, argv, 1, Table(options), &positional, error))
    return BadCommand(error);
  if (options.Help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (positional.size() > 1) return BadCommand("unexpected argument " + positional[1]);
  options.Command = positional.empty() ? "" : positional[0];
  Plan plan;
  if (!Settle(options, plan, error)) return BadCommand(error);

  VrtLibrary library;
  if (!library.Load(options.Library.empty() ? LibraryBesideTool() : options.Library, error))
    return Failure(error);
  zolhost::InstallStopHandlers();
  // A reader of standard output that goes away ends the stream, not zolcap.
  std::signal(SIGPIPE, SIG_IGN);
  return options.Command == "grab" ? Grab(library, options, plan) : Stream(library, options, plan);
}
