#include "hosts/zolcap/VideoOutput.h"

#include <algorithm>
#include <cctype>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

namespace zolcap {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

AVPixelFormat PixelFormat(Format format) {
  switch (format) {
    case Format::Bgr24:
      return AV_PIX_FMT_BGR24;
    case Format::Y8:
    case Format::First8:
      return AV_PIX_FMT_GRAY8;
    case Format::Rgb16:
      return AV_PIX_FMT_RGB565LE;
    case Format::Yvu9:
      return AV_PIX_FMT_YUV410P;
    case Format::Uyvy:
      return AV_PIX_FMT_UYVY422;
    default:
      return AV_PIX_FMT_NONE;
  }
}

}  // namespace

VideoOutput::~VideoOutput() {
  std::string ignored;
  Close(ignored);
}

std::string VideoOutput::ContainerFor(const std::string& path) {
  if (path == "-") return "y4m";
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == "avi") return "avi";
  if (extension == "mkv") return "matroska";
  if (extension == "y4m") return "y4m";
  return "";
}

bool VideoOutput::Open(const std::string& path, Format format, int width, int height,
                       std::uint32_t intervalMicroseconds, std::string& error) {
  path_ = path;
  format_ = format;
  width_ = width;
  height_ = height;
  const std::string container = ContainerFor(path);
  AVRational rate{1000000, int(intervalMicroseconds)};  // frames per second
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 30);
  if (container == "y4m") {
    zolhost::Y4mFormat y4m;
    y4m.Width = width;
    y4m.Height = height;
    y4m.RateNumerator = rate.num;
    y4m.RateDenominator = rate.den;
    y4m.Colour = Y4mColour(format);
    if (y4m.Colour.empty()) {
      error = "a .y4m stream holds YUV pictures only: use --format uyvy, yvu9, y8 or first8";
      return false;
    }
    isY4m_ = true;
    return y4m_.Open(path, y4m, error);
  }
  if (container.empty()) {
    error = path + ": unknown file type (use .avi, .mkv, .y4m or - for standard output)";
    return false;
  }
  const AVPixelFormat pixelFormat = PixelFormat(format);
  if (pixelFormat == AV_PIX_FMT_NONE) {
    error = "a stream cannot hold this format: use bgr24, y8, first8, rgb16, yvu9 or uyvy";
    return false;
  }
  int code = avformat_alloc_output_context2(&context_, nullptr, container.c_str(), path.c_str());
  if (code < 0 || context_ == nullptr) {
    error = path + ": " + AvError(code);
    return false;
  }
  stream_ = avformat_new_stream(context_, nullptr);
  if (stream_ == nullptr) {
    error = path + ": out of memory";
    return false;
  }
  AVCodecParameters* parameters = stream_->codecpar;
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
  parameters->format = pixelFormat;
  parameters->width = width;
  parameters->height = height;
  parameters->bits_per_coded_sample = av_get_bits_per_pixel(av_pix_fmt_desc_get(pixelFormat));
  // RGB565 goes in as a bit-field bitmap, bottom-up as the library delivers
  // it; every other layout takes top-down frames, under the layout's FourCC
  // (none for 24-bit RGB, which both containers know as plain RGB).
  if (format == Format::Bgr24) {
  } else if (format == Format::Rgb16) {
    parameters->codec_tag = MKTAG(3, 0, 0, 0);  // bit fields: RGB565, bottom-up
    bottomUp_ = true;
  } else {
    parameters->codec_tag = avcodec_pix_fmt_to_codec_tag(pixelFormat);
  }
  stream_->time_base = av_inv_q(rate);
  stream_->avg_frame_rate = rate;
  stream_->r_frame_rate = rate;
  if ((code = avio_open(&context_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = path + ": " + AvError(code);
    return false;
  }
  // Raw RGB goes into Matroska the Video for Windows way.
  AVDictionary* options = nullptr;
  if (container == "matroska") av_dict_set(&options, "allow_raw_vfw", "1", 0);
  code = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (code < 0) {
    error = path + ": " + AvError(code);
    return false;
  }
  headerWritten_ = true;
  return true;
}

bool VideoOutput::Write(const std::uint8_t* frame, std::int64_t index, std::string& error) {
  if (index <= lastIndex_) index = lastIndex_ + 1;  // keep timestamps increasing
  if (isY4m_) {
    // No timestamps: a gap repeats the last frame so the timeline holds.
    for (std::int64_t gap = lastIndex_ + 1; lastIndex_ >= 0 && gap < index; ++gap)
      if (!y4m_.WriteFrame(picture_.data(), picture_.size(), error)) return false;
    Y4mFrame(format_, width_, height_, frame, picture_);
    if (!y4m_.WriteFrame(picture_.data(), picture_.size(), error)) return false;
    lastIndex_ = index;
    ++frames_;
    return true;
  }
  if (!headerWritten_) {
    error = "the video file is not open";
    return false;
  }
  if (bottomUp_) picture_.assign(frame, frame + FrameBytes(format_, width_, height_));
  else TopDownFrame(format_, width_, height_, frame, picture_);
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) {
    error = "out of memory";
    return false;
  }
  packet->data = picture_.data();
  packet->size = int(picture_.size());
  packet->stream_index = stream_->index;
  packet->pts = packet->dts = index;
  packet->duration = 1;
  packet->flags |= AV_PKT_FLAG_KEY;
  av_packet_rescale_ts(packet, av_inv_q(stream_->avg_frame_rate), stream_->time_base);
  const int code = av_write_frame(context_, packet);
  av_packet_free(&packet);
  if (code < 0) {
    error = path_ + ": " + AvError(code);
    return false;
  }
  lastIndex_ = index;
  ++frames_;
  return true;
}

bool VideoOutput::Close(std::string& error) {
  bool ok = true;
  if (isY4m_) {
    ok = y4m_.Close(error);
    isY4m_ = false;
  }
  if (context_ != nullptr) {
    if (headerWritten_) {
      const int code = av_write_trailer(context_);
      if (code < 0) {
        error = path_ + ": " + AvError(code);
        ok = false;
      }
    }
    if (context_->pb != nullptr) avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    stream_ = nullptr;
    headerWritten_ = false;
  }
  return ok;
}

}  // namespace zolcap
