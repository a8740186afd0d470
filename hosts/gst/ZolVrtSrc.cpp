/*
 * Implements zolvrtsrc, a live push source built on CaptureStream. start opens the library, sets
 * the standard and applies the picture properties; set_caps sets the format; fill starts the
 * stream, waits for frames, copies and requeues them, and stamps each buffer. Caps come from
 * LAYOUTS and the chosen standard, and fixate picks the full width, one field and a pixel aspect
 * ratio from AspectFor. Property fields are read and written under the object lock. unlock and
 * unlock_stop toggle flushing so a waiting fill returns, and a change from PLAYING to PAUSED marks
 * the stream for a restart by fill.
 */
#include "hosts/gst/ZolVrtSrc.h"

#include <dlfcn.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "hosts/common/TvNames.h"
#include "hosts/gst/CaptureStream.h"
#include "hosts/gst/FrameCopy.h"

GST_DEBUG_CATEGORY_STATIC(zol_vrt_src_debug);
#define GST_CAT_DEFAULT zol_vrt_src_debug

namespace {

// A board index for StandardByIndex; StandardOf also falls back to it.
constexpr int DEFAULT_STANDARD = 4;  // PAL B/G/I
constexpr int DEFAULT_INPUT = 0;     // composite
// Within the buffers property's range of 2 to 64.
constexpr guint DEFAULT_BUFFERS = 8;
// How long a stream may go without any frame before the element says there
// is no signal: long enough for a busy machine, short enough for a user.
constexpr guint DEFAULT_TIMEOUT_MS = 3000;
// The widest picture offered in caps and accepted in set_caps.
constexpr int MAX_WIDTH = 800;
// The middle of the 0 to 255 range of every picture attribute.
constexpr int NEUTRAL = 128;

// WidthStep and HeightStep give the size granularity used both in caps ranges and in set_caps
// checks; YVU9's step of 4 matches its quarter-size chroma planes.
struct LayoutInfo {
  zolgst::PixelLayout Layout;
  GstVideoFormat Format;
  std::uint32_t Code;  // SetInputFormat's format code
  int WidthStep, HeightStep;
};

// In the order caps offer them: the decoder's own layout first.
const LayoutInfo LAYOUTS[] = {
    {zolgst::PixelLayout::Uyvy, GST_VIDEO_FORMAT_UYVY, ZOLVRTHW_FORMAT_UYVY, 2, 1},
    {zolgst::PixelLayout::Bgr, GST_VIDEO_FORMAT_BGR, ZOLVRTHW_FORMAT_BGR24, 2, 1},
    {zolgst::PixelLayout::Gray8, GST_VIDEO_FORMAT_GRAY8, ZOLVRTHW_FORMAT_8_TRANSLATED, 1, 1},
    {zolgst::PixelLayout::Rgb16, GST_VIDEO_FORMAT_RGB16, ZOLVRTHW_FORMAT_16_TRANSLATED, 2, 1},
    {zolgst::PixelLayout::Yvu9, GST_VIDEO_FORMAT_YVU9, ZOLVRTHW_FORMAT_YVU9, 4, 4},
};

// Formats not in LAYOUTS give null, which set_caps refuses.
const LayoutInfo* LayoutFor(GstVideoFormat format) {
  for (const LayoutInfo& info : LAYOUTS)
    if (info.Format == format) return &info;
  return nullptr;
}

// The colour balance channels and the properties behind them, in the
// order of zolgst::Attribute.
const char* ATTRIBUTE_LABELS[zolgst::ATTRIBUTE_COUNT] = {"BRIGHTNESS", "CONTRAST", "SATURATION",
                                                         "HUE"};
// These must equal the property names installed in class_init, because zol_vrt_src_set_value sets
// attributes through g_object_set by name.
const char* ATTRIBUTE_PROPERTIES[zolgst::ATTRIBUTE_COUNT] = {"brightness", "contrast", "saturation",
                                                             "hue"};

// PROP_BRIGHTNESS to PROP_HUE must stay contiguous and in Attribute order; the property code
// computes indexes as id - PROP_BRIGHTNESS and PROP_BRIGHTNESS + a.
enum {
  PROP_0,
  PROP_STANDARD,
  PROP_INPUT,
  PROP_CHANNEL,
  PROP_BRIGHTNESS,
  PROP_CONTRAST,
  PROP_SATURATION,
  PROP_HUE,
  PROP_BUFFERS,
  PROP_LIBRARY,
  PROP_TIMEOUT,
  PROP_DROPPED,
};

// libZolVrtHW.so in the lib/ directory above the plug-in's own directory
// (build/lib/gstreamer-1.0/ -> build/lib/).
std::string LibraryBesidePlugin() {
  // dladdr on a function of this plug-in finds the shared object it was loaded from; on failure
  // the bare name is left to the loader's search path.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&zol_vrt_src_register), &info) == 0 || info.dli_fname == nullptr)
    return "libZolVrtHW.so";
  const std::filesystem::path plugin = std::filesystem::absolute(info.dli_fname);
  // The first parent_path drops the file name, the second drops its directory.
  return (plugin.parent_path().parent_path() / "libZolVrtHW.so").string();
}

}  // namespace

