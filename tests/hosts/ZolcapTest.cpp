// zolcap run as the real program against the simulated board: the files it
// writes open in ordinary readers (ffprobe, Qt's image reader) with the
// right size, layout, frame count, rate and picture; Ctrl-C leaves a
// finished file; bad command lines and missing pieces get one clear line.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempWindowsDirectory.h"
#include "tests/support/Y4mFile.h"

namespace {

struct Yuv {
  int Y, U, V;
};
// The source picture: one flat colour over the top half, another below.
constexpr Yuv TOP{180, 100, 160};
constexpr Yuv BOTTOM{50, 200, 90};

// The library's 24-bit arithmetic for a flat colour: red, green, blue.
std::array<int, 3> Rgb(Yuv c) {
  const int u = c.U - 128, v = c.V - 128;
  const auto clamp = [](int x) { return std::clamp(x, 0, 255); };
  return {clamp(c.Y + ((45 * v) >> 5)), clamp(c.Y + ((-11 * u - 23 * v) >> 5)),
          clamp(c.Y + ((57 * u) >> 5))};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last line of a text, without its line feed.
std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// ffprobe's "num/den".
double Rate(const std::string& fraction) {
  const std::size_t slash = fraction.find('/');
  if (slash == std::string::npos) return 0;
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

class ZolcapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(windir_.Path().empty());
    std::ofstream(windir_.File("ruk.ini")) << "";
    UseHalvesSource("");
  }

  // The simulated board digitises the two-colour picture (768 x 576, 25
  // frames a second); `extra` adds lines to zolsim.ini.
  void UseHalvesSource(const std::string& extra) {
    const std::string source = windir_.File("halves.y4m");
    // Small, so that an instrumented board scales it to each field quickly;
    // the halves stay flat colours at any size.
    zoltest::Y4mLayout layout{64, 48, "444", "p", "25:1"};
    ASSERT_TRUE(zoltest::WriteFileBytes(
        source, zoltest::Y4mStream(layout, 1, [](int, int plane, int, int y) {
          const Yuv c = y < 24 ? TOP : BOTTOM;
          return std::uint8_t(plane == 0 ? c.Y : plane == 1 ? c.U : c.V);
        })));
    std::ofstream(windir_.File("zolsim.ini")) << "[Source]\nKind=y4m\nFile=" << source << "\n"
                                              << extra;
  }

  std::string File(const std::string& name) const { return windir_.File(name); }

  // Starts zolcap with its standard error (and standard output unless
  // `stdoutPath` names a file) in files of the Windows directory.
  pid_t Start(const std::vector<std::string>& arguments, const std::string& stdoutPath = "",
              rlim_t fileSizeLimit = RLIM_INFINITY) {
    std::vector<std::string> all{ZOLCAP_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::string errPath = File("stderr.txt");
    const std::string outPath = stdoutPath.empty() ? File("stdout.txt") : stdoutPath;
    const pid_t pid = fork();
    if (pid == 0) {
      std::freopen(errPath.c_str(), "w", stderr);
      std::freopen(outPath.c_str(), "w", stdout);
      if (fileSizeLimit != RLIM_INFINITY) {
        // A file system that fills up, without root: writes past the limit
        // fail with EFBIG once the signal they raise is ignored.
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
      }
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int Run(const std::vector<std::string>& arguments, const std::string& stdoutPath = "") {
    return Wait(Start(arguments, stdoutPath));
  }
  std::string Errors() const { return ReadFile(File("stderr.txt")); }

  // The frames a file without timestamps holds for the capture times zolcap
  // wrote with --times FILE: one per frame interval from the first capture
  // to the last, so a frame copied late on a busy machine repeats the one
  // before it. A capture time is the field clock at the copy in whole
  // milliseconds; a step of a field more than an interval is jitter, of
  // most of an interval more a frame's gap.
  int TimelineFrames(const std::string& timesFile, int intervalMicroseconds,
                     int fieldMicroseconds = 20000) const {
    std::istringstream lines(ReadFile(timesFile));
    long long frames = 0, last = -1;
    for (long long ms; lines >> ms;) {
      const long long time = std::llround(ms * 1000.0 / fieldMicroseconds) * fieldMicroseconds;
      frames += last < 0 ? 1
                         : std::max(1LL, (4 * (time - last) + intervalMicroseconds) /
                                             (4LL * intervalMicroseconds));
      last = time;
    }
    return static_cast<int>(frames);
  }

  // ffprobe's view of the first video stream, counting the frames.
  std::map<std::string, std::string> Probe(const std::string& path) {
    const std::string output = File("probe.txt");
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,pix_fmt,r_frame_rate,sample_aspect_ratio,"
        "display_aspect_ratio,nb_read_frames -of default=nw=1 '" +
        path + "' > '" + output + "' 2>&1";
    std::map<std::string, std::string> fields;
    if (std::system(command.c_str()) != 0) {
      fields["error"] = ReadFile(output);
      return fields;
    }
    std::istringstream lines(ReadFile(output));
    for (std::string line; std::getline(lines, line);) {
      if (auto equals = line.find('='); equals != std::string::npos)
        fields[line.substr(0, equals)] = line.substr(equals + 1);
      else
        fields["warnings"] += line + "\n";  // what a player would complain of
    }
    return fields;
  }

 private:
  zoltest::TempWindowsDirectory windir_;
};

// The one full-length stream: five seconds of PAL at the full frame rate.
TEST_F(ZolcapTest, FiveSecondAviStreamOpensInFfprobe) {
  const std::string path = File("x.avi");
  ASSERT_EQ(Run({"stream", "--seconds", "5", "-o", path}), 0) << Errors();
  const auto probe = Probe(path);
  EXPECT_EQ(probe.count("error"), 0u) << probe.at("error");
  EXPECT_EQ(probe.at("width"), "768");
  EXPECT_EQ(probe.at("height"), "288");
  EXPECT_EQ(probe.at("pix_fmt"), "uyvy422");
  EXPECT_EQ(probe.at("r_frame_rate"), "25/1");
  EXPECT_EQ(probe.at("nb_read_frames"), "125");
  EXPECT_NE(Errors().find("zolcap: 125 frames, 0 dropped"), std::string::npos) << Errors();
}

// Shorter streams of the other containers and layouts, at both field rates.
// (Matroska keeps millisecond timestamps, so its rate is read back as the
// nearest fraction; the rate is compared as a number.)
TEST_F(ZolcapTest, StreamsOpenInFfprobeWithTheirLayoutAndRate) {
  struct Case {
    std::vector<std::string> Options;
    std::string File, Width, Height, PixelFormat, Rate, Frames;
  };
  const Case cases[] = {
      {{"--seconds", "1"}, "s.mkv", "768", "288", "uyvy422", "25", "25"},
      {{"--frames", "6", "--format", "bgr24", "--standard", "1"}, "b.mkv", "640", "240", "bgr24",
       "29.97", "6"},
      {{"--frames", "4", "--format", "rgb16", "--size", "320x240"}, "r.avi", "320", "240",
       "rgb565le", "25", "4"},
      {{"--frames", "4", "--format", "yvu9", "--fps", "12.5"}, "v.avi", "768", "288", "yuv410p",
       "12.5", "4"},
      {{"--frames", "3", "--format", "y8"}, "y.y4m", "768", "288", "gray", "25", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    std::vector<std::string> arguments{"stream", "--times", File("times.txt")};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    arguments.insert(arguments.end(), {"-o", File(c.File)});
    ASSERT_EQ(Run(arguments), 0) << Errors();
    const bool timeline = c.File.ends_with(".y4m");
    const auto probe = Probe(File(c.File));
    ASSERT_EQ(probe.count("error"), 0u) << probe.at("error");
    EXPECT_EQ(probe.at("width"), c.Width);
    EXPECT_EQ(probe.at("height"), c.Height);
    EXPECT_EQ(probe.at("pix_fmt"), c.PixelFormat);
    EXPECT_NEAR(Rate(probe.at("r_frame_rate")), std::stod(c.Rate), 0.01);
    const int interval = static_cast<int>(std::lround(1e6 / std::stod(c.Rate)));
    const int frames = timeline ? TimelineFrames(File("times.txt"), interval) : std::stoi(c.Frames);
    EXPECT_GE(frames, std::stoi(c.Frames));
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(frames));
  }
}

// The frames of a video file are the picture the right way up: the first
// frame decoded by ffmpeg has the top colour at the top.
TEST_F(ZolcapTest, StreamFramesAreTheRightWayUp) {
  for (const std::string name : {"up.avi", "up.mkv"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Run({"stream", "--frames", "2", "--format", "bgr24", "-o", File(name)}), 0)
        << Errors();
    const std::string png = File(name + ".png");
    const std::string command = "ffmpeg -v error -y -i '" + File(name) +
                                "' -frames:v 1 -pix_fmt rgb24 '" + png + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    const auto top = Rgb(TOP), bottom = Rgb(BOTTOM);
    EXPECT_EQ(image.pixel(100, 10), qRgb(top[0], top[1], top[2]));
    EXPECT_EQ(image.pixel(100, 278), qRgb(bottom[0], bottom[1], bottom[2]));
  }
}

// A grabbed bitmap opens in Qt's image reader as a BMP with the picture:
// each half its colour by the 24-bit arithmetic; the 8-bit formats carry
// their palette and the 16-bit one its bit fields.
TEST_F(ZolcapTest, GrabbedBitmapsOpenInAnImageReader) {
  struct Case {
    std::string Format;
    QImage::Format Expected;
  };
  const Case cases[] = {{"bgr24", QImage::Format_RGB32},
                        {"y8", QImage::Format_Indexed8},
                        {"index8", QImage::Format_Indexed8},
                        {"rgb16", QImage::Format_RGB32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    const std::string path = File(c.Format + ".bmp");
    ASSERT_EQ(Run({"grab", "--format", c.Format, "-o", path}), 0) << Errors();
    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.format(), "bmp");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(768, 288));
    EXPECT_EQ(image.format(), c.Expected);
    const QRgb top = image.pixel(100, 10), bottom = image.pixel(700, 278);
    if (c.Format == "bgr24") {
      EXPECT_EQ(top, qRgb(Rgb(TOP)[0], Rgb(TOP)[1], Rgb(TOP)[2]));
      EXPECT_EQ(bottom, qRgb(Rgb(BOTTOM)[0], Rgb(BOTTOM)[1], Rgb(BOTTOM)[2]));
    } else if (c.Format == "y8") {
      EXPECT_EQ(top, qRgb(TOP.Y, TOP.Y, TOP.Y));
      EXPECT_EQ(bottom, qRgb(BOTTOM.Y, BOTTOM.Y, BOTTOM.Y));
    } else {
      // Table formats: near the exact colour (the table's cells and the
      // 3-3-2 or 5-6-5 levels).
      const int tolerance = c.Format == "index8" ? 40 : 12;
      for (auto [got, want] : {std::pair{top, Rgb(TOP)}, std::pair{bottom, Rgb(BOTTOM)}}) {
        EXPECT_NEAR(qRed(got), want[0], tolerance);
        EXPECT_NEAR(qGreen(got), want[1], tolerance);
        EXPECT_NEAR(qBlue(got), want[2], tolerance);
      }
    }
  }
}

// Ctrl-C in the middle of a long stream: the stream is wound down, the
// summary says so, and the file is finished and playable.
TEST_F(ZolcapTest, InterruptedStreamLeavesAPlayableFile) {
  const std::string path = File("cut.mkv");
  const pid_t pid = Start({"stream", "--seconds", "600", "-o", path});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Errors().find("frames 1") == std::string::npos &&
         Errors().find("frames 2") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGINT);
  ASSERT_EQ(Wait(pid), 0) << Errors();
  EXPECT_NE(Errors().find("(stopped)"), std::string::npos) << Errors();
  const auto probe = Probe(path);
  ASSERT_EQ(probe.count("error"), 0u) << probe.at("error");
  EXPECT_GT(std::stoi(probe.at("nb_read_frames")), 5);
}

// "-o -": a YUV4MPEG2 stream on standard output, as a player reads it.
TEST_F(ZolcapTest, StreamToStandardOutputIsYuv4Mpeg) {
  const std::string captured = File("out.y4m");
  ASSERT_EQ(Run({"stream", "--frames", "3", "--times", File("times.txt"), "-o", "-"}, captured), 0)
      << Errors();
  const std::string bytes = ReadFile(captured);
  // A1:2: a field's pixels are half as tall as wide, so players show it 4:3.
  EXPECT_EQ(bytes.substr(0, bytes.find('\n')), "YUV4MPEG2 W768 H288 F25:1 Ip A1:2 C422");
  const std::size_t frame = 768 * 288 * 2;
  const int frames = TimelineFrames(File("times.txt"), 40000);
  EXPECT_GE(frames, 3);
  EXPECT_EQ(bytes.size(), bytes.find('\n') + 1 + frames * (6 + frame));
}

// Captures that cannot deliver a single frame end with one line saying why,
// answer 1 and leave no file (a stream removes the one it began): a board
// with nothing plugged in whose decoder does not free-run gives no field at
// all; a board that hands every notification back without its buffer makes
// every frame count as dropped. (The stream without a signal sits out
// zolcap's real three seconds; the grab's wait is the library's, shortened.)
TEST_F(ZolcapTest, CapturesWithoutAFrameSayWhyAndLeaveNoFile) {
  struct Case {
    std::string Settings;  // added to zolsim.ini
    std::vector<std::string> Arguments;
    std::string File;
    std::string LastLine;
  };
  const std::string noSignal = "[Inputs]\nPin1=None\nPin2=None\nPin3=None\nFreeRun=0\n";
  const Case cases[] = {
      {noSignal, {"stream", "--frames", "5"}, "quiet.avi",
       "zolcap: no frame in 3 s: the board has no signal on this input; nothing written"},
      {"[Faults]\nNotifyBufferLostEvery=1\n", {"stream", "--frames", "20"}, "dropped.mkv",
       "zolcap: every frame was dropped (20); nothing written"},
      {noSignal + "[Driver]\nGrabTimeoutMs=100\n", {"grab"}, "quiet.bmp",
       "zolcap: no frame within a second: the board has no signal on this input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    UseHalvesSource(c.Settings);
    std::vector<std::string> arguments = c.Arguments;
    arguments.insert(arguments.end(), {"-o", File(c.File)});
    EXPECT_EQ(Run(arguments), 1) << Errors();
    EXPECT_EQ(LastLine(Errors()), c.LastLine) << Errors();
    EXPECT_FALSE(std::filesystem::exists(File(c.File)));
  }
}

// Bad command lines answer 2, failures 1, each with one clear line.
TEST_F(ZolcapTest, ErrorsAreOneClearLine) {
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Message;
  };
  const std::string out = File("e.bmp");
  // Both size messages state the limits the same way.
  const std::string limits =
      "a size is width 4 to 800 by height 2 to one field's lines (288 on pal, pal-n and secam, 240 "
      "on the others)";
  const Case cases[] = {
      {{"grab", "--format", "rgb32", "-o", out}, 2, "unknown format rgb32"},
      {{"grab", "--size", "768x480", "-o", out}, 2, "cannot capture 768x480; " + limits},
      {{"grab", "--standard", "1", "--size", "640x288", "-o", out}, 2, "ntsc cannot capture 640x288; " + limits},
      {{"grab", "--size", "640", "-o", out}, 2, "--size 640: expected WIDTHxHEIGHT; " + limits},
      {{"grab", "--standard", "pal-x", "-o", out}, 2, "expected a standard name (ntsc,"},
      {{"grab", "--source", "hdmi", "-o", out}, 2, "expected an input name (composite,"},
      {{"stream", "--frames", "2", "-o", File("e.mp4"), "--codec", "raw"}, 2, "an .mp4 file holds encoded video"},
      {{"stream", "--frames", "2", "-o", File("e.mkv"), "--codec", "vp9"}, 2, "unknown codec vp9"},
      {{"stream", "--frames", "2", "-o", "-", "--codec", "h264"}, 2, "holds raw pictures only"},
      {{"stream", "--frames", "2", "-o", File("e.wmv")}, 2, "unknown file type"},
      {{"grab"}, 2, "no output file"},
      {{"stream", "-o", File("e.avi")}, 2, "one of --frames N or --seconds S"},
      {{"stream", "--frames", "2", "--format", "bgr24", "-o", "-"}, 2, "YUV pictures only"},
      {{"record", "-o", out}, 2, "unknown command record"},
      {{"grab", "--library", File("missing.so"), "-o", out}, 1, "cannot load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Run(c.Arguments), c.Status);
    EXPECT_NE(Errors().find(c.Message), std::string::npos) << Errors();
  }
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(ReadFile(File("stdout.txt")).find("usage: zolcap grab"), std::string::npos);
}

// The frames zolcap reports in its last line ("... N frames ...").
int ReportedFrames(const std::string& errors, const std::string& before) {
  const std::string last = LastLine(errors);
  const std::size_t at = last.find(before);
  return at == std::string::npos ? -1 : std::atoi(last.c_str() + at + before.size());
}

// Encoded and raw streams in the containers players and browsers open:
// the codec asked for, 4:2:0 for H.264, the picture's size with a pixel
// aspect ratio that shows it 4:3, every frame, and NTSC's rate as the
// standard fraction 30000/1001.
TEST_F(ZolcapTest, EncodedStreamsPlayAt43AndTheStandardRate) {
  struct Case {
    std::vector<std::string> Options;
    std::string File, Codec, PixelFormat, Width, Height, Sar, Rate;
  };
  const Case cases[] = {
      {{"--standard", "ntsc", "--codec", "h264"}, "x.mp4", "h264", "yuv420p", "640", "240", "1:2", "30000/1001"},
      {{"--standard", "ntsc", "--codec", "ffv1"}, "x.mkv", "ffv1", "yuv422p", "640", "240", "1:2", "30000/1001"},
      {{"--codec", "mjpeg", "--size", "384x288"}, "x.mov", "mjpeg", "yuvj420p", "384", "288", "1:1", "25/1"},
      {{"--standard", "pal-m", "--size", "320x240", "--format", "bgr24"}, "x.nut", "rawvideo", "bgr24",
       "320", "240", "1:1", "30000/1001"},
      {{"--format", "rgb16"}, "x.avi", "rawvideo", "rgb565le", "768", "288", "1:2", "25/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    std::vector<std::string> arguments{"stream", "--frames", "12"};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    arguments.insert(arguments.end(), {"-o", File(c.File)});
    ASSERT_EQ(Run(arguments), 0) << Errors();
    const int frames = ReportedFrames(Errors(), "zolcap: ");
    EXPECT_GE(frames, 10) << Errors();
    const auto probe = Probe(File(c.File));
    ASSERT_EQ(probe.count("error"), 0u) << probe.at("error");
    EXPECT_EQ(probe.count("warnings"), 0u) << probe.at("warnings");
    EXPECT_EQ(probe.at("codec_name"), c.Codec);
    EXPECT_EQ(probe.at("pix_fmt"), c.PixelFormat);
    EXPECT_EQ(probe.at("width"), c.Width);
    EXPECT_EQ(probe.at("height"), c.Height);
    EXPECT_EQ(probe.at("sample_aspect_ratio"), c.Sar);
    EXPECT_EQ(probe.at("display_aspect_ratio"), "4:3");
    EXPECT_EQ(probe.at("r_frame_rate"), c.Rate);
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(frames));
  }
}

// "Keep the standard" (6, 8 or keep) captures at the size of the standard
// the library keeps, NTSC's after Init: 640 x 240 at 30000/1001.
TEST_F(ZolcapTest, KeptStandardIsSizedByItsOwnLines) {
  for (const std::string standard : {"6", "8", "keep"}) {
    SCOPED_TRACE(standard);
    const std::string path = File("keep.bmp");
    ASSERT_EQ(Run({"grab", "--standard", standard, "-o", path}), 0) << Errors();
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(640, 240));
  }
  ASSERT_EQ(Run({"stream", "--standard", "6", "--frames", "4", "-o", File("keep.mkv")}), 0) << Errors();
  const auto probe = Probe(File("keep.mkv"));
  EXPECT_EQ(probe.at("height"), "240");
  EXPECT_EQ(probe.at("r_frame_rate"), "30000/1001");
}

// The rate is counted from the second frame on: (frames - 1) over the
// capture time from the first frame to the last, 29.97 on NTSC; no progress
// line shows a rate the board cannot give.
TEST_F(ZolcapTest, RateIsCountedBetweenFirstAndLastFrame) {
  ASSERT_EQ(Run({"stream", "--standard", "ntsc", "--frames", "40", "--times", File("times.txt"), "-o",
                 File("rate.mkv")}),
            0)
      << Errors();
  std::istringstream times(ReadFile(File("times.txt")));
  std::vector<double> captured;
  for (double ms; times >> ms;) captured.push_back(ms);
  ASSERT_EQ(captured.size(), 40u);
  // A copy held up on a loaded machine makes the true rate a little lower.
  const double expected = 39 * 1000.0 / (captured.back() - captured.front());
  const std::string last = LastLine(Errors());
  const double reported = std::stod(last.substr(last.rfind(", ", last.find(" fps")) + 2));
  EXPECT_NEAR(reported, expected, 0.05) << last;
  EXPECT_LE(reported, 29.98) << last;
  std::istringstream lines(Errors());
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("frames ")) continue;
    const std::size_t fps = line.find(" fps");
    ASSERT_NE(fps, std::string::npos) << line;
    const std::string rate = line.substr(line.rfind("  ", fps) + 2, fps - line.rfind("  ", fps) - 2);
    if (rate != "--") {
      EXPECT_LE(std::stod(rate), 30.0) << line;
    }
  }
}

