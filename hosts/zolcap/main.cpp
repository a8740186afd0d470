// zolcap: an outside capture driver on the command line. It loads
// libZolVrtHW.so with dlopen, calls only its exports and the board's
// callback interface, keeps its buffers, headers and tables below 4 GiB as
// a driver must, and writes what it captures into files ordinary tools
// open: one frame as a bitmap (or raw / YUV4MPEG2 for the YUV formats), or
// a timed stream as Matroska, MP4, QuickTime, NUT, AVI or YUV4MPEG2, raw or
// encoded, with the pixel aspect ratio that shows the picture 4:3.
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
#include <numeric>
#include <string>
#include <vector>

#include "driver_support/include/ZolVrtHW.h"
#include "driver_support/include/ZolVrtHWLoader.hpp"
#include "hosts/common/Options.h"
#include "hosts/common/StopSignal.h"
#include "hosts/common/TvNames.h"
#include "hosts/zolcap/FrameWriter.h"
#include "hosts/zolcap/Pictures.h"
#include "hosts/zolcap/VideoOutput.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/rational.h>
}

namespace zolcap {
namespace {

using zolvrthw::FlatBlock;
using VrtLibrary = zolvrthw::Library;

// This is the widest capture Settle accepts and SizeLimits reports.
constexpr int kMaxWidth = 800;
// How long a stream may go without any frame before zolcap calls it no signal.
constexpr auto kNoSignalWait = std::chrono::seconds(3);

// Filled by the parsers in Table. The Given flags tell an explicit 0 apart from the default.
struct Options {
  std::string Command;
  int Standard = 0;
  bool SourceGiven = false;
  int Source = 0;
  bool ChannelGiven = false;
  int Channel = 0;
  int Width = 0, Height = 0;
  std::string FormatName;
  std::string CodecName;
  std::string Chroma;
  std::string Output;
  std::string Library;
  std::string TimesPath;
  double Fps = 0;
  int Frames = 0;
  double Seconds = 0;
  int Buffers = 8;
  bool Help = false;
  bool ListStandards = false;
  bool ListInputs = false;
};

// Frames are single fields: a capture is at most one field's lines high.
// The one statement of the size limits, in every message about a size.
std::string SizeLimits() {
  // Only standards with 288 lines per field are named, since the message states 240 for the rest.
  std::string tall;
  std::vector<std::string> names;
  for (const zolhost::StandardName& s : zolhost::Standards())
    if (s.LinesPerField == 288) names.push_back(s.Name);
  for (std::size_t i = 0; i < names.size(); ++i)
    tall += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return "a size is width 4 to " + std::to_string(kMaxWidth) +
         " by height 2 to one field's lines (288 on " + tall + ", 240 on the others)";
}

// Every parser captures `o` by reference, so the table must not outlive it.
std::vector<zolhost::Option> Table(Options& o) {
  return {
      {"--standard", "NAME",
       "TV standard by name (--list-standards), or its number: 0 pal (default),\n"
       "                   1 ntsc, 2 secam, 3 ntsc-443, 4 pal-m, 5 pal-n, 7 ntsc-comb,\n"
       "                   9 ntsc-kompensated; 6, 8 or keep: the library's own (ntsc)",
       zolhost::StandardOption(o.Standard, zolhost::Numbering::Driver)},
      {"--source", "NAME",
       "input by name (--list-inputs), or its number: 0 or 2 composite,\n"
       "                   1 svideo, 4 tuner-cable, 5 tuner (broadcast plan)",
       zolhost::InputOption(o.Source, zolhost::Numbering::Driver, &o.SourceGiven)},
      {"--input", "NAME", "the same as --source",
       zolhost::InputOption(o.Source, zolhost::Numbering::Driver, &o.SourceGiven)},
      {"--channel", "N", "tune channel N (selects the broadcast tuner unless --source is given)",
       [&o](std::string_view value, std::string& error) {
         // A value that fails to parse also leaves ChannelGiven false, so Session never tunes.
         o.ChannelGiven = zolhost::ParseInt(value, 0, 65535, o.Channel);
         if (!o.ChannelGiven) error = "expected a number from 0 to 65535";
         return o.ChannelGiven;
       }},
      {"--size", "WxH",
       "picture size (default the full width and one field: 768x288, 640x240 at 60 fields)",
       [&o](std::string_view value, std::string& error) {
         // Any size parses; whether the standard captures it is judged
         // once the standard is known, with the same statement.
         if (zolhost::ParseSize(value, 1 << 20, 1 << 20, o.Width, o.Height)) return true;
         // The 1 << 20 bounds only keep the numbers parseable; Settle judges the real limits
         // against the chosen standard.
         error = "expected WIDTHxHEIGHT; " + SizeLimits();
         return false;
       }},
      {"--format", "NAME", "pixel format (below); grab: bgr24, stream: uyvy by default",
       zolhost::NonEmptyText(o.FormatName, "a format name")},
      {"--codec", "NAME",
       "stream: raw, ffv1 (lossless), h264 or mjpeg (default h264 for .mp4, else raw)",
       zolhost::NonEmptyText(o.CodecName, "a codec name")},
      {"--chroma", "420|422", "stream: chroma of h264 and mjpeg (default 420, which every player plays)",
       [&o](std::string_view value, std::string& error) {
         if (value == "420" || value == "422") {
           o.Chroma = std::string(value);
           return true;
         }
         error = "expected 420 or 422";
         return false;
       }},
      {"-o", "FILE", "output file", zolhost::NonEmptyText(o.Output)},
      {"--fps", "F", "stream: frames per second (default the full rate, 25 or 29.97)",
       [&o](std::string_view value, std::string& error) {
         // The lower bound keeps a given rate above 0, so Fps == 0 means "not given" to Settle and
         // RateFor.
         if (zolhost::ParseNumber(value, 0.1, 1000, o.Fps)) return true;
         error = "expected a rate from 0.1";
         return false;
       }},
      {"--frames", "N", "stream: stop after N frames", zolhost::IntIn(o.Frames, 1, 100000000)},
      {"--seconds", "S", "stream: stop after S seconds of capture time",
       [&o](std::string_view value, std::string& error) {
         // As with --fps, Seconds stays 0 only when the option is absent, which Settle relies on.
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
      {"--list-standards", nullptr, "print the standards' names and numbers",
       zolhost::SetFlag(o.ListStandards)},
      {"--list-inputs", nullptr, "print the inputs' names and numbers", zolhost::SetFlag(o.ListInputs)},
      {"--help", nullptr, "show this text", zolhost::SetFlag(o.Help)},
      zolhost::VersionOption("zolcap"),
  };
}

// libZolVrtHW.so in the lib/ directory beside the tool's bin/.
std::string LibraryBesideTool() {
  // An unreadable /proc/self/exe leaves an empty path, giving the relative "lib/libZolVrtHW.so".
  std::error_code ignored;
  const auto tool = std::filesystem::read_symlink("/proc/self/exe", ignored);
  return (tool.parent_path().parent_path() / "lib" / "libZolVrtHW.so").string();
}

std::string Usage() {
  // Table needs an Options to bind to; here only its texts are used.
  Options unused;
  std::string usage =
      "usage: zolcap grab [options] -o FILE\n"
      "       zolcap stream (--frames N | --seconds S) [options] -o FILE\n"
      "Captures through libZolVrtHW.so as an outside capture driver.\n"
      "grab writes one frame: a BMP for bgr24, y8, index8, first8 and rgb16; for\n"
      "yvu9 and uyvy a .y4m file, or the library's raw bytes for any other name.\n"
      "stream writes a timed stream: .mkv, .mp4, .mov, .nut or .avi (timestamps from\n"
      "the capture times, raw or encoded with --codec), .y4m, or - for YUV4MPEG2 on\n"
      "standard output (zolcap stream --seconds 10 -o - | ffplay -). Every file says\n"
      "its pixel aspect ratio, so players show the picture 4:3. Ctrl-C ends a stream\n"
      "cleanly; so does a full disk, keeping the file up to its last whole frame.\n\n";
  usage += zolhost::OptionUsage(Table(unused));
  usage += "\nformats:\n";
  for (const FormatInfo& info : Formats()) {
    std::string name = std::string("  ") + info.Name;
    // Pads or cuts the name column to 19 characters so the descriptions line up.
    name.resize(19, ' ');
    usage += name + info.Description + "\n";
  }
  usage += "\nexit status: 0 done, 1 capture failed, 2 bad command line\n";
  return usage;
}

int BadCommand(const std::string& message) {
  std::fprintf(stderr, "zolcap: %s\nTry 'zolcap --help'.\n", message.c_str());
  // Status 2 is a bad command line.
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "zolcap: %s\n", message.c_str());
  // Status 1 is a failed capture.
  return 1;
}

// What the command line settles before the library is touched.
struct Plan {
  const FormatInfo* Format = nullptr;
  const zolhost::StandardName* Standard = nullptr;
  int Width = 0, Height = 0;
  // For example, 25/1 gives 40000 and 30000/1001 gives 33367 after rounding.
  std::uint32_t Interval = 0;  // microseconds per frame
  int RateNumerator = 25, RateDenominator = 1;  // the same as a fraction
  int AspectNumerator = 1, AspectDenominator = 1;
  Codec Encoder = Codec::Raw;
  bool Chroma422 = false;
  int Frames = 0;              // stream: frames on the timeline, 0 = until stopped
};

// The pixel aspect ratio that shows a width x height picture as the 4:3
// picture it is: 4 x height : 3 x width (a field of 768 x 288 gives 1:2).
void AspectFor(int width, int height, int& numerator, int& denominator) {
  // For example, 720x288 gives n 1152, d 2160 and gcd 144, so 8:15; 640x240 gives 960:1920, so
  // 1:2.
  const int n = 4 * height, d = 3 * width, g = std::gcd(n, d);
  numerator = n / g;
  denominator = d / g;
}

// A rate as the fraction players know: the 60-field standards' 29.97 is
// 30000/1001 (and a whole fraction of it 30000/1001k), others as given.
void RateFor(const zolhost::StandardName& standard, double fps, int& numerator, int& denominator) {
  numerator = standard.RateNumerator;
  denominator = standard.RateDenominator;
  if (fps <= 0) return;
  const double full = double(numerator) / denominator;
  // For example, a 30000/1001 standard asked for 14.985 gives divisor 2, which matches, so the
  // result is 30000/2002 and then 15000/1001. At 25/1 asked for 10, lround(2.5) is 3 and 8.33
  // misses, so av_d2q gives 10/1.
  const long divisor = std::lround(full / fps);
  if (divisor >= 1 && std::fabs(full / double(divisor) - fps) < 0.0005) {
    denominator *= int(divisor);
  } else {
    AVRational q = av_d2q(fps, 100000);
    numerator = q.num;
    denominator = q.den;
  }
  const int g = std::gcd(numerator, denominator);
  numerator /= g;
  denominator /= g;
}

bool FindCodec(const std::string& name, Codec& codec) {
  const std::pair<const char*, Codec> codecs[] = {
      {"raw", Codec::Raw}, {"ffv1", Codec::Ffv1}, {"h264", Codec::H264}, {"mjpeg", Codec::Mjpeg}};
  for (const auto& [known, value] : codecs)
    if (name == known) {
      codec = value;
      return true;
    }
  return false;
}

// Checks the options against each other; a message for exit status 2.
bool Settle(const Options& o, Plan& plan, std::string& error) {
  // Rejected here before the command itself is checked.
  if (o.Command == "grab" && !o.TimesPath.empty()) {
    error = "--times is for stream";
    return false;
  }
  if (o.Command != "grab" && o.Command != "stream") {
    error = o.Command.empty() ? "expected a command: grab or stream" : "unknown command " + o.Command;
    return false;
  }
  const bool stream = o.Command == "stream";
  // The default format depends on the command: uyvy for stream, bgr24 for grab.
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
  // The looked-up standard is dereferenced unchecked right below.
  plan.Standard = zolhost::StandardByDriverCode(o.Standard);
  const int lines = plan.Standard->LinesPerField;
  plan.Width = o.Width > 0 ? o.Width : plan.Standard->FullWidth();
  plan.Height = o.Height > 0 ? o.Height : lines;
  // Width and height default to the full width and one field, then face the same limits as given
  // sizes.
  if (plan.Width > kMaxWidth || plan.Height > lines || plan.Width < 4 || plan.Height < 2) {
    error = std::string("the standard ") + plan.Standard->Name + " cannot capture " +
            std::to_string(plan.Width) + "x" + std::to_string(plan.Height) + "; " + SizeLimits();
    return false;
  }
  AspectFor(plan.Width, plan.Height, plan.AspectNumerator, plan.AspectDenominator);
  if (plan.Format->Id == Format::Yvu9 && (plan.Width % 4 != 0 || plan.Height % 4 != 0)) {
    error = "yvu9 needs a width and height that are multiples of 4";
    return false;
  }
  if (!stream) {
    if (o.Fps > 0 || o.Frames > 0 || o.Seconds > 0 || !o.CodecName.empty() || !o.Chroma.empty()) {
      error = "--fps, --frames, --seconds, --codec and --chroma are for stream";
      return false;
    }
    return true;
  }
  // One frame per field pair at most: copies happen on every other field.
  const std::uint32_t fastest = 2 * std::uint32_t(plan.Standard->FieldPeriod);
  RateFor(*plan.Standard, o.Fps, plan.RateNumerator, plan.RateDenominator);
  plan.Interval = std::uint32_t(std::llround(1e6 * plan.RateDenominator / plan.RateNumerator));
  if (plan.Interval < fastest) {
    // substr trims to_string's six decimals: 1e6 / 40000 prints "25.00".
    error = "the standard streams at most " + std::to_string(1e6 / fastest).substr(0, 5) +
            " frames per second";
    return false;
  }
  // Exactly one of the two must be given.
  if ((o.Frames > 0) == (o.Seconds > 0)) {
    error = "stream needs one of --frames N or --seconds S";
    return false;
  }
  // A duration becomes a frame count on the timeline: 10 s at 40000 µs gives 250. A very short
  // duration still gives at least 1 frame.
  plan.Frames = o.Frames > 0 ? o.Frames : int(std::lround(o.Seconds * 1e6 / plan.Interval));
  if (plan.Frames < 1) plan.Frames = 1;
  const std::string container = VideoOutput::ContainerFor(o.Output);
  if (container.empty()) {
    error = o.Output + ": unknown file type (use .mkv, .mp4, .mov, .nut, .avi, .y4m or - for standard output)";
    return false;
  }
  // With no --codec, .mp4 gets h264 and every other container gets raw.
  const std::string codec = o.CodecName.empty() ? (container == "mp4" ? "h264" : "raw") : o.CodecName;
  if (!FindCodec(codec, plan.Encoder)) {
    error = "unknown codec " + codec + " (raw, ffv1, h264 or mjpeg)";
    return false;
  }
  if (!o.Chroma.empty() && plan.Encoder != Codec::H264 && plan.Encoder != Codec::Mjpeg) {
    error = "--chroma is for h264 and mjpeg";
    return false;
  }
  // Holds writes its own reason into `error`.
  if (!VideoOutput::Holds(container, plan.Encoder, plan.Format->Id, error)) return false;
  plan.Chroma422 = o.Chroma == "422";
  if (plan.Encoder == Codec::H264 || plan.Encoder == Codec::Mjpeg) {
    // 4:2:0 and 4:2:2 chroma need even sizes.
    if (plan.Width % 2 != 0 || (o.Chroma != "422" && plan.Height % 2 != 0)) {
      error = codec + " needs an even width and height";
      return false;
    }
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
  // Fini pairs only with a successful Init, so a failure later in Start still ends the session.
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
    // The library reports an accepted standard as 1.
    if (library_.SetVideoStandard(std::uint32_t(o.Standard)) != 1) {
      error = std::string("the decoder refused the standard ") + plan.Standard->Name;
      return false;
    }
    // The flag bit marks an input picked by connector; it is masked off before the call.
    if (o.SourceGiven && (o.Source & zolhost::CONNECTOR_ONLY) != 0) {
      // An input without a TV source code: chosen by its connector.
      library_.SetVideoSource(std::uint32_t(o.Source & ~zolhost::CONNECTOR_ONLY));
    } else if (o.SourceGiven || o.ChannelGiven) {
      // A channel alone selects the broadcast tuner.
      const int source = o.SourceGiven ? o.Source : int(ZOLVRTHW_TV_SOURCE_BROADCAST);
      library_.SetTVParam(ZOLVRTHW_TV_SOURCE, std::uint32_t(source));
    }
    // The channel is set after the source, so it lands on the tuner just chosen.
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
      // Only index8 and rgb16 get a table. The rgb16 table has two bytes per entry.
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
    // The table a format does not use is passed as an empty block; a result other than 0 means
    // refusal.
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

StreamSettings Settings(const Plan& plan) {
  StreamSettings settings;
  settings.Layout = plan.Format->Id;
  settings.Width = plan.Width;
  settings.Height = plan.Height;
  settings.RateNumerator = plan.RateNumerator;
  settings.RateDenominator = plan.RateDenominator;
  settings.AspectNumerator = plan.AspectNumerator;
  settings.AspectDenominator = plan.AspectDenominator;
  settings.Encoder = plan.Encoder;
  settings.Chroma422 = plan.Chroma422;
  return settings;
}

int Grab(VrtLibrary& library, const Options& o, const Plan& plan) {
  Session session(library);
  std::string error;
  if (!session.Start(o, plan, error)) return Failure(error);
  const Format format = plan.Format->Id;
  // The frame buffer must also sit below 4 GiB, because GrabFrame takes its 32-bit address.
  FlatBlock frame(FrameBytes(format, plan.Width, plan.Height));
  if (frame.Data() == nullptr) return Failure("no memory below 4 GiB for the frame");
  const std::uint32_t grabbed = library.GrabFrame(frame.Address(), 1);
  if (grabbed == ZOLVRTHW_GRAB_NO_FRAME)
    return Failure("no frame within a second: the board has no signal on this input");
  if (grabbed != ZOLVRTHW_GRAB_DONE) return Failure("GrabFrame failed (" + std::to_string(grabbed) + ")");

  bool written = false;
  // The YUV formats go to a .y4m through VideoOutput as frame 0; any other name gets the library's
  // raw bytes.
  if (format == Format::Yvu9 || format == Format::Uyvy) {
    if (VideoOutput::ContainerFor(o.Output) == "y4m") {
      VideoOutput out;
      written = out.Open(o.Output, Settings(plan), error) && out.Write(frame.Data(), 0, error) &&
                out.Close(error);
    } else {
      std::FILE* file = std::fopen(o.Output.c_str(), "wb");
      written = file != nullptr && std::fwrite(frame.Data(), 1, frame.Size(), file) == frame.Size();
      if (file != nullptr && std::fclose(file) != 0) written = false;
      // errno here comes from whichever of fopen, fwrite or fclose failed.
      if (!written) error = o.Output + ": " + std::strerror(errno);
    }
  } else {
    // Every other format is written as a BMP.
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
  // Lock guards Values. Arrived wakes the main loop in Stream.
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<std::uint32_t> Values;
  std::atomic<bool> Collecting{true};

  // Runs on the library's capture thread. Clearing Collecting stops queueing after the stream is
  // stopped.
  static void Notify(std::uint32_t, std::uint32_t value, void* context) {
    auto* self = static_cast<Deliveries*>(context);
    if (!self->Collecting) return;
    {
      std::lock_guard<std::mutex> hold(self->Lock);
      self->Values.push_back(value);
    }
    // The notify happens outside the lock, so the woken thread does not block on the mutex.
    self->Arrived.notify_one();
  }
};

struct StreamBuffer {
  // The header is allocated at construction; Stream assigns Frame once it knows the frame size.
  FlatBlock Header{ZOLVRTHW_HEADER_SIZE};
  FlatBlock Frame;
};

// The rate of the frames delivered: (frames - 1) over the capture time
// between the first and the last, so that neither the wait for the first
// frame nor a frame's own period counts; none before the second frame.
class Rate {
 public:
  void Frame(std::int64_t microseconds) {
    if (frames_++ == 0) first_ = microseconds;
    last_ = microseconds;
  }
  bool Known() const { return frames_ >= 2 && last_ > first_; }
  // For example, frames at 0, 40000 and 80000 µs give 2 × 1e6 / 80000 = 25 fps.
  double FramesPerSecond() const { return Known() ? (frames_ - 1) * 1e6 / double(last_ - first_) : 0; }
  std::string Text() const {
    char text[32];
    if (!Known()) return "-- fps";
    std::snprintf(text, sizeof text, "%.2f fps", FramesPerSecond());
    return text;
  }

 private:
  int frames_ = 0;
  std::int64_t first_ = 0, last_ = 0;
};

class Progress {
 public:
  explicit Progress(bool terminal) : terminal_(terminal) {}
  void Show(int frames, int dropped, const Rate& rate, double seconds, bool force) {
    const auto now = std::chrono::steady_clock::now();
    // Prints at most once a second unless forced.
    if (!force && now < next_) return;
    next_ = now + std::chrono::seconds(1);
    // On a terminal, \r rewrites the same line and the trailing spaces cover a longer earlier
    // line; otherwise each report is its own line.
    std::fprintf(stderr, "%sframes %d  dropped %d  %s  %.1f s%s", terminal_ ? "\r" : "", frames,
                 dropped, rate.Text().c_str(), seconds, terminal_ ? "   " : "\n");
    std::fflush(stderr);
    shown_ = true;
  }
  void End() {
    // Ends the \r line left by the last report.
    if (terminal_ && shown_) std::fputc('\n', stderr);
  }

 private:
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point next_{};
};

// The --times file: every write checked, so a full disk is an error and
// not a silently short list.
class TimesFile {
 public:
  bool Open(const std::string& path, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) error = path + ": " + std::strerror(errno);
    return file_ != nullptr;
  }
  bool IsOpen() const { return file_ != nullptr; }
  bool Write(std::uint32_t milliseconds, std::string& error) {
    // With no file open the write succeeds, so Stream can call it for every frame.
    if (file_ == nullptr || std::fprintf(file_, "%u\n", milliseconds) > 0) return true;
    error = path_ + ": " + std::strerror(errno);
    return false;
  }
  bool Close(std::string& error) {
    if (file_ == nullptr) return true;
    bool ok = std::fflush(file_) == 0;
    if (!ok) error = path_ + ": " + std::strerror(errno);
    // Keeps the first error; fclose still runs after a failed flush.
    if (std::fclose(file_) != 0 && ok) {
      ok = false;
      error = path_ + ": " + std::strerror(errno);
    }
    file_ = nullptr;
    return ok;
  }
  ~TimesFile() {
    std::string ignored;
    Close(ignored);
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

// A capture time (the field clock at the copy, in whole milliseconds) as
// the exact time of its field, in microseconds.
std::int64_t FieldTime(std::uint32_t milliseconds, const Plan& plan) {
  const std::int64_t period = plan.Standard->FieldPeriod;
  // Rounds to the nearest field boundary: with a 20000 µs field, 1234 ms gives 61.7, rounded to 62
  // fields, so 1240000 µs.
  return std::llround(double(milliseconds) * 1000.0 / double(period)) * period;
}

// Each frame's place on the timeline, counted from the first frame. Frames
// are copied one interval apart on the field clock; on a loaded machine the
// field service may count a field late, so a copy lands a field off its
// place. Steps are rounded so that only most of an interval more (a drop,
// or a copy held up a whole frame) makes a gap.
class Timeline {
 public:
  explicit Timeline(const Plan& plan) : plan_(plan) {}
  std::int64_t Next(std::uint32_t milliseconds) {
    const std::int64_t time = FieldTime(milliseconds, plan_);
    if (index_ >= 0) {
      const std::int64_t interval = plan_.Interval;
      // This is floor(d / interval + 1/4) with a minimum of 1. At 40000 µs, a gap of 60000 steps
      // 1, but 70000 steps 2 and leaves a one-frame gap. Equal or backward times still advance.
      index_ += std::max<std::int64_t>(1, (4 * (time - last_) + interval) / (4 * interval));
    } else {
      // The first frame is 0, whatever its field time.
      index_ = 0;
    }
    last_ = time;
    return index_;
  }

 private:
  const Plan& plan_;
  std::int64_t index_ = -1;
  std::int64_t last_ = 0;
};

int Stream(VrtLibrary& library, const Options& o, const Plan& plan) {
  Session session(library);
  std::string error;
  if (!session.Start(o, plan, error)) return Failure(error);
  const Format format = plan.Format->Id;
  // Each header and frame must be below 4 GiB, because the library is given their 32-bit
  // addresses.
  std::vector<StreamBuffer> buffers(std::size_t(o.Buffers));
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].Frame = FlatBlock(FrameBytes(format, plan.Width, plan.Height));
    if (buffers[i].Header.Data() == nullptr || buffers[i].Frame.Data() == nullptr)
      return Failure("no memory below 4 GiB for the stream buffers");
    // The user word is the buffer number + 1, so 0 stays free for a frame that found no buffer.
    buffers[i].Header.SetWord(ZOLVRTHW_HEADER_USER, std::uint32_t(i + 1));
    buffers[i].Header.SetWord(ZOLVRTHW_HEADER_DATA, buffers[i].Frame.Address());
  }
  VideoOutput out;
  if (!out.Open(o.Output, Settings(plan), error)) return Failure(error);
  // Two seconds of frames may wait for a slow encoder or disk.
  const std::size_t frameBytes = FrameBytes(format, plan.Width, plan.Height);
  // The queue holds two seconds of frames, at least 16, in integer division: 25/1 gives 50 and
  // 30000/1001 gives 59.
  FrameWriter writer(out, std::size_t(std::max(16, 2 * plan.RateNumerator / plan.RateDenominator)));
  writer.Start();

  TimesFile times;
  if (!o.TimesPath.empty() && !times.Open(o.TimesPath, error)) return Failure(error);
  Deliveries deliveries;
  // The callback is set before StreamInit so no delivery is missed. It is cleared on each exit
  // path, because `deliveries` lives in this stack frame.
  library.SetNotifyCallback(&Deliveries::Notify, &deliveries);
  const auto request = [&library](std::uint32_t code, std::uint32_t argument = 0) {
    return library.StreamCaptureRequest(code, argument);
  };
  if (const std::uint32_t init = request(ZOLVRTHW_STREAM_INIT, plan.Interval); init != 0) {
    library.SetNotifyCallback(nullptr, nullptr);
    return Failure("StreamInit failed (" + std::to_string(init) + ")");
  }
  request(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, 1);
  // Every buffer is queued before START.
  for (StreamBuffer& buffer : buffers) request(ZOLVRTHW_STREAM_ADD_BUFFER, buffer.Header.Address());

  const auto started = std::chrono::steady_clock::now();
  const auto elapsed = [&started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  request(ZOLVRTHW_STREAM_START);
  Progress progress(isatty(STDERR_FILENO) != 0);
  Rate rate;
  int frames = 0, dropped = 0, behind = 0;
  Timeline timeline(plan);
  bool timesFailed = false, stalled = false;
  std::string timesError;
  auto lastArrival = started;
  const auto stopping = [&] { return timesFailed || writer.Stopped(); };
  // The loop ends on enough frames counted (written or dropped), on Ctrl-C, on a failed times file
  // or on a stopped writer.
  while (frames + dropped < plan.Frames && !zolhost::StopRequested() && !stopping()) {
    std::deque<std::uint32_t> values;
    {
      std::unique_lock<std::mutex> hold(deliveries.Lock);
      // The 100 ms limit lets stop requests and the stall check run while no frames come.
      deliveries.Arrived.wait_for(hold, std::chrono::milliseconds(100),
                                  [&] { return !deliveries.Values.empty(); });
      // Takes the whole batch under the lock, so the capture thread is not held up while frames
      // are pushed.
      values.swap(deliveries.Values);
    }
    const auto now = std::chrono::steady_clock::now();
    if (!values.empty()) lastArrival = now;
    else if (now - lastArrival > kNoSignalWait) {
      stalled = true;
      break;
    }
    for (std::uint32_t value : values) {
      if (frames + dropped >= plan.Frames || stopping()) break;
      // 0 is a frame that found no buffer; an out-of-range number is counted the same way.
      if (value == 0 || value > buffers.size()) {
        ++dropped;
        continue;
      }
      StreamBuffer& buffer = buffers[value - 1];
      // The capture time is read before the buffer is handed back to the library below.
      const std::uint32_t milliseconds = buffer.Header.Word(ZOLVRTHW_HEADER_TIME);
      const std::int64_t index = timeline.Next(milliseconds);
      if (writer.Push(buffer.Frame.Data(), frameBytes, index)) {
        ++frames;
        rate.Frame(FieldTime(milliseconds, plan));
      } else if (!writer.Stopped()) {
        ++dropped;
        ++behind;
      }
      // Every delivered frame's time is written, including frames the writer refused.
      if (!times.Write(milliseconds, timesError)) timesFailed = true;
      // The buffer is re-queued only while more frames are wanted.
      if (frames + dropped < plan.Frames) request(ZOLVRTHW_STREAM_ADD_BUFFER, buffer.Header.Address());
    }
    progress.Show(frames, dropped, rate, elapsed(), false);
  }
  // No signal only when nothing at all arrived before the stall.
  const bool noSignal = stalled && frames + dropped == 0;
  // Wind down in the order a driver must: stop, hand back, end, then Fini.
  request(ZOLVRTHW_STREAM_STOP);
  // Collecting is cleared after STOP, so notifications during RESET and FINI are ignored.
  deliveries.Collecting = false;
  request(ZOLVRTHW_STREAM_RESET);
  request(ZOLVRTHW_STREAM_FINI);
  library.SetNotifyCallback(nullptr, nullptr);
  progress.Show(frames, dropped, rate, elapsed(), true);
  progress.End();

  // Written() replaces the pushed count, since a writer that stopped may not have written every
  // frame it accepted.
  writer.Finish();
  const bool full = writer.Full(), readerGone = writer.ReaderGone();
  // A plain failure is a stop for any reason other than a full disk or a closed reader.
  const bool failed = writer.Stopped() && !full && !readerGone;
  if (writer.Stopped()) error = writer.Error();
  frames = writer.Written();
  std::string closeError;
  const bool closed = out.Close(closeError);
  if (!times.Close(timesError)) timesFailed = true;
  const double seconds = elapsed();
  const std::string where = o.Output == "-" ? "standard output" : o.Output;
  // A file with no frames is removed; standard output cannot be.
  if (frames == 0 && o.Output != "-") {
    std::error_code ignored;
    std::filesystem::remove(o.Output, ignored);
  }
  // A full disk is reported first, because its file is still complete up to its last frame.
  if (full)
    return Failure(error + "; the stream was ended after " + std::to_string(frames) +
                   " frames and the partial file kept, complete up to its last whole frame");
  if (failed) {
    if (frames == 0) return Failure(error);
    return Failure(error + "; the partial file was kept with " + std::to_string(frames) +
                   " frames" + (closed ? "" : " (" + closeError + ")"));
  }
  // Later checks report in order: close failure, times file, no signal, nothing written, then a
  // lost signal with frames kept.
  if (!closed) return Failure(closeError);
  if (timesFailed) return Failure(timesError + "; the capture times are incomplete");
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
                   " frames in " + where);
  // `behind` is the part of `dropped` refused because the writer's queue was full.
  const std::string late =
      behind > 0 ? " (" + std::to_string(behind) + " while the writer was behind)" : "";
  std::fprintf(stderr, "zolcap: %d frames, %d dropped%s, %s, %.1f s -> %s%s%s\n", frames, dropped,
               late.c_str(), rate.Text().c_str(), seconds, where.c_str(),
               zolhost::StopRequested() ? " (stopped)" : "", readerGone ? " (reader closed)" : "");
  return 0;
}

}  // namespace
}  // namespace zolcap

int main(int argc, char** argv) {
  using namespace zolcap;
  Options options;
  std::vector<std::string> positional;
  std::string error;
  // Parsing starts at argv[1]. Words that are not options are collected into `positional`.
  if (!zolhost::ParseOptions(argc, argv, 1, Table(options), &positional, error))
    return BadCommand(error);
  // Help and the lists need no command and touch no library.
  if (options.Help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (options.ListStandards || options.ListInputs) {
    if (options.ListStandards)
      std::fputs(zolhost::StandardTable(zolhost::Numbering::Driver).c_str(), stdout);
    if (options.ListInputs)
      std::fputs(zolhost::InputTable(zolhost::Numbering::Driver).c_str(), stdout);
    return 0;
  }
  if (positional.size() > 1) return BadCommand("unexpected argument " + positional[1]);
  options.Command = positional.empty() ? "" : positional[0];
  Plan plan;
  // Every command-line check runs before the library is loaded.
  if (!Settle(options, plan, error)) return BadCommand(error);

  // libavcodec's encoders chatter on standard error; zolcap says what matters.
  av_log_set_level(AV_LOG_ERROR);
  VrtLibrary library;
  if (!library.Load(options.Library.empty() ? LibraryBesideTool() : options.Library, error))
    return Failure(error);
  // Ctrl-C sets the flag that Stream's loop polls through StopRequested.
  zolhost::InstallStopHandlers();
  // A reader of standard output that goes away ends the stream, not zolcap.
  std::signal(SIGPIPE, SIG_IGN);
  return options.Command == "grab" ? Grab(library, options, plan) : Stream(library, options, plan);
}