// Everything C++ lives in the private part, made and destroyed with the
// object.
struct ZolVrtSrcPrivate {
  // Destroyed with the private part, so CaptureStream's destructor closes it if stop did not.
  zolgst::CaptureStream Stream;
  // Properties; guarded by the object lock.
  int Standard = DEFAULT_STANDARD;
  int Input = DEFAULT_INPUT;
  int Channel = 0;
  // Indexed by zolgst::Attribute.
  int Attributes[zolgst::ATTRIBUTE_COUNT] = {NEUTRAL, NEUTRAL, NEUTRAL, NEUTRAL};
  guint Buffers = DEFAULT_BUFFERS;
  std::string Library;
  guint TimeoutMs = DEFAULT_TIMEOUT_MS;
  // Atomic because fill increments it on the streaming thread while get_property reads it from any
  // thread.
  std::atomic<guint64> Dropped{0};
  // Written on the state-change thread and consumed with exchange in fill.
  std::atomic<bool> RestartPending{false};  // set on PLAYING -> PAUSED
  // The streaming thread's own.
  GstVideoInfo Info{};
  // Null until set_caps succeeds; fill answers NOT_NEGOTIATED while it is null.
  const LayoutInfo* Layout = nullptr;
  // Fixed at start, so fixate, set_caps, timestamps and latency follow the standard the board
  // really runs, whatever the property says later.
  int StreamStandard = DEFAULT_STANDARD;  // the standard the library was set to at start
  GstClockTime StartRunningTime = 0;
  gint64 LastIndex = -1;   // the last frame's number and field count
  gint64 LastFields = 0;
  // Frames pushed; sent as the processed count in QoS messages.
  guint64 Delivered = 0;
  // Owned here, built in init and freed in finalize.
  GList* Channels = nullptr;  // GstColorBalanceChannel, one per attribute
};

// Private is allocated in init and deleted in finalize.
struct _ZolVrtSrc {
  GstPushSrc Parent;
  ZolVrtSrcPrivate* Private;
};

// Declared ahead because the type definition below names it.
static void zol_vrt_src_color_balance_init(GstColorBalanceInterface* iface);

G_DEFINE_TYPE_WITH_CODE(ZolVrtSrc, zol_vrt_src, GST_TYPE_PUSH_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_COLOR_BALANCE, zol_vrt_src_color_balance_init))

GType zol_vrt_src_standard_get_type(void) {
  // g_once_init_enter lets only one thread build and register the enum, and every caller gets the
  // same GType.
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    // Static because g_enum_register_static keeps the pointer to the array for the life of the
    // process.
    static std::vector<GEnumValue> values;
    for (const zolhost::StandardName& s : zolhost::Standards())
      if (s.Index >= 0) values.push_back({s.Index, s.Label, s.Name});
    // An all-null entry ends the array, as GEnumValue arrays require.
    values.push_back({0, nullptr, nullptr});
    g_once_init_leave(&type, g_enum_register_static("ZolVrtSrcStandard", values.data()));
  }
  return type;
}

GType zol_vrt_src_input_get_type(void) {
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    static std::vector<GEnumValue> values;
    int value = 0;
    // Enum values are positions in Inputs(), the same index CaptureStream::SetInput checks
    // against.
    for (const zolhost::InputName& i : zolhost::Inputs()) values.push_back({value++, i.Description, i.Name});
    values.push_back({0, nullptr, nullptr});
    g_once_init_leave(&type, g_enum_register_static("ZolVrtSrcInput", values.data()));
  }
  return type;
}

