/*
 * Writes captured frames into a video file or a YUV4MPEG2 stream. Open picks the container from
 * the path, checks the codec and format with Holds, and either opens the Y4m writer or sets up
 * libavformat with raw packets or an encoder fed through a swscale conversion. Write takes each
 * frame with its place on the timeline, checks room with Fits first and sets full_ when the disk
 * or the file size limit would be passed. Close drains the encoder, writes the trailer and frees
 * every libav* object; the destructor calls it, so it must cope with a partly done Open.
 */
#include "hosts/zolcap/VideoOutput.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

namespace zolcap {

namespace {

// av_strerror puts a message for a negative libav* code into the buffer; zeroing it first keeps
// the text terminated.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The library's frame, once top-down, as libav* knows it.
AVPixelFormat PixelFormat(Format format) {
  // Index8 falls to the default and answers AV_PIX_FMT_NONE, which Open turns into its "cannot
  // hold this format" error.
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

// What each encoder is given: H.264 and Motion JPEG 4:2:0 (4:2:2 when
// asked), which every player and browser decodes; FFV1, being lossless,
// the planar layout nearest the frame's own.
AVPixelFormat EncoderFormat(Codec codec, Format layout, bool chroma422) {
  switch (codec) {
    case Codec::H264:
      return chroma422 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
    case Codec::Mjpeg:
      return chroma422 ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUVJ420P;
    case Codec::Ffv1:
      switch (layout) {
        case Format::Y8:
        case Format::First8:
          return AV_PIX_FMT_GRAY8;
        case Format::Yvu9:
          return AV_PIX_FMT_YUV410P;
        case Format::Uyvy:
          return AV_PIX_FMT_YUV422P;
        default:
          // The RGB layouts, bgr24 and rgb16, go to FFV1 as 32-bit RGB with an unused byte.
          return AV_PIX_FMT_0RGB32;
      }
    case Codec::Raw:
      break;
  }
  // Raw has no encoder format; OpenContainer never calls OpenEncoder for it.
  return AV_PIX_FMT_NONE;
}

// Room kept for what a container writes when it closes (index, cues,
// moov box): a fixed part and a little per frame.
constexpr std::uint64_t CLOSING_BYTES = 256 * 1024;
// For a file of 10000 frames, Fits keeps 262144 + 640000 = 902144 bytes spare.
constexpr std::uint64_t CLOSING_BYTES_PER_FRAME = 64;
// What a container adds to each packet at most (block and chunk headers).
constexpr std::uint64_t PACKET_OVERHEAD_BYTES = 64;

}  // namespace

VideoOutput::~VideoOutput() {
  std::string ignored;
  Close(ignored);
}

std::string VideoOutput::ContainerFor(const std::string& path) {
  // Standard output only ever carries a YUV4MPEG2 stream.
  if (path == "-") return "y4m";
  const std::size_t dot = path.find_last_of('.');
  // A dot inside a directory name, as in "out.d/capture", is not an extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string extension = path.substr(dot + 1);
  // Lower-cased first, so "Clip.MKV" gives matroska.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == "mkv") return "matroska";
  // Any other extension, such as ".webm", answers empty and Open refuses the path.
  for (const char* known : {"avi", "mp4", "mov", "nut", "y4m"})
    if (extension == known) return known;
  return "";
}

bool VideoOutput::Holds(const std::string& container, Codec codec, Format layout,
                        std::string& error) {
  // The codec is judged before the format, so a y4m path with an encoder gets the codec message
  // first.
  if (container == "y4m" && codec != Codec::Raw) {
    error = "a YUV4MPEG2 stream holds raw pictures only: use --codec raw, or a .mkv, .mp4, .mov, .nut or .avi file";
    return false;
  }
  if (container == "y4m" && Y4mColour(layout).empty()) {
    error = "a .y4m stream holds YUV pictures only: use --format uyvy, yvu9, y8 or first8";
    return false;
  }
  if (container == "mp4" && (codec == Codec::Raw || codec == Codec::Ffv1)) {
    error = "an .mp4 file holds encoded video: use --codec h264 or mjpeg (raw and ffv1 go in .mkv, .mov or .nut)";
    return false;
  }
  return true;
}

bool VideoOutput::Open(const std::string& path, const StreamSettings& settings, std::string& error) {
  // Path and settings are stored before any check, because Fits, Write and Close all read them,
  // even after a failed Open.
  path_ = path;
  settings_ = settings;
  const std::string container = ContainerFor(path);
  if (container.empty()) {
    error = path + ": unknown file type (use .mkv, .mp4, .mov, .nut, .avi, .y4m or - for standard output)";
    return false;
  }
  if (!Holds(container, settings.Encoder, settings.Layout, error)) return false;
  // YUV4MPEG2 bypasses libavformat; isY4m_ sends Write and Close to y4m_.
  if (container == "y4m") {
    zolhost::Y4mFormat y4m;
    y4m.Width = settings.Width;
    y4m.Height = settings.Height;
    y4m.RateNumerator = settings.RateNumerator;
    y4m.RateDenominator = settings.RateDenominator;
    y4m.AspectNumerator = settings.AspectNumerator;
    y4m.AspectDenominator = settings.AspectDenominator;
    y4m.Colour = Y4mColour(settings.Layout);
    isY4m_ = true;
    return y4m_.Open(path, y4m, error);
  }
  // Only index8 can fail here.
  if (PixelFormat(settings.Layout) == AV_PIX_FMT_NONE) {
    error = "a stream cannot hold this format: use bgr24, y8, first8, rgb16, yvu9 or uyvy";
    return false;
  }
  return OpenContainer(container, error);
}

bool VideoOutput::OpenContainer(const std::string& container, std::string& error) {
  // The container name is passed explicitly, so libavformat does not guess it from the path.
  int code = avformat_alloc_output_context2(&context_, nullptr, container.c_str(), path_.c_str());
  if (code < 0 || context_ == nullptr) {
    error = path_ + ": " + AvError(code);
    return false;
  }
  // An early return leaves context_ allocated; Close frees it.
  stream_ = avformat_new_stream(context_, nullptr);
  if (stream_ == nullptr) {
    error = path_ + ": out of memory";
    return false;
  }
  // Frames per second as a fraction, such as 30000/1001.
  const AVRational rate{settings_.RateNumerator, settings_.RateDenominator};
  const AVRational aspect{settings_.AspectNumerator, settings_.AspectDenominator};
  sourcePixelFormat_ = PixelFormat(settings_.Layout);
  if (settings_.Encoder != Codec::Raw) {
    if (!OpenEncoder(error)) return false;
  } else {
    AVCodecParameters* parameters = stream_->codecpar;
    const auto pixelFormat = AVPixelFormat(sourcePixelFormat_);
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
    parameters->format = pixelFormat;
    parameters->width = settings_.Width;
    parameters->height = settings_.Height;
    parameters->sample_aspect_ratio = aspect;
    // The bits of one pixel of the layout, such as 24 for BGR24 and 16 for RGB565 and UYVY.
    parameters->bits_per_coded_sample = av_get_bits_per_pixel(av_pix_fmt_desc_get(pixelFormat));
    // In AVI and Matroska, RGB565 goes in as a bit-field bitmap, bottom-up
    // as the library delivers it; every other layout takes top-down frames,
    // under the layout's FourCC (none for 24-bit RGB, which the containers
    // know as plain RGB). NUT takes every layout by its tag; QuickTime
    // names raw layouts itself.
    if (container == "avi" || container == "matroska") {
      if (settings_.Layout == Format::Rgb16) {
        // Tag 3 is the bitmap's BI_BITFIELDS compression, the same value WriteBmp writes for 16
        // bits.
        parameters->codec_tag = MKTAG(3, 0, 0, 0);
        // bottomUp_ makes Write copy the frame as delivered instead of flipping it.
        bottomUp_ = true;
      } else if (settings_.Layout != Format::Bgr24) {
        parameters->codec_tag = avcodec_pix_fmt_to_codec_tag(pixelFormat);
      }
    } else if (container == "nut") {
      parameters->codec_tag = avcodec_pix_fmt_to_codec_tag(pixelFormat);
    }
  }
  // The time base is one frame (a rate of 25/1 gives 1/25), so a frame's index is its timestamp;
  // the muxer may still change it when the header is written.
  stream_->time_base = av_inv_q(rate);
  stream_->avg_frame_rate = rate;
  stream_->r_frame_rate = rate;
  stream_->sample_aspect_ratio = aspect;
  // The file itself is opened only now, after the stream is described and before the header is
  // written.
  if ((code = avio_open(&context_->pb, path_.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = path_ + ": " + AvError(code);
    return false;
  }
  AVDictionary* options = nullptr;
  // Raw RGB goes into Matroska the Video for Windows way.
  if (container == "matroska") av_dict_set(&options, "allow_raw_vfw", "1", 0);
  // The index at the front, so a browser can play while it downloads.
  if (container == "mp4" || container == "mov") av_dict_set(&options, "movflags", "+faststart", 0);
  code = avformat_write_header(context_, &options);
  // Frees whatever options the muxer did not consume.
  av_dict_free(&options);
  if (code < 0) {
    error = path_ + ": " + AvError(code);
    return false;
  }
  headerWritten_ = true;
  // The flush makes avio_tell the header's true size, which Fits adds the payload to.
  avio_flush(context_->pb);
  headerBytes_ = std::uint64_t(avio_tell(context_->pb));
  return true;
}

bool VideoOutput::OpenEncoder(std::string& error) {
  const AVCodec* codec = nullptr;
  switch (settings_.Encoder) {
    case Codec::H264:
      // libx264 by name first, then any encoder libavcodec has for H.264.
      codec = avcodec_find_encoder_by_name("libx264");
      if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
      break;
    case Codec::Ffv1:
      codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
      break;
    case Codec::Mjpeg:
      codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
      break;
    case Codec::Raw:
      break;
  }
  if (codec == nullptr) {
    error = "this FFmpeg has no encoder for the codec";
    return false;
  }
  encoder_ = avcodec_alloc_context3(codec);
  encoded_ = av_frame_alloc();
  if (encoder_ == nullptr || encoded_ == nullptr) {
    error = "out of memory";
    return false;
  }
  const AVPixelFormat target = EncoderFormat(settings_.Encoder, settings_.Layout, settings_.Chroma422);
  encoder_->width = settings_.Width;
  encoder_->height = settings_.Height;
  encoder_->pix_fmt = target;
  // Like the stream's, the encoder's time base is one frame, so a frame's pts is its index.
  encoder_->time_base = AVRational{settings_.RateDenominator, settings_.RateNumerator};
  encoder_->framerate = AVRational{settings_.RateNumerator, settings_.RateDenominator};
  encoder_->sample_aspect_ratio = AVRational{settings_.AspectNumerator, settings_.AspectDenominator};
  // A key frame every two seconds or so keeps a long capture seekable.
  encoder_->gop_size = std::max(1, 2 * settings_.RateNumerator / settings_.RateDenominator);
  // Containers that keep codec headers once, in their own header, need the encoder to put them in
  // extradata.
  if (context_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (settings_.Encoder == Codec::H264) {
    // Fast enough for live capture on a small machine; no frames held back,
    // so the frames written are the frames captured up to the last one.
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "crf", "20", 0);
  } else if (settings_.Encoder == Codec::Mjpeg) {
    // qmin equal to qmax pins every frame to quantiser 3.
    encoder_->flags |= AV_CODEC_FLAG_QSCALE;
    encoder_->global_quality = FF_QP2LAMBDA * 3;
    encoder_->qmin = encoder_->qmax = 3;
  } else {
    // Only FFV1 reaches this branch: version 3 with a CRC in each slice.
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
  }
  // avcodec_open2 takes the options it knows out of the dictionary; freeing it afterwards releases
  // the rest.
  const int code = avcodec_open2(encoder_, codec, &options);
  av_dict_free(&options);
  if (code < 0) {
    error = std::string("the ") + codec->name + " encoder would not start: " + AvError(code);
    return false;
  }
  // Copies the opened encoder's parameters, extradata included, into the stream before the header
  // is written.
  if (avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0) {
    error = "out of memory";
    return false;
  }
  encoded_->format = target;
  encoded_->width = settings_.Width;
  encoded_->height = settings_.Height;
  // The encoder's input frame is allocated once and reused for every Write.
  if (av_frame_get_buffer(encoded_, 0) < 0) {
    error = "out of memory";
    return false;
  }
  // Source and target sizes are equal, so the scaler only converts the pixel format; point
  // sampling does no filtering.
  scaler_ = sws_getContext(settings_.Width, settings_.Height, AVPixelFormat(sourcePixelFormat_),
                           settings_.Width, settings_.Height, target, SWS_POINT, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) {
    error = "no conversion to the encoder's pixel format";
    return false;
  }
  return true;
}

bool VideoOutput::Fits(std::size_t bytes) {
  std::uint64_t position = 0;
  int descriptor = -1;
  if (isY4m_) {
    position = y4m_.Bytes();
    descriptor = y4m_.Descriptor();
  } else if (context_ != nullptr && context_->pb != nullptr) {
    // A muxer may hold packets back (Matroska keeps a whole cluster in
    // memory), so the file's position alone says too little.
    position = std::max(std::uint64_t(avio_tell(context_->pb)), headerBytes_ + payloadBytes_);
  }
  // A YUV4MPEG2 stream has no trailer, so it needs only the frame. For a container, frame 100 of 1
  // MB needs 1 MB + 262144 + 64 × 101 bytes.
  const std::uint64_t needed =
      bytes + (isY4m_ ? 0 : CLOSING_BYTES + CLOSING_BYTES_PER_FRAME * std::uint64_t(frames_ + 1));
  rlimit limit{};
  // Beyond the soft file size limit a write would fail, so the frame is refused first.
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      position + needed > limit.rlim_cur)
    return false;
  // The free space of the file system the file is on; standard output
  // (a pipe, usually) is not judged.
  if (path_ == "-") return true;
  struct statvfs space{};
  // The y4m writer's open descriptor is asked when there is one; the path otherwise. If neither
  // query works, the space counts as enough.
  const bool known = descriptor >= 0 ? fstatvfs(descriptor, &space) == 0 : statvfs(path_.c_str(), &space) == 0;
  // f_bavail counts blocks free to unprivileged processes; times f_frsize gives bytes.
  return !known || std::uint64_t(space.f_bavail) * space.f_frsize >= needed;
}

bool VideoOutput::Write(const std::uint8_t* frame, std::int64_t index, std::string& error) {
  // A repeated or older index moves on past the last one: indices 5 then 5 become 5 and 6.
  if (index <= lastIndex_) index = lastIndex_ + 1;  // keep timestamps increasing
  const std::size_t frameBytes = FrameBytes(settings_.Layout, settings_.Width, settings_.Height);
  if (isY4m_) {
    // No timestamps: a gap repeats the last frame so the timeline holds.
    const std::size_t y4mFrame = 6 + zolhost::Y4mFrameBytes({settings_.Width, settings_.Height, 1, 1, 'p',
                                                             Y4mColour(settings_.Layout), 1, 1});
    // After index 4, index 7 gives repeats = 2, so frames 5 and 6 repeat the last picture. The
    // first frame has no gap.
    const std::int64_t repeats = lastIndex_ >= 0 ? index - lastIndex_ - 1 : 0;
    if (!Fits(std::size_t(repeats + 1) * y4mFrame)) {
      full_ = true;
      error = path_ + ": the disk is full or the file size limit is reached";
      return false;
    }
    // picture_ still holds the previous frame's converted picture, which is what each gap repeats.
    for (std::int64_t gap = 0; gap < repeats; ++gap)
      if (!y4m_.WriteFrame(picture_.data(), picture_.size(), error)) return false;
    Y4mFrame(settings_.Layout, settings_.Width, settings_.Height, frame, picture_);
    if (!y4m_.WriteFrame(picture_.data(), picture_.size(), error)) return false;
    lastIndex_ = index;
    ++frames_;
    return true;
  }
  if (!headerWritten_) {
    error = "the video file is not open";
    return false;
  }
  // An encoded frame is never larger than the raw one by much; the raw
  // size is the bound judged.
  if (!Fits(frameBytes + 4096)) {
    full_ = true;
    error = path_ + ": the disk is full or the file size limit is reached";
    return false;
  }
  if (bottomUp_) picture_.assign(frame, frame + frameBytes);
  else TopDownFrame(settings_.Layout, settings_.Width, settings_.Height, frame, picture_);
  if (encoder_ != nullptr) {
    // Packed layouts have one plane whose stride is a row; yvu9 overrides this below.
    const int stride = int(picture_.size() / std::size_t(settings_.Height));
    const std::uint8_t* planes[4] = {picture_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (settings_.Layout == Format::Yvu9) {  // top-down frames hold Y, U, V planes
      const int w = settings_.Width, h = settings_.Height;
      planes[1] = picture_.data() + std::size_t(w) * h;
      // U follows Y and V follows U, each w / 4 bytes a row.
      planes[2] = planes[1] + std::size_t(w / 4) * (h / 4);
      strides[0] = w;
      strides[1] = strides[2] = w / 4;
    }
    // The encoder may still hold the previous frame's buffers; making the frame writable gives it
    // its own if so.
    if (av_frame_make_writable(encoded_) < 0) {
      error = "out of memory";
      return false;
    }
    sws_scale(scaler_, planes, strides, 0, settings_.Height, encoded_->data, encoded_->linesize);
    encoded_->pts = index;
    if (!Encode(encoded_, error)) return false;
  } else {
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
      error = "out of memory";
      return false;
    }
    // The packet only points into picture_, which outlives the write; av_packet_free then releases
    // just the packet.
    packet->data = picture_.data();
    packet->size = int(picture_.size());
    packet->pts = packet->dts = index;
    packet->duration = 1;
    packet->flags |= AV_PKT_FLAG_KEY;
    // From one-frame units into the stream's time base, which the muxer may have changed in the
    // header.
    av_packet_rescale_ts(packet, av_inv_q(stream_->avg_frame_rate), stream_->time_base);
    const bool written = WritePacket(packet, error);
    av_packet_free(&packet);
    if (!written) return false;
  }
  lastIndex_ = index;
  ++frames_;
  return true;
}

bool VideoOutput::Encode(AVFrame* frame, std::string& error) {
  int code = avcodec_send_frame(encoder_, frame);
  // After a flush the encoder answers EOF, which is not counted as a refusal.
  if (code < 0 && code != AVERROR_EOF) {
    error = path_ + ": the encoder refused a frame: " + AvError(code);
    return false;
  }
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) {
    error = "out of memory";
    return false;
  }
  bool ok = true;
  // Drains every packet the encoder has ready.
  while (ok && (code = avcodec_receive_packet(encoder_, packet)) >= 0) {
    packet->stream_index = stream_->index;
    // A packet with no duration is given one frame, in the encoder's time base.
    if (packet->duration == 0) packet->duration = 1;
    av_packet_rescale_ts(packet, encoder_->time_base, stream_->time_base);
    ok = WritePacket(packet, error);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // EAGAIN means the encoder wants more input and EOF means fully flushed; both end the loop
  // normally.
  if (ok && code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
    error = path_ + ": the encoder failed: " + AvError(code);
    return false;
  }
  return ok;
}

bool VideoOutput::WritePacket(AVPacket* packet, std::string& error) {
  packet->stream_index = stream_->index;
  // Counted before the write, with overhead, so Fits sees bytes a muxer holds back in memory.
  payloadBytes_ += std::uint64_t(packet->size) + PACKET_OVERHEAD_BYTES;
  int code = av_write_frame(context_, packet);
  // Written through to the file at once, so that a full disk shows on this
  // frame and not on a later one.
  if (code >= 0) {
    avio_flush(context_->pb);
    // A failure during the flush, such as a full disk, shows only in pb->error.
    code = context_->pb->error;
  }
  if (code < 0) {
    error = path_ + ": " + AvError(code);
    return false;
  }
  return true;
}

bool VideoOutput::Close(std::string& error) {
  bool ok = true;
  if (isY4m_) {
    ok = y4m_.Close(error);
    // Clearing isY4m_ makes a second Close skip the stream.
    isY4m_ = false;
  }
  if (encoder_ != nullptr && headerWritten_) {
    std::string why;
    // A null frame flushes the encoder, so the frames it holds are written before the trailer; the
    // first error is the one kept.
    if (!Encode(nullptr, why) && ok) {  // the frames the encoder still holds
      error = why;
      ok = false;
    }
  }
  if (context_ != nullptr) {
    if (headerWritten_) {
      // The trailer writes what a container adds at the end, such as index or cues, and needs the
      // header written first.
      const int code = av_write_trailer(context_);
      if (code < 0 && ok) {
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
  // Each free call accepts a null and the pointers are nulled, so Close may follow a failed Open
  // or run twice.
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_frame_free(&encoded_);
  avcodec_free_context(&encoder_);
  return ok;
}

}  // namespace zolcap
