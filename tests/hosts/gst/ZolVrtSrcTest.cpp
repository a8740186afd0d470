// zolvrtsrc in real GStreamer pipelines over the real library and the
// simulated board: caps for every format and size, the picture's colours
// and row order, timestamps on the frame clock, drops as gaps, EOS, state
// changes, and the errors a user meets. The plug-in is loaded from its
// file, as GStreamer loads it from a plug-in directory.

#include <gtest/gtest.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/common/ColourTables.h"
#include "hosts/common/TvNames.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempWindowsDirectory.h"
#include "tests/support/Y4mFile.h"

namespace {

struct Yuv {
  int Y, U, V;
};
// The source picture: one flat colour over the top half, another below.
constexpr Yuv TOP{180, 100, 160};
constexpr Yuv BOTTOM{50, 200, 90};

// The library's 24-bit arithmetic for a flat colour: blue, green, red.
std::array<int, 3> Bgr(Yuv c) {
  const int u = c.U - 128, v = c.V - 128;
  const auto clamp = [](int x) { return std::clamp(x, 0, 255); };
  return {clamp(c.Y + ((57 * u) >> 5)), clamp(c.Y + ((-11 * u - 23 * v) >> 5)),
          clamp(c.Y + ((45 * v) >> 5))};
}

// The RGB565 word the element's table gives a flat colour.
int Rgb565(Yuv c) {
  static std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(65536);
    zolhost::BuildRgb565Table(t.data());
    return t;
  }();
  const int index = (c.Y >> 3) << 10 | ((c.U ^ 0x80) >> 3) << 5 | ((c.V ^ 0x80) >> 3);
  return table[2 * index] | table[2 * index + 1] << 8;
}

struct Frame {
  GstClockTime Pts = GST_CLOCK_TIME_NONE;
  GstClockTime Duration = GST_CLOCK_TIME_NONE;
  guint64 Offset = 0;
};

struct Outcome {
  std::vector<Frame> Frames;
  std::string Caps;           // the negotiated caps
  GstVideoInfo Info{};
  std::vector<std::uint8_t> FirstPicture;  // the first frame, planes as mapped
  std::array<int, 3> Strides{};
  std::array<std::size_t, 3> Offsets{};
  bool Eos = false;
  std::string Error;          // the first error message's text
  GQuark ErrorDomain = 0;
  int ErrorCode = 0;
  int QosMessages = 0;
  guint64 Dropped = 0;
  GstClockTime EndRunningTime = 0;
};

class ZolVrtSrcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(GSTZOLVRT_PATH, &error);
    ASSERT_NE(plugin, nullptr) << (error != nullptr ? error->message : "");
    gst_object_unref(plugin);
  }

  // The board's own test pattern unless a test asks for the two-colour
  // picture.
  void SetUp() override {
    ASSERT_FALSE(windir_.Path().empty());
    std::ofstream(windir_.File("ruk.ini")) << "";
    std::ofstream(windir_.File("zolsim.ini")) << "";
  }
  void Settings(const std::string& text) { std::ofstream(windir_.File("zolsim.ini")) << text; }

  // The board digitises the two-colour picture (25 frames a second);
  // `extra` adds lines to zolsim.ini.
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
    std::ofstream(windir_.File("zolsim.ini")) << "[Source]\nKind=y4m\nFile=" << source << "\n" << extra;
  }

  std::string File(const std::string& name) const { return windir_.File(name); }

  // Builds "zolvrtsrc SOURCE ! CAPS ! appsink", plays it until EOS, an
  // error, or `seconds`, and reports what came out.
  static Outcome Play(const std::string& source, const std::string& caps, double seconds = 30) {
    GstElement* pipeline = Parse(source, caps);
    Outcome outcome;
    if (pipeline == nullptr) return outcome;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    Collect(pipeline, outcome, seconds, SIZE_MAX);
    Finish(pipeline, outcome);
    return outcome;
  }

  // Unless the test sets "timeout", the element waits 20 s for its first
  // frame: an instrumented build on a busy machine takes seconds to bring
  // a file source up, and only the no-signal test needs the real 3 s.
  static GstElement* Parse(const std::string& source, const std::string& caps) {
    const std::string timeout = source.find("timeout=") == std::string::npos ? " timeout=20000" : "";
    const std::string description = "zolvrtsrc name=src " + source + timeout + " ! " +
                                    (caps.empty() ? std::string("identity") : caps) +
                                    " ! appsink name=sink sync=false max-buffers=200";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    EXPECT_EQ(error, nullptr) << description << ": " << (error ? error->message : "");
    if (error != nullptr) g_error_free(error);
    return pipeline;
  }

  // Pulls frames and reads the bus until EOS, an error, `seconds`, or
  // `frames` more frames.
  static void Collect(GstElement* pipeline, Outcome& outcome, double seconds, std::size_t frames) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const std::size_t target = frames == SIZE_MAX ? SIZE_MAX : outcome.Frames.size() + frames;
    while (!outcome.Eos && outcome.Error.empty() && outcome.Frames.size() < target &&
           std::chrono::steady_clock::now() < deadline) {
      if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 50 * GST_MSECOND)) {
        Take(sample, outcome);
        gst_sample_unref(sample);
      }
      while (GstMessage* message = gst_bus_pop(bus)) {
        Read(message, outcome);
        gst_message_unref(message);
      }
    }
    gst_object_unref(bus);
    gst_object_unref(sink);
  }

  static void Take(GstSample* sample, Outcome& outcome) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    outcome.Frames.push_back({GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer), GST_BUFFER_OFFSET(buffer)});
    if (outcome.Frames.size() > 1) return;
    GstCaps* caps = gst_sample_get_caps(sample);
    gchar* text = gst_caps_to_string(caps);
    outcome.Caps = text;
    g_free(text);
    gst_video_info_from_caps(&outcome.Info, caps);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &outcome.Info, buffer, GST_MAP_READ)) return;
    const auto* base = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    outcome.FirstPicture.assign(base, base + gst_buffer_get_size(buffer));
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
      outcome.Strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
      outcome.Offsets[p] =
          static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p)) - base;
    }
    gst_video_frame_unmap(&frame);
  }

  static void Read(GstMessage* message, Outcome& outcome) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        outcome.Eos = true;
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        if (outcome.Error.empty()) {
          outcome.Error = error->message;
          outcome.ErrorDomain = error->domain;
          outcome.ErrorCode = error->code;
        }
        g_error_free(error);
        break;
      }
      case GST_MESSAGE_QOS:
        ++outcome.QosMessages;
        break;
      default:
        break;
    }
  }

  static void Finish(GstElement* pipeline, Outcome& outcome) {
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_get(src, "dropped", &outcome.Dropped, nullptr);
    gst_object_unref(src);
    if (GstClock* clock = gst_element_get_clock(pipeline)) {
      outcome.EndRunningTime = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline);
      gst_object_unref(clock);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }

 private:
  zoltest::TempWindowsDirectory windir_;
};

// A pipeline stopped and released however the test leaves (a failed ASSERT
// too), so no stream outlives the test into the process's exit.
struct PipelineStopper {
  void operator()(GstElement* pipeline) const {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};
using PipelineHold = std::unique_ptr<GstElement, PipelineStopper>;

GType PropertyType(GstElement* element, const char* name) {
  return G_PARAM_SPEC_VALUE_TYPE(g_object_class_find_property(G_OBJECT_GET_CLASS(element), name));
}

GstClockTime FrameDuration(bool sixty) {
  return sixty ? gst_util_uint64_scale(GST_SECOND, 1001, 30000) : GST_SECOND / 25;
}

// The source pad's caps for each standard before anything runs: five
// formats, the standard's rate, and at most one field's lines.
TEST_F(ZolVrtSrcTest, CapsFollowTheStandard) {
  for (const zolhost::StandardName& standard : zolhost::Standards()) {
    if (standard.Index < 0) continue;
    SCOPED_TRACE(standard.Name);
    GstElement* src = gst_element_factory_make("zolvrtsrc", nullptr);
    ASSERT_NE(src, nullptr);
    gst_util_set_object_arg(G_OBJECT(src), "standard", standard.Name);
    GstPad* pad = gst_element_get_static_pad(src, "src");
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    ASSERT_EQ(gst_caps_get_size(caps), 5u);
    std::vector<std::string> formats;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
      const GstStructure* s = gst_caps_get_structure(caps, i);
      formats.emplace_back(gst_structure_get_string(s, "format"));
      int n = 0, d = 0;
      ASSERT_TRUE(gst_structure_get_fraction(s, "framerate", &n, &d));
      EXPECT_EQ(n, standard.RateNumerator);
      EXPECT_EQ(d, standard.RateDenominator);
      const GValue* height = gst_structure_get_value(s, "height");
      EXPECT_EQ(gst_value_get_int_range_max(height), standard.LinesPerField);
    }
    EXPECT_EQ(formats, (std::vector<std::string>{"UYVY", "BGR", "GRAY8", "RGB16", "YVU9"}));
    gst_caps_unref(caps);
    gst_object_unref(pad);
    gst_object_unref(src);
  }
}