namespace {

// Unknown indexes fall back to the default standard.
const zolhost::StandardName& StandardOf(int index) {
  const zolhost::StandardName* s = zolhost::StandardByIndex(index);
  return s != nullptr ? *s : *zolhost::StandardByIndex(DEFAULT_STANDARD);
}

GstClockTime FrameDuration(const zolhost::StandardName& s) {
  // Seconds per frame as denominator / numerator: 25/1 gives 40 ms, and 30000/1001 gives 33366666
  // ns after rounding down.
  return gst_util_uint64_scale_int(GST_SECOND, s.RateDenominator, s.RateNumerator);
}

// `fields` field periods (two to a frame) as a time.
GstClockTime FieldsToTime(const zolhost::StandardName& s, guint64 fields) {
  // Example: at 25/1, 3 fields give 3 * 1e9 / 50 = 60 ms.
  return gst_util_uint64_scale(fields, GST_SECOND * guint64(s.RateDenominator), 2 * guint64(s.RateNumerator));
}

void SetRange(GstStructure* structure, const char* field, int low, int high, int step) {
  GValue range = G_VALUE_INIT;
  g_value_init(&range, GST_TYPE_INT_RANGE);
  gst_value_set_int_range_step(&range, low, high, step);
  // gst_structure_take_value takes ownership of the GValue, so it is not unset here.
  gst_structure_take_value(structure, field, &range);
}

// Every size the standard captures (one field at most), its frame rate,
// and any pixel aspect ratio (fixed later from the size); `standard` null:
// every standard.
GstCaps* CapsFor(const zolhost::StandardName* standard) {
  // One structure per layout, in LAYOUTS order, so caps prefer the earlier layouts.
  GstCaps* caps = gst_caps_new_empty();
  for (const LayoutInfo& layout : LAYOUTS) {
    GstStructure* s = gst_structure_new("video/x-raw", "format", G_TYPE_STRING,
                                        gst_video_format_to_string(layout.Format), "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION_RANGE, 1, 100, 100, 1, nullptr);
    // With no standard, the height bound uses 288 lines.
    const int lines = standard != nullptr ? standard->LinesPerField : 288;
    SetRange(s, "width", 4, MAX_WIDTH, layout.WidthStep);
    // The top is rounded down to the step, for example 243 lines with step 4 give 240. The bottom
    // is 4 for a step of 4, because 2 would not be a multiple.
    SetRange(s, "height", layout.HeightStep == 4 ? 4 : 2, lines - lines % layout.HeightStep,
             layout.HeightStep);
    if (standard != nullptr) {
      gst_structure_set(s, "framerate", GST_TYPE_FRACTION, standard->RateNumerator,
                        standard->RateDenominator, nullptr);
    } else {
      // With no standard, the template lists both rates the standards use.
      GValue rates = G_VALUE_INIT, rate = G_VALUE_INIT;
      g_value_init(&rates, GST_TYPE_LIST);
      g_value_init(&rate, GST_TYPE_FRACTION);
      gst_value_set_fraction(&rate, 25, 1);
      gst_value_list_append_value(&rates, &rate);
      gst_value_set_fraction(&rate, 30000, 1001);
      gst_value_list_append_value(&rates, &rate);
      g_value_unset(&rate);
      gst_structure_take_value(s, "framerate", &rates);
    }
    gst_caps_append_structure(caps, s);
  }
  return caps;
}

// The pixel aspect ratio that shows a width x height picture as the 4:3
// picture it is: 4 x height : 3 x width (a field of 768 x 288 gives 1:2).
void AspectFor(int width, int height, int& numerator, int& denominator) {
  // Example: 640x240 gives 960:1920, and gcd 960 reduces it to 1:2; 320x240 gives 1:1.
  const int n = 4 * height, d = 3 * width, g = std::gcd(n, d);
  numerator = n / g;
  denominator = d / g;
}

// Reaches the private part from any pointer to this element, including the colour balance
// interface.
ZolVrtSrcPrivate& Priv(gpointer object) { return *ZOL_VRT_SRC(object)->Private; }

// Applies what the properties say to an open library.
void ApplyPicture(ZolVrtSrc* self) {
  // Values are copied under the object lock and the library is called after it is released, so the
  // object lock is never held across a library call.
  ZolVrtSrcPrivate& p = *self->Private;
  GST_OBJECT_LOCK(self);
  const int input = p.Input, channel = p.Channel;
  int attributes[zolgst::ATTRIBUTE_COUNT];
  std::copy(std::begin(p.Attributes), std::end(p.Attributes), attributes);
  GST_OBJECT_UNLOCK(self);
  p.Stream.SetInput(input, channel);
  // All four, neutral ones too: the library keeps what an earlier driver
  // in this process set.
  for (int a = 0; a < zolgst::ATTRIBUTE_COUNT; ++a)
    p.Stream.SetAttribute(zolgst::Attribute(a), attributes[a]);
}

}  // namespace

// Standard, buffers, library and timeout are only stored here; start, set_caps and fill read them
// later.
static void zol_vrt_src_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  ZolVrtSrc* self = ZOL_VRT_SRC(object);
  ZolVrtSrcPrivate& p = Priv(object);
  bool picture = false;
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_STANDARD:
      p.Standard = g_value_get_enum(value);
      break;
    case PROP_INPUT:
      p.Input = g_value_get_enum(value);
      picture = true;
      break;
    case PROP_CHANNEL:
      p.Channel = g_value_get_int(value);
      picture = true;
      break;
    case PROP_BRIGHTNESS:
    case PROP_CONTRAST:
    case PROP_SATURATION:
    case PROP_HUE:
      // Attribute index from the contiguous property ids.
      p.Attributes[id - PROP_BRIGHTNESS] = g_value_get_int(value);
      picture = true;
      break;
    case PROP_BUFFERS:
      p.Buffers = g_value_get_uint(value);
      break;
    case PROP_LIBRARY: {
      const gchar* path = g_value_get_string(value);
      // Null is stored as empty, which start treats as the path beside the plug-in.
      p.Library = path != nullptr ? path : "";
      break;
    }
    case PROP_TIMEOUT:
      p.TimeoutMs = g_value_get_uint(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
  // The lock is released first because ApplyPicture takes it again, and the object lock is not
  // recursive.
  GST_OBJECT_UNLOCK(self);
  // Input, channel and picture attributes take effect at once while the
  // library is open (the library freezes and resumes the picture itself).
  if (picture && p.Stream.IsOpen()) ApplyPicture(self);
}

static void zol_vrt_src_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  ZolVrtSrc* self = ZOL_VRT_SRC(object);
  ZolVrtSrcPrivate& p = Priv(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_STANDARD:
      g_value_set_enum(value, p.Standard);
      break;
    case PROP_INPUT:
      g_value_set_enum(value, p.Input);
      break;
    case PROP_CHANNEL:
      g_value_set_int(value, p.Channel);
      break;
    case PROP_BRIGHTNESS:
    case PROP_CONTRAST:
    case PROP_SATURATION:
    case PROP_HUE:
      g_value_set_int(value, p.Attributes[id - PROP_BRIGHTNESS]);
      break;
    case PROP_BUFFERS:
      g_value_set_uint(value, p.Buffers);
      break;
    case PROP_LIBRARY:
      // Empty is reported as null, matching the property's default.
      g_value_set_string(value, p.Library.empty() ? nullptr : p.Library.c_str());
      break;
    case PROP_TIMEOUT:
      g_value_set_uint(value, p.TimeoutMs);
      break;
    case PROP_DROPPED:
      g_value_set_uint64(value, p.Dropped.load());
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
  GST_OBJECT_UNLOCK(self);
}

// --- GstColorBalance -------------------------------------------------------

static const GList* zol_vrt_src_list_channels(GstColorBalance* balance) {
  // The list stays owned by the element.
  return Priv(balance).Channels;
}

// Channels are matched by label; -1 means the channel is not one of this element's.
static int AttributeOf(GstColorBalanceChannel* channel) {
  for (int a = 0; a < zolgst::ATTRIBUTE_COUNT; ++a)
    if (g_strcmp0(channel->label, ATTRIBUTE_LABELS[a]) == 0) return a;
  return -1;
}

static void zol_vrt_src_set_value(GstColorBalance* balance, GstColorBalanceChannel* channel, gint value) {
  const int attribute = AttributeOf(channel);
  if (attribute < 0) return;
  // Kept within the properties' 0 to 255 range so g_object_set accepts the value.
  value = CLAMP(value, 0, 255);
  // Going through the property stores the value under the lock and applies it at once when the
  // library is open.
  g_object_set(balance, ATTRIBUTE_PROPERTIES[attribute], value, nullptr);
  gst_color_balance_value_changed(balance, channel, value);
}

static gint zol_vrt_src_get_value(GstColorBalance* balance, GstColorBalanceChannel* channel) {
  const int attribute = AttributeOf(channel);
  if (attribute < 0) return 0;
  ZolVrtSrcPrivate& p = Priv(balance);
  GST_OBJECT_LOCK(balance);
  const int value = p.Attributes[attribute];
  GST_OBJECT_UNLOCK(balance);
  return value;
}

static GstColorBalanceType zol_vrt_src_get_balance_type(GstColorBalance*) {
  // The values go to the decoder itself, not to the pixels after capture.
  return GST_COLOR_BALANCE_HARDWARE;
}

static void zol_vrt_src_color_balance_init(GstColorBalanceInterface* iface) {
  iface->list_channels = zol_vrt_src_list_channels;
  iface->set_value = zol_vrt_src_set_value;
  iface->get_value = zol_vrt_src_get_value;
  iface->get_balance_type = zol_vrt_src_get_balance_type;
}

// --- GstBaseSrc -------------------------------------------------------------

static gboolean zol_vrt_src_start(GstBaseSrc* base) {
  ZolVrtSrc* self = ZOL_VRT_SRC(base);
  ZolVrtSrcPrivate& p = *self->Private;
  GST_OBJECT_LOCK(self);
  // An empty library property means the library beside the plug-in.
  const std::string library = p.Library.empty() ? LibraryBesidePlugin() : p.Library;
  const int standard = p.Standard;
  GST_OBJECT_UNLOCK(self);
  std::string error;
  bool missing = false;
  // A missing library gets NOT_FOUND with a hint about the property; one that would not start gets
  // OPEN_READ.
  if (!p.Stream.Open(library, error, missing)) {
    if (missing) {
      GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                        ("The capture library could not be loaded: %s.", error.c_str()),
                        ("Set the \"library\" property to the path of libZolVrtHW.so."));
    } else {
      GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s.", error.c_str()), (nullptr));
    }
    return FALSE;
  }
  if (!p.Stream.SetStandard(standard)) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                      ("The decoder refused the standard \"%s\".", StandardOf(standard).Name), (nullptr));
    // Closing on failure releases the process-wide slot, so a later start can try again.
    p.Stream.Close();
    return FALSE;
  }
  p.StreamStandard = standard;
  // Input, channel and every attribute are sent on each start.
  ApplyPicture(self);
  p.Dropped = 0;
  p.Delivered = 0;
  p.Layout = nullptr;
  // A pause request left from an earlier run would otherwise stop the fresh stream on the first
  // fill.
  p.RestartPending = false;
  return TRUE;
}

