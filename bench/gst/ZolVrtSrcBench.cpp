// What zolvrtsrc spends per frame beside memcpy of the frame's bytes:
//  - Copy/LAYOUT: the library's frame (bottom-up rows, or YVU9's planes)
//    copied into a video frame's planes at GStreamer's own strides;
//  - Frame/LAYOUT: the whole per-frame path of the element's fill: a buffer
//    from a video buffer pool, mapped, the copy, unmapped, released;
//  - Memcpy/LAYOUT: memcpy of the same number of bytes, the baseline.
// At 768 x 288 (a PAL field at full width) and 320 x 240.

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <vector>

#include "hosts/gst/FrameCopy.h"

namespace {

// Pairs the library's pixel layout with the GStreamer format its frames are copied into; the
// benchmarks' first argument indexes LAYOUTS.
struct Layout {
  zolgst::PixelLayout Pixels;
  GstVideoFormat Format;
};

const Layout LAYOUTS[] = {
    {zolgst::PixelLayout::Uyvy, GST_VIDEO_FORMAT_UYVY},   {zolgst::PixelLayout::Bgr, GST_VIDEO_FORMAT_BGR},
    {zolgst::PixelLayout::Gray8, GST_VIDEO_FORMAT_GRAY8}, {zolgst::PixelLayout::Rgb16, GST_VIDEO_FORMAT_RGB16},
    {zolgst::PixelLayout::Yvu9, GST_VIDEO_FORMAT_YVU9},
};

// The size of one library frame. A packed layout takes PackedBytesPerPixel bytes per pixel; YVU9
// takes a full Y plane plus two quarter-width, quarter-height planes, so 320 x 240 gives 76800 + 2
// * 80 * 60 = 86400 bytes.
std::size_t LibraryBytes(zolgst::PixelLayout layout, int w, int h) {
  const std::size_t pixels = std::size_t(w) * h;
  if (layout == zolgst::PixelLayout::Yvu9) return pixels + 2 * std::size_t(w / 4) * (h / 4);
  return pixels * std::size_t(zolgst::PackedBytesPerPixel(layout));
}

std::vector<std::uint8_t> Source(std::size_t bytes) {
  std::vector<std::uint8_t> source(bytes);
  // The bytes vary from one to the next (3, 10, 17, ..., wrapping at 256) instead of being a
  // constant fill.
  for (std::size_t i = 0; i < bytes; ++i) source[i] = std::uint8_t(i * 7 + 3);
  return source;
}

void Memcpy(benchmark::State& state) {
  const Layout& layout = LAYOUTS[state.range(0)];
  const int w = int(state.range(1)), h = int(state.range(2));
  const auto source = Source(LibraryBytes(layout.Pixels, w, h));
  std::vector<std::uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * source.size()));
}

void Copy(benchmark::State& state) {
  const Layout& layout = LAYOUTS[state.range(0)];
  const int w = int(state.range(1)), h = int(state.range(2));
  const auto source = Source(LibraryBytes(layout.Pixels, w, h));
  GstVideoInfo info;
  gst_video_info_set_format(&info, layout.Format, guint(w), guint(h));
  // The target is sized for a whole GStreamer frame, padding included, and the plane pointers
  // point into it at GStreamer's offsets and strides, so the loop times only the copy.
  std::vector<std::uint8_t> target(GST_VIDEO_INFO_SIZE(&info));
  zolgst::Planes planes;
  // Only the format's own planes are set: one for the packed layouts and three for YVU9.
  for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&info); ++p) {
    planes.Data[p] = target.data() + GST_VIDEO_INFO_PLANE_OFFSET(&info, p);
    planes.Stride[p] = GST_VIDEO_INFO_PLANE_STRIDE(&info, p);
  }
  for (auto _ : state) {
    zolgst::CopyFrame(layout.Pixels, w, h, source.data(), planes);
    benchmark::ClobberMemory();
  }
  // Throughput is counted in library-frame bytes, as in Memcpy and Frame, so the three rates
  // compare directly.
  state.SetBytesProcessed(std::int64_t(state.iterations() * source.size()));
}

void Frame(benchmark::State& state) {
  const Layout& layout = LAYOUTS[state.range(0)];
  const int w = int(state.range(1)), h = int(state.range(2));
  const auto source = Source(LibraryBytes(layout.Pixels, w, h));
  GstVideoInfo info;
  gst_video_info_set_format(&info, layout.Format, guint(w), guint(h));
  GstCaps* caps = gst_video_info_to_caps(&info);
  GstBufferPool* pool = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  // The pool holds buffers of the format's full size, with at least two buffers and no upper
  // limit, and it must be active before buffers can be acquired.
  gst_buffer_pool_config_set_params(config, caps, guint(GST_VIDEO_INFO_SIZE(&info)), 2, 0);
  gst_buffer_pool_set_config(pool, config);
  gst_buffer_pool_set_active(pool, TRUE);
  for (auto _ : state) {
    GstBuffer* buffer = nullptr;
    gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr);
    GstVideoFrame frame;
    gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE);
    zolgst::Planes planes;
    // Pointers and strides come from the mapped frame, so the copy writes at the pool buffer's own
    // layout.
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
      planes.Data[p] = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
      planes.Stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
    }
    zolgst::CopyFrame(layout.Pixels, w, h, source.data(), planes);
    gst_video_frame_unmap(&frame);
    gst_buffer_unref(buffer);  // back into the pool
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * source.size()));
  // The pool is deactivated before its reference is dropped, once every acquired buffer has gone
  // back to it.
  gst_buffer_pool_set_active(pool, FALSE);
  gst_object_unref(pool);
  gst_caps_unref(caps);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"layout", "w", "h"});
  // Indices 0 to 4 match the five entries of LAYOUTS, and each runs at both sizes.
  for (int layout = 0; layout < 5; ++layout) {
    b->Args({layout, 768, 288});
    b->Args({layout, 320, 240});
  }
}

BENCHMARK(Memcpy)->Apply(Sizes);
BENCHMARK(Copy)->Apply(Sizes);
BENCHMARK(Frame)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  // GStreamer is initialised before any benchmark builds caps or a pool.
  gst_init(nullptr, nullptr);
  benchmark::Initialize(&argc, argv);
  // Unknown command-line flags end the run with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