// Every format at two sizes of a 50-field and a 60-field standard: the caps
// negotiated (size, rate, a pixel aspect ratio that makes the picture 4:3)
// and the picture itself: the top colour in the top rows and the bottom
// colour in the bottom rows, each as the format represents it.
TEST_F(ZolVrtSrcTest, EveryFormatAndSizeNegotiatesAndShowsThePictureUpright) {
  struct Size {
    const char* Standard;
    int Width, Height, ParN, ParD;
  };
  UseHalvesSource("");
  const Size sizes[] = {{"pal", 768, 288, 1, 2},
                        {"pal", 352, 144, 6, 11},
                        {"ntsc", 640, 240, 1, 2},
                        {"ntsc", 320, 240, 1, 1}};
  const char* formats[] = {"UYVY", "BGR", "GRAY8", "RGB16", "YVU9"};
  for (const Size& size : sizes) {
    for (const char* format : formats) {
      SCOPED_TRACE(std::string(size.Standard) + " " + format + " " + std::to_string(size.Width) + "x" +
                   std::to_string(size.Height));
      const std::string caps = "video/x-raw,format=" + std::string(format) +
                               ",width=" + std::to_string(size.Width) +
                               ",height=" + std::to_string(size.Height);
      const Outcome o = Play(std::string("num-buffers=1 standard=") + size.Standard, caps);
      ASSERT_TRUE(o.Error.empty()) << o.Error;
      ASSERT_EQ(o.Frames.size(), 1u);
      EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&o.Info), size.Width);
      EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&o.Info), size.Height);
      EXPECT_EQ(GST_VIDEO_INFO_PAR_N(&o.Info), size.ParN) << o.Caps;
      EXPECT_EQ(GST_VIDEO_INFO_PAR_D(&o.Info), size.ParD) << o.Caps;
      const bool sixty = std::string(size.Standard) == "ntsc";
      EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&o.Info), sixty ? 30000 : 25);
      EXPECT_EQ(GST_VIDEO_INFO_FPS_D(&o.Info), sixty ? 1001 : 1);

      const std::uint8_t* picture = o.FirstPicture.data();
      const int top = size.Height / 10, bottom = size.Height - 1 - size.Height / 10, x = size.Width / 2;
      const auto at = [&](int plane, int row, int byte) {
        return int(picture[o.Offsets[plane] + std::size_t(row) * o.Strides[plane] + byte]);
      };
      for (auto [row, c] : {std::pair{top, TOP}, std::pair{bottom, BOTTOM}}) {
        const std::string f = format;
        if (f == "UYVY") {
          const int pair = (x / 2) * 4;
          EXPECT_EQ(at(0, row, pair), c.U);
          EXPECT_EQ(at(0, row, pair + 1), c.Y);
          EXPECT_EQ(at(0, row, pair + 2), c.V);
        } else if (f == "BGR") {
          const auto bgr = Bgr(c);
          for (int i = 0; i < 3; ++i) EXPECT_EQ(at(0, row, 3 * x + i), bgr[i]) << i;
        } else if (f == "GRAY8") {
          EXPECT_EQ(at(0, row, x), c.Y);
        } else if (f == "RGB16") {
          EXPECT_EQ(at(0, row, 2 * x) | at(0, row, 2 * x + 1) << 8, Rgb565(c));
        } else {
          EXPECT_EQ(at(0, row, x), c.Y);
          EXPECT_EQ(at(1, row / 4, x / 4), c.V);  // YVU9: V before U
          EXPECT_EQ(at(2, row / 4, x / 4), c.U);
        }
      }
    }
  }
}

// Without a size from downstream the element offers the full width and one
// field, as a driver would, with the aspect ratio that shows it 4:3.
TEST_F(ZolVrtSrcTest, DefaultSizeIsOneFieldAtFullWidth) {
  const Outcome o = Play("num-buffers=1 standard=secam", "");
  ASSERT_TRUE(o.Error.empty()) << o.Error;
  ASSERT_EQ(o.Frames.size(), 1u);
  EXPECT_EQ(o.Caps,
            "video/x-raw, format=(string)UYVY, pixel-aspect-ratio=(fraction)1/2, width=(int)768, "
            "height=(int)288, framerate=(fraction)25/1");
}