static gboolean zol_vrt_src_stop(GstBaseSrc* base) {
  ZolVrtSrcPrivate& p = Priv(base);
  // Close stops any stream, finishes the library and frees the buffers; a null Layout makes fill
  // wait for new caps.
  p.Stream.Close();
  p.Layout = nullptr;
  return TRUE;
}

static GstCaps* zol_vrt_src_get_caps(GstBaseSrc* base, GstCaps* filter) {
  ZolVrtSrcPrivate& p = Priv(base);
  GST_OBJECT_LOCK(base);
  // The property, not StreamStandard, so caps offered before start follow the standard chosen.
  const int standard = p.Standard;
  GST_OBJECT_UNLOCK(base);
  GstCaps* caps = CapsFor(&StandardOf(standard));
  if (filter != nullptr) {
    // INTERSECT_FIRST keeps the filter's order of preference.
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

static GstCaps* zol_vrt_src_fixate(GstBaseSrc* base, GstCaps* caps) {
  const zolhost::StandardName& standard = StandardOf(Priv(base).StreamStandard);
  // Truncation keeps only the first structure, the earliest layout downstream still allows.
  caps = gst_caps_truncate(gst_caps_make_writable(caps));
  GstStructure* s = gst_caps_get_structure(caps, 0);
  // By default the full picture width and one field, as a driver would.
  gst_structure_fixate_field_nearest_int(s, "width", standard.FullWidth());
  gst_structure_fixate_field_nearest_int(s, "height", standard.LinesPerField);
  gst_structure_fixate_field_nearest_fraction(s, "framerate", standard.RateNumerator,
                                              standard.RateDenominator);
  int width = 0, height = 0, n = 1, d = 1;
  // Width and height are fixed by now, so the aspect ratio can follow from them.
  if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height)) {
    AspectFor(width, height, n, d);
    if (gst_structure_has_field(s, "pixel-aspect-ratio"))
      gst_structure_fixate_field_nearest_fraction(s, "pixel-aspect-ratio", n, d);
    else
      gst_structure_set(s, "pixel-aspect-ratio", GST_TYPE_FRACTION, n, d, nullptr);
  }
  // The parent fixates any field still open.
  return GST_BASE_SRC_CLASS(zol_vrt_src_parent_class)->fixate(base, caps);
}