// A capture-times file that cannot be written is an error, not a silently
// short list.
TEST_F(ZolcapTest, TimesWriteErrorIsReported) {
  EXPECT_EQ(Run({"stream", "--frames", "5", "--times", "/dev/full", "-o", File("t.mkv")}), 1);
  EXPECT_EQ(LastLine(Errors()),
            "zolcap: /dev/full: No space left on device; the capture times are incomplete");
}

// A file system that fills up (here the process's file size limit) ends the
// stream: the file is closed at its last whole frame, so it opens without a
// complaint and holds the frames the message names; zolcap answers 1.
TEST_F(ZolcapTest, FullDiskKeepsAFileEndingAtItsLastWholeFrame) {
  for (const std::string name : {"full.mkv", "full.avi", "full.y4m"}) {
    SCOPED_TRACE(name);
    const std::string path = File(name);
    ASSERT_EQ(Wait(Start({"stream", "--frames", "100", "-o", path}, "", 3000000)), 1) << Errors();
    const std::string last = LastLine(Errors());
    EXPECT_NE(last.find("the disk is full or the file size limit is reached; the stream was ended after "),
              std::string::npos)
        << last;
    EXPECT_NE(last.find("the partial file kept, complete up to its last whole frame"), std::string::npos);
    const int frames = ReportedFrames(Errors(), "ended after ");
    EXPECT_GT(frames, 2);
    const auto probe = Probe(path);
    ASSERT_EQ(probe.count("error"), 0u) << probe.at("error");
    EXPECT_EQ(probe.count("warnings"), 0u) << probe.at("warnings");
    // A YUV4MPEG2 stream repeats a frame for a gap, so it may hold more.
    if (name.ends_with(".y4m")) EXPECT_GE(std::stoi(probe.at("nb_read_frames")), frames);
    else EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(frames));
  }
}

// The names of standards and inputs, listed with zolcap's own numbers.
TEST_F(ZolcapTest, ListsNamesWithItsOwnNumbers) {
  ASSERT_EQ(Run({"--list-standards", "--list-inputs"}), 0);
  const std::string out = ReadFile(File("stdout.txt"));
  EXPECT_NE(out.find("\n  pal (pal-bgi"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  tuner-cable (cable catv)                     4 "), std::string::npos) << out;
  const std::string path = File("named.bmp");
  ASSERT_EQ(Run({"grab", "--standard", "PAL-M", "--source", "svideo", "-o", path}), 0) << Errors();
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(640, 240));
}

}  // namespace