GstClockTime Periods(guint64 frames, bool sixty) {
  return sixty ? gst_util_uint64_scale(frames, GST_SECOND * 1001, 30000) : frames * GST_SECOND / 25;
}

// Whether two frames' timestamps are as many frame periods apart as their
// numbers (to the nanosecond each timestamp is rounded to).
bool PeriodsApart(const Frame& a, const Frame& b, bool sixty) {
  const auto expected = std::int64_t(Periods(b.Offset, sixty) - Periods(a.Offset, sixty));
  return std::llabs(std::int64_t(b.Pts - a.Pts) - expected) <= 1;
}

// A full-rate stream that the sink keeps up with: exactly num-buffers
// frames, then EOS; consecutive frame numbers with nothing dropped; every
// timestamp on the frame clock (a whole number of frame periods after the
// first) and on the pipeline clock (before the run's end); and the latency
// a live source must answer.
TEST_F(ZolVrtSrcTest, FullRateStreamHasFrameClockTimestampsAndEnds) {
  for (const bool sixty : {true, false}) {
    SCOPED_TRACE(sixty ? "ntsc" : "pal");
    GstElement* pipeline = Parse(std::string("num-buffers=60 standard=") + (sixty ? "ntsc" : "pal"), "");
    ASSERT_NE(pipeline, nullptr);
    PipelineHold hold(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    Outcome o;
    Collect(pipeline, o, 30, 1);
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstQuery* latency = gst_query_new_latency();
    ASSERT_TRUE(gst_element_query(src, latency));
    gst_object_unref(src);
    gboolean live = FALSE;
    GstClockTime min = 0, max = 0;
    gst_query_parse_latency(latency, &live, &min, &max);
    gst_query_unref(latency);
    EXPECT_TRUE(live);
    EXPECT_EQ(min, FrameDuration(sixty));
    EXPECT_EQ(max, 8 * FrameDuration(sixty));
    Collect(pipeline, o, 30, SIZE_MAX);
    Finish(hold.release(), o);
    ASSERT_TRUE(o.Error.empty()) << o.Error;
    EXPECT_TRUE(o.Eos);
    ASSERT_EQ(o.Frames.size(), 60u);
    // One frame per period, each timestamp the first one's plus whole frame
    // periods. (A capture thread held up for a whole frame on a loaded
    // machine has its next copy a frame later: a gap in time though
    // nothing was dropped; allow one such in the run.)
    guint64 late = 0;
    for (std::size_t i = 1; i < o.Frames.size(); ++i) {
      const Frame& f = o.Frames[i];
      ASSERT_GT(f.Offset, o.Frames[i - 1].Offset);
      late += f.Offset - o.Frames[i - 1].Offset - 1;
      EXPECT_TRUE(PeriodsApart(o.Frames[i - 1], f, sixty))
          << i << ": offsets " << o.Frames[i - 1].Offset << ", " << f.Offset << "; pts " << o.Frames[i - 1].Pts
          << ", " << f.Pts;
      EXPECT_EQ(f.Duration, FrameDuration(sixty));
    }
#ifndef ZOL_INSTRUMENTED
    EXPECT_EQ(o.Dropped, 0u);
    EXPECT_EQ(o.QosMessages, 0);
    EXPECT_LE(late, 1u);
#else
    // An instrumented build on a busy machine cannot keep the full rate;
    // what it drops must still show as gaps, counted and posted.
    EXPECT_GE(late, o.Dropped);
    EXPECT_EQ(guint64(o.QosMessages), o.Dropped);
#endif
    // The field clock counts its first field whole, though it may end
    // sooner after the stream's start: at most a field ahead of the
    // pipeline clock, so within a frame of the run's end.
    EXPECT_LE(o.Frames.back().Pts, o.EndRunningTime + FrameDuration(sixty));
  }
}

// A frame the driver learns of without its buffer is a drop: a gap of one
// frame period in the timestamps and frame numbers, counted in "dropped"
// and posted as a QoS message; the buffer itself comes back into the queue,
// so the stream goes on.
TEST_F(ZolVrtSrcTest, DroppedFrameIsAGapAndCounted) {
  Settings("[Faults]\nNotifyBufferLostEvery=5\n");
  const Outcome o = Play("num-buffers=30 buffers=4", "");
  ASSERT_TRUE(o.Error.empty()) << o.Error;
  ASSERT_EQ(o.Frames.size(), 30u);
  guint64 gaps = 0;
  for (std::size_t i = 1; i < o.Frames.size(); ++i) {
    const guint64 step = o.Frames[i].Offset - o.Frames[i - 1].Offset;
    ASSERT_GE(step, 1u);
    gaps += step - 1;
    EXPECT_TRUE(PeriodsApart(o.Frames[i - 1], o.Frames[i], false)) << i;
  }
  // Every counted drop is a gap; a loaded machine may add one late copy.
  EXPECT_GE(o.Dropped, 5u);
  EXPECT_GE(gaps, o.Dropped);
  EXPECT_LE(gaps, o.Dropped + 1);
  EXPECT_EQ(guint64(o.QosMessages), o.Dropped);
}

// PLAYING -> NULL -> PLAYING and PLAYING -> PAUSED -> PLAYING: frames come
// again each time, on a timeline that starts afresh.
TEST_F(ZolVrtSrcTest, PlaysAgainAfterNullAndAfterPause) {
  GstElement* pipeline = Parse("", "");
  ASSERT_NE(pipeline, nullptr);
  PipelineHold hold(pipeline);
  Outcome o;
  for (const GstState between : {GST_STATE_NULL, GST_STATE_PAUSED, GST_STATE_NULL}) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const std::size_t before = o.Frames.size();
    Collect(pipeline, o, 30, 5);
    ASSERT_TRUE(o.Error.empty()) << o.Error;
    ASSERT_EQ(o.Frames.size(), before + 5);
    ASSERT_NE(gst_element_set_state(pipeline, between), GST_STATE_CHANGE_FAILURE);
    gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    // Frames still in the sink belong to the run that ended.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    while (GstSample* stale = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) gst_sample_unref(stale);
    gst_object_unref(sink);
  }
  Finish(hold.release(), o);
  EXPECT_EQ(o.Frames.size(), 15u);
  EXPECT_TRUE(o.Error.empty()) << o.Error;
}