static gboolean zol_vrt_src_set_caps(GstBaseSrc* base, GstCaps* caps) {
  ZolVrtSrc* self = ZOL_VRT_SRC(base);
  ZolVrtSrcPrivate& p = *self->Private;
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps)) return FALSE;
  const LayoutInfo* layout = LayoutFor(GST_VIDEO_INFO_FORMAT(&info));
  const zolhost::StandardName& standard = StandardOf(p.StreamStandard);
  const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
  int n = 1, d = 1;
  AspectFor(width, height, n, d);
  // The same rules CapsFor offers, checked against the running standard. The aspect ratio is
  // compared by cross-multiplication: 1:2 against n = 1, d = 2 gives 1*2 == 2*1.
  if (layout == nullptr || width < 4 || width > MAX_WIDTH || height < 2 ||
      height > standard.LinesPerField || width % layout->WidthStep != 0 ||
      height % layout->HeightStep != 0 || GST_VIDEO_INFO_FPS_N(&info) != standard.RateNumerator ||
      GST_VIDEO_INFO_FPS_D(&info) != standard.RateDenominator ||
      GST_VIDEO_INFO_PAR_N(&info) * d != GST_VIDEO_INFO_PAR_D(&info) * n) {
    GST_WARNING_OBJECT(self, "the board cannot deliver %" GST_PTR_FORMAT, caps);
    return FALSE;
  }
  GST_OBJECT_LOCK(self);
  const int buffers = int(p.Buffers);
  GST_OBJECT_UNLOCK(self);
  std::string error;
  // SetFormat stops a running stream, so the next fill starts it again with the new buffers.
  if (!p.Stream.SetFormat(layout->Code, width, height, buffers, error)) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s.", error.c_str()), (nullptr));
    return FALSE;
  }
  // fill maps buffers with this info, and decide_allocation takes its size from it.
  p.Info = info;
  p.Layout = layout;
  return TRUE;
}