// The picture attributes through GstColorBalance, as a video application
// with sliders uses them: brightness +32 raises Y by 32 on the board.
TEST_F(ZolVrtSrcTest, ColourBalanceReachesTheDecoder) {
  GstElement* src = gst_element_factory_make("zolvrtsrc", nullptr);
  ASSERT_TRUE(GST_IS_COLOR_BALANCE(src));
  GstColorBalance* balance = GST_COLOR_BALANCE(src);
  std::vector<std::string> labels;
  GstColorBalanceChannel* brightness = nullptr;
  for (const GList* l = gst_color_balance_list_channels(balance); l != nullptr; l = l->next) {
    auto* channel = GST_COLOR_BALANCE_CHANNEL(l->data);
    labels.emplace_back(channel->label);
    if (labels.back() == "BRIGHTNESS") brightness = channel;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"BRIGHTNESS", "CONTRAST", "SATURATION", "HUE"}));
  ASSERT_NE(brightness, nullptr);
  EXPECT_EQ(gst_color_balance_get_value(balance, brightness), 128);
  gst_color_balance_set_value(balance, brightness, 160);
  int property = 0;
  g_object_get(src, "brightness", &property, nullptr);
  EXPECT_EQ(property, 160);
  gst_object_unref(src);

  UseHalvesSource("");
  const Outcome o = Play("num-buffers=1 brightness=160", "video/x-raw,format=GRAY8");
  ASSERT_TRUE(o.Error.empty()) << o.Error;
  ASSERT_EQ(o.Frames.size(), 1u);
  EXPECT_EQ(o.FirstPicture[std::size_t(20) * o.Strides[0] + 100], TOP.Y + 32);
}

// The standard and input properties are enums whose nicknames are the
// shared names (so "standard=pal-m input=svideo" works in gst-launch).
TEST_F(ZolVrtSrcTest, PropertiesUseTheSharedNames) {
  GstElement* src = gst_element_factory_make("zolvrtsrc", nullptr);
  GEnumClass* standards = G_ENUM_CLASS(g_type_class_ref(PropertyType(src, "standard")));
  for (const zolhost::StandardName& s : zolhost::Standards()) {
    if (s.Index < 0) continue;
    const GEnumValue* value = g_enum_get_value_by_nick(standards, s.Name);
    ASSERT_NE(value, nullptr) << s.Name;
    EXPECT_EQ(value->value, s.Index);
  }
  g_type_class_unref(standards);
  GEnumClass* inputs = G_ENUM_CLASS(g_type_class_ref(PropertyType(src, "input")));
  for (const zolhost::InputName& i : zolhost::Inputs())
    EXPECT_NE(g_enum_get_value_by_nick(inputs, i.Name), nullptr) << i.Name;
  g_type_class_unref(inputs);
  gst_util_set_object_arg(G_OBJECT(src), "input", "svideo");
  int input = -1;
  g_object_get(src, "input", &input, nullptr);
  EXPECT_EQ(zolhost::Inputs()[std::size_t(input)].Name, std::string("svideo"));
  guint timeout = 0;
  g_object_get(src, "timeout", &timeout, nullptr);
  EXPECT_EQ(timeout, 3000u);  // the no-signal wait a user gets
  gst_object_unref(src);
}

// A board with nothing plugged in whose decoder does not free-run sends no
// field: after the element's real three seconds (its default, set here as
// the fixture sets longer ones) the pipeline gets an error that says so.
TEST_F(ZolVrtSrcTest, NoSignalIsAnErrorMessage) {
  Settings("[Inputs]\nPin1=None\nPin2=None\nPin3=None\nFreeRun=0\n");
  const Outcome o = Play("timeout=3000", "", 20);
  EXPECT_TRUE(o.Frames.empty());
  EXPECT_EQ(o.ErrorDomain, GST_RESOURCE_ERROR);
  EXPECT_EQ(o.ErrorCode, GST_RESOURCE_ERROR_READ);
  EXPECT_EQ(o.Error, "No signal on input \"composite\": no frame for 3000 ms.");
}

// A library that cannot be loaded fails the start with a message naming it.
TEST_F(ZolVrtSrcTest, MissingLibraryIsAnErrorMessage) {
  const std::string missing = File("missing/libZolVrtHW.so");
  GstElement* pipeline = Parse("library=" + missing, "");
  ASSERT_NE(pipeline, nullptr);
  EXPECT_EQ(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  Outcome o;
  GstBus* bus = gst_element_get_bus(pipeline);
  while (GstMessage* message = gst_bus_pop(bus)) {
    Read(message, o);
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  EXPECT_EQ(o.ErrorCode, GST_RESOURCE_ERROR_NOT_FOUND);
  EXPECT_EQ(o.Error.rfind("The capture library could not be loaded: cannot load " + missing, 0), 0u)
      << o.Error;
}

#ifdef ZOL_RUN_GST_TOOLS
// The command-line tools with the plug-in directory: gst-inspect-1.0 shows
// the element without a warning, and gst-launch-1.0 writes 50 PNG frames.
TEST_F(ZolVrtSrcTest, GstToolsFindAndRunTheElement) {
  UseHalvesSource("");
  const std::string environment = "GST_PLUGIN_PATH=" + zoltest::ShellQuoted(GSTZOLVRT_DIR) +
                                  " GST_REGISTRY=" + zoltest::ShellQuoted(File("registry.bin")) +
                                  " ZOL_WINDIR=" + zoltest::ShellQuoted(File(""));
  const auto inspect =
      zoltest::RunProgram("env " + environment, "gst-inspect-1.0", {"zolvrtsrc"}, File("inspect.err"));
  EXPECT_EQ(inspect.status, 0) << inspect.err;
  EXPECT_EQ(inspect.err, "");
  for (const char* text : {"Factory Details:", "video/x-raw", "standard", "pal-m", "svideo",
                           "dropped", "GstColorBalance"})
    EXPECT_NE(inspect.out.find(text), std::string::npos) << text;

  std::filesystem::create_directory(File("png"));
  const auto launch = zoltest::RunProgram(
      "env " + environment, "gst-launch-1.0",
      {"-q", "zolvrtsrc", "num-buffers=50", "!", "videoconvert", "!", "pngenc", "!", "multifilesink",
       "location=" + File("png/frame%03d.png")},
      File("launch.err"));
  EXPECT_EQ(launch.status, 0) << launch.err;
  int pngs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(File("png"))) {
    (void)entry;
    ++pngs;
  }
  EXPECT_EQ(pngs, 50);
  const QImage first(QString::fromStdString(File("png/frame000.png")));
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(768, 288));
  // videoconvert's own arithmetic: the halves differ as the source's do.
  EXPECT_GT(qRed(first.pixel(100, 20)), qRed(first.pixel(100, 270)) + 50);
}
#endif

}  // namespace