static gboolean zol_vrt_src_decide_allocation(GstBaseSrc* base, GstQuery* query) {
  ZolVrtSrcPrivate& p = Priv(base);
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstBufferPool* pool = nullptr;
  // A pool's buffers must hold at least one frame of the negotiated info.
  guint size = guint(GST_VIDEO_INFO_SIZE(&p.Info)), min = 0, max = 0;
  const bool update = gst_query_get_n_allocation_pools(query) > 0;
  if (update) {
    gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
    size = MAX(size, guint(GST_VIDEO_INFO_SIZE(&p.Info)));
  }
  // With no pool proposed by downstream, a video buffer pool is made.
  if (pool == nullptr) pool = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, size, min, max);
  // With video meta, downstream accepts padded strides, which CopyFrame honours.
  if (gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr))
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  gst_buffer_pool_set_config(pool, config);
  if (update)
    gst_query_set_nth_allocation_pool(query, 0, pool, size, min, max);
  else
    gst_query_add_allocation_pool(query, pool, size, min, max);
  // The query keeps its own reference to the pool.
  gst_object_unref(pool);
  return GST_BASE_SRC_CLASS(zol_vrt_src_parent_class)->decide_allocation(base, query);
}

static gboolean zol_vrt_src_unlock(GstBaseSrc* base) {
  // Wakes a fill blocked in Wait, which then returns FLUSHING.
  Priv(base).Stream.SetFlushing(true);
  return TRUE;
}

static gboolean zol_vrt_src_unlock_stop(GstBaseSrc* base) {
  // Later Waits block for frames again.
  Priv(base).Stream.SetFlushing(false);
  return TRUE;
}

static gboolean zol_vrt_src_query(GstBaseSrc* base, GstQuery* query) {
  if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
    return GST_BASE_SRC_CLASS(zol_vrt_src_parent_class)->query(base, query);
  ZolVrtSrcPrivate& p = Priv(base);
  GST_OBJECT_LOCK(base);
  // Once open, the running standard; before that, the one the property names.
  const int standard = p.Stream.IsOpen() ? p.StreamStandard : p.Standard;
  const guint buffers = p.Buffers;
  GST_OBJECT_UNLOCK(base);
  // A frame is there once its second field is in: one frame period; the
  // queue holds up to `buffers` frames before the board drops one.
  const GstClockTime frame = FrameDuration(StandardOf(standard));
  // Example: a 40 ms frame with 8 buffers gives 40 ms minimum and 320 ms maximum.
  gst_query_set_latency(query, TRUE, frame, frame * buffers);
  return TRUE;
}

namespace {

bool StartStream(ZolVrtSrc* self) {
  ZolVrtSrcPrivate& p = *self->Private;
  const zolhost::StandardName& standard = StandardOf(p.StreamStandard);
  // Capture times count from the stream's start on the field clock, which
  // runs in step with the pipeline clock; the start is the anchor, read
  // before the stream starts so that no timestamp lies in the future.
  p.StartRunningTime = 0;
  if (GstClock* clock = gst_element_get_clock(GST_ELEMENT(self)); clock != nullptr) {
    const GstClockTime now = gst_clock_get_time(clock), base = gst_element_get_base_time(GST_ELEMENT(self));
    // Running time is the clock time minus the base time, floored at 0; with no clock the anchor
    // stays 0.
    p.StartRunningTime = now > base ? now - base : 0;
    gst_object_unref(clock);
  }
  std::string error;
  // Two field periods are one frame, given as the stream's interval in microseconds.
  if (!p.Stream.Start(std::uint32_t(2 * standard.FieldPeriod), error)) {
    GST_ELEMENT_ERROR(self, RESOURCE, READ, ("%s.", error.c_str()), (nullptr));
    return false;
  }
  // With no earlier frame, the first frame's index comes from its own capture time.
  p.LastIndex = -1;
  return true;
}

void PostDrop(ZolVrtSrc* self) {
  ZolVrtSrcPrivate& p = *self->Private;
  const guint64 dropped = ++p.Dropped;
  const zolhost::StandardName& standard = StandardOf(p.StreamStandard);
  const GstClockTime duration = FrameDuration(standard);
  // The drop is placed one frame after the last delivered one: with anchor 0, 40 ms frames and
  // LastIndex 9, at 400 ms.
  const GstClockTime when = p.StartRunningTime + duration * guint64(p.LastIndex + 1);
  GST_DEBUG_OBJECT(self, "frame dropped (%" G_GUINT64_FORMAT " so far)", dropped);
  GstMessage* message = gst_message_new_qos(GST_OBJECT(self), TRUE, when, GST_CLOCK_TIME_NONE, when, duration);
  // Stats are counted in buffers: frames delivered against frames dropped.
  gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS, p.Delivered, dropped);
  gst_element_post_message(GST_ELEMENT(self), message);
}

}  // namespace

static GstFlowReturn zol_vrt_src_fill(GstPushSrc* push, GstBuffer* buffer) {
  ZolVrtSrc* self = ZOL_VRT_SRC(push);
  ZolVrtSrcPrivate& p = *self->Private;
  if (p.Layout == nullptr) return GST_FLOW_NOT_NEGOTIATED;
  // exchange consumes the request once; stopping here makes the next line start a fresh stream
  // with a new time anchor.
  if (p.RestartPending.exchange(false)) p.Stream.Stop();
  if (!p.Stream.Streaming() && !StartStream(self)) return GST_FLOW_ERROR;
  GST_OBJECT_LOCK(self);
  const guint timeout = p.TimeoutMs;
  const int input = p.Input;
  GST_OBJECT_UNLOCK(self);
  zolgst::CaptureStream::Event event;
  for (;;) {
    // Each Wait gets the full timeout, so drops keep the wait going and only a span with no event
    // at all is reported as no signal.
    event = p.Stream.Wait(std::chrono::milliseconds(timeout));
    if (event.What == zolgst::CaptureStream::Event::Flushing) return GST_FLOW_FLUSHING;
    if (event.What == zolgst::CaptureStream::Event::TimedOut) {
      GST_ELEMENT_ERROR(self, RESOURCE, READ,
                        ("No signal on input \"%s\": no frame for %u ms.",
                         zolhost::Inputs()[std::size_t(input)].Name, timeout),
                        ("The board delivers no fields on this input; check what is plugged in."));
      return GST_FLOW_ERROR;
    }
    if (event.What == zolgst::CaptureStream::Event::Frame) break;
    // A drop posts QoS and the loop waits for the next event.
    PostDrop(self);
  }
  // The frame's place on the frame clock, from its capture time (the field
  // clock at the copy, in whole milliseconds). Copies come every two fields;
  // on a loaded machine the field service may count a field late, so one
  // copy lands three fields after the last: steps are rounded so that only
  // a frame's worth more (a drop, or a copy held up a whole frame) is a gap.
  const zolhost::StandardName& standard = StandardOf(p.StreamStandard);
  // Example with a field period of 20000 µs: a capture at 40 ms gives 2 fields.
  const gint64 fields = std::llround(double(event.Milliseconds) * 1000.0 / standard.FieldPeriod);
  // For the first frame, the frame index is half the fields: 2 fields give index 0 + 1 = 1.
  gint64 index = fields / 2;
  // The step is (fields - LastFields) / 2 rounded down after adding a quarter, at least 1: a gap
  // of 2 or 3 fields gives 1, 4 or 5 gives 2, and 1 still gives 1.
  if (p.LastIndex >= 0) index = p.LastIndex + std::max<gint64>(1, (4 * (fields - p.LastFields) + 2) / 8);
  const GstClockTime pts = p.StartRunningTime + FieldsToTime(standard, 2 * guint64(index));

  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &p.Info, buffer, GST_MAP_WRITE)) {
    // The buffer goes back to the library even on failure, so the capture queue does not shrink.
    p.Stream.Requeue(event.Buffer);
    GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("Could not map the output buffer."), (nullptr));
    return GST_FLOW_ERROR;
  }
  zolgst::Planes planes;
  // At most three planes, as many as Planes holds.
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame) && plane < 3; ++plane) {
    planes.Data[plane] = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
    planes.Stride[plane] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
  }
  zolgst::CopyFrame(p.Layout->Layout, GST_VIDEO_INFO_WIDTH(&p.Info), GST_VIDEO_INFO_HEIGHT(&p.Info),
                    p.Stream.FrameData(event.Buffer), planes);
  gst_video_frame_unmap(&frame);
  // Requeued only after the copy, because the library may write into the buffer once it is queued.
  p.Stream.Requeue(event.Buffer);

  const GstClockTime duration = FrameDuration(standard);
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(buffer) = duration;
  // Offsets are frame indexes, so a gap of more than one between buffers shows a drop.
  GST_BUFFER_OFFSET(buffer) = guint64(index);
  GST_BUFFER_OFFSET_END(buffer) = guint64(index + 1);
  p.LastIndex = index;
  p.LastFields = fields;
  ++p.Delivered;
  return GST_FLOW_OK;
}

static GstStateChangeReturn zol_vrt_src_change_state(GstElement* element, GstStateChange transition) {
  // The parent handles the transition first; only the pause request is added here.
  const GstStateChangeReturn result =
      GST_ELEMENT_CLASS(zol_vrt_src_parent_class)->change_state(element, transition);
  // A paused live source makes no frames: its stream starts afresh when it
  // plays again, on a new timeline instead of a queue of stale frames. The
  // streaming thread restarts it, so that no other thread stops the stream
  // under a waiting fill.
  if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED) Priv(element).RestartPending = true;
  return result;
}

// --- GObject ----------------------------------------------------------------

static void zol_vrt_src_init(ZolVrtSrc* self) {
  // The private part is allocated before anything else touches it; finalize deletes it.
  self->Private = new ZolVrtSrcPrivate();
  for (const char* label : ATTRIBUTE_LABELS) {
    auto* channel = GST_COLOR_BALANCE_CHANNEL(g_object_new(GST_TYPE_COLOR_BALANCE_CHANNEL, nullptr));
    channel->label = g_strdup(label);
    channel->min_value = 0;
    channel->max_value = 255;
    self->Private->Channels = g_list_append(self->Private->Channels, channel);
  }
  // A live source in time format: buffers carry running-time timestamps.
  gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

static void zol_vrt_src_finalize(GObject* object) {
  ZolVrtSrc* self = ZOL_VRT_SRC(object);
  // The list holds one reference to each channel, released with g_object_unref.
  g_list_free_full(self->Private->Channels, g_object_unref);
  delete self->Private;
  self->Private = nullptr;
  // The private part is gone before the parent finalizes, so nothing after this line uses it.
  G_OBJECT_CLASS(zol_vrt_src_parent_class)->finalize(object);
}

static void zol_vrt_src_class_init(ZolVrtSrcClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  GstPushSrcClass* push = GST_PUSH_SRC_CLASS(klass);
  object->set_property = zol_vrt_src_set_property;
  object->get_property = zol_vrt_src_get_property;
  object->finalize = zol_vrt_src_finalize;
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  // Mutable in PLAYING: input, channel and the attributes are applied while the library is open.
  const auto live = GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING);
  // Mutable only up to READY: these settings are read at start, set_caps or fill.
  const auto ready = GParamFlags(flags | GST_PARAM_MUTABLE_READY);
  g_object_class_install_property(
      object, PROP_STANDARD,
      g_param_spec_enum("standard", "TV standard",
                        "The TV standard by name (pal, ntsc, secam, pal-m, pal-n, ...); it sets the "
                        "frame rate and the tallest picture",
                        zol_vrt_src_standard_get_type(), DEFAULT_STANDARD, ready));
  g_object_class_install_property(
      object, PROP_INPUT,
      g_param_spec_enum("input", "Input", "The input the picture comes from",
                        zol_vrt_src_input_get_type(), DEFAULT_INPUT, live));
  g_object_class_install_property(
      object, PROP_CHANNEL,
      g_param_spec_int("channel", "Channel", "The channel a tuner input is tuned to", 0, 65535, 0, live));
  // One property per attribute, with ids following PROP_BRIGHTNESS in Attribute order.
  for (int a = 0; a < zolgst::ATTRIBUTE_COUNT; ++a)
    g_object_class_install_property(
        object, guint(PROP_BRIGHTNESS + a),
        g_param_spec_int(ATTRIBUTE_PROPERTIES[a], ATTRIBUTE_PROPERTIES[a], "Picture attribute of the decoder (128 is neutral)", 0, 255,
                         NEUTRAL, live));
  g_object_class_install_property(
      object, PROP_BUFFERS,
      g_param_spec_uint("buffers", "Buffers", "Frame buffers in the capture queue", 2, 64,
                        DEFAULT_BUFFERS, ready));
  g_object_class_install_property(
      object, PROP_LIBRARY,
      g_param_spec_string("library", "Library",
                          "Path of libZolVrtHW.so (default: the lib/ directory above the plug-in's)",
                          nullptr, ready));
  g_object_class_install_property(
      object, PROP_TIMEOUT,
      g_param_spec_uint("timeout", "Timeout",
                        "Milliseconds without a frame after which there is no signal (an error)", 1,
                        600000, DEFAULT_TIMEOUT_MS, ready));
  g_object_class_install_property(
      object, PROP_DROPPED,
      g_param_spec_uint64("dropped", "Dropped", "Frames dropped because no buffer was free", 0,
                          G_MAXUINT64, 0, GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

  gst_element_class_set_static_metadata(element, "ZolTV board video source", "Source/Video",
                                        "Live video from the Devuve board through libZolVrtHW.so",
                                        "ZolTV for Linux");
  // The pad template offers every standard's caps; get_caps narrows them to the chosen one.
  GstCaps* all = CapsFor(nullptr);
  gst_element_class_add_pad_template(element,
                                     gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, all));
  gst_caps_unref(all);
  element->change_state = zol_vrt_src_change_state;
  base->start = zol_vrt_src_start;
  base->stop = zol_vrt_src_stop;
  base->get_caps = zol_vrt_src_get_caps;
  base->fixate = zol_vrt_src_fixate;
  base->set_caps = zol_vrt_src_set_caps;
  base->decide_allocation = zol_vrt_src_decide_allocation;
  base->unlock = zol_vrt_src_unlock;
  base->unlock_stop = zol_vrt_src_unlock_stop;
  base->query = zol_vrt_src_query;
  push->fill = zol_vrt_src_fill;
  // Marks the enum types as part of the plug-in's API, so documentation tools describe them.
  gst_type_mark_as_plugin_api(zol_vrt_src_standard_get_type(), GstPluginAPIFlags(0));
  gst_type_mark_as_plugin_api(zol_vrt_src_input_get_type(), GstPluginAPIFlags(0));
  GST_DEBUG_CATEGORY_INIT(zol_vrt_src_debug, "zolvrtsrc", 0, "ZolTV board video source");
}

gboolean zol_vrt_src_register(GstPlugin* plugin) {
  // GST_RANK_NONE keeps autoplugging from choosing this source on its own.
  return gst_element_register(plugin, "zolvrtsrc", GST_RANK_NONE, ZOL_TYPE_VRT_SRC);
}
