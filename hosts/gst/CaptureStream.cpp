/*
 * Drives the capture library for one element. Open loads the library through LoadOnce and claims
 * the process-wide slot. SetFormat allocates the stream buffers, and Start hands every buffer to
 * the library. The library's notifications come back through OnNotify into Notified, which records
 * events that Wait hands out. Each buffer's Holder moves from Ours to Queuing to Library in
 * Requeue, and back to Ours on a delivery or on Stop, so neither side touches a buffer the other
 * holds. libraryLock_ serialises library calls, and queueLock_ guards the buffers, events and
 * flags; where both are held, libraryLock_ is taken first.
 */
#include "hosts/gst/CaptureStream.h"

#include <atomic>
#include <map>
#include <memory>

#include "hosts/common/ColourTables.h"
#include "hosts/common/TvNames.h"

namespace zolgst {

namespace {

// The library and the board's notification callback are process-wide.
std::atomic<bool> inUse{false};

// Libraries stay loaded for the life of the process (the loader's rule);
// one table of functions per path.
zolvrthw::Library* LoadOnce(const std::string& path, std::string& error) {
  // Function-local statics give one lock and one table per process, shared by every CaptureStream.
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<zolvrthw::Library>> loaded;
  std::lock_guard hold(lock);
  // operator[] inserts an empty slot on the first request for a path, so a null entry means not
  // loaded yet.
  auto& entry = loaded[path];
  if (!entry) {
    auto library = std::make_unique<zolvrthw::Library>();
    if (!library->Load(path, error)) {
      // The empty slot is removed on failure, so a later Open with the same path tries the load
      // again instead of finding a null entry.
      loaded.erase(path);
      return nullptr;
    }
    entry = std::move(library);
  }
  return entry.get();
}

// Bytes of one frame in the library's layout. Example for YVU9 at 320x240: 76800 luma bytes + 4800
// + 80*60 = 86400. Unlisted codes, including the 8-bit one, count one byte per pixel.
std::size_t BytesOf(std::uint32_t code, int width, int height) {
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  switch (code) {
    case ZOLVRTHW_FORMAT_BGR24:
      return 3 * pixels;
    case ZOLVRTHW_FORMAT_16_TRANSLATED:
    case ZOLVRTHW_FORMAT_UYVY:
      return 2 * pixels;
    case ZOLVRTHW_FORMAT_YVU9:
      return pixels + pixels / 16 + std::size_t(width / 4) * std::size_t(height / 4);
    default:
      return pixels;
  }
}

std::uint32_t TvParameterOf(Attribute attribute) {
  switch (attribute) {
    case Attribute::Brightness:
      return ZOLVRTHW_TV_DECODER_ATTRIBUTE1;
    case Attribute::Contrast:
      return ZOLVRTHW_TV_DECODER_ATTRIBUTE2;
    case Attribute::Saturation:
      return ZOLVRTHW_TV_DECODER_ATTRIBUTE3;
    case Attribute::Hue:
      return ZOLVRTHW_TV_DECODER_ATTRIBUTE4;
  }
  // Reached only for a value outside the four enumerators.
  return ZOLVRTHW_TV_DECODER_ATTRIBUTE1;
}

}  // namespace

// Close does nothing when the stream was never opened, so destroying an unopened stream makes no
// library call.
CaptureStream::~CaptureStream() { Close(); }

bool CaptureStream::Open(const std::string& libraryPath, std::string& error, bool& missing) {
  missing = false;
  // A second Open on an open stream returns true without loading or initialising again.
  if (open_) return true;
  library_ = LoadOnce(libraryPath, error);
  if (library_ == nullptr) {
    missing = true;
    return false;
  }
  // exchange sets the flag and returns the old value in one step, so only one of two racing Opens
  // can see false and go on.
  if (inUse.exchange(true)) {
    error = "the capture library is already in use by another zolvrtsrc in this process";
    return false;
  }
  std::lock_guard hold(libraryLock_);
  const std::uint32_t init = library_->Init(0);
  if (init != ZOLVRTHW_INIT_READY) {
    // The slot is released on a failed Init, so another stream may try later.
    inUse = false;
    error = "the board could not be started: Init answered " + std::to_string(init) + " (" +
            (init == ZOLVRTHW_INIT_NO_DEVICE        ? "the video input device could not be opened"
             : init == ZOLVRTHW_INIT_NO_DIRECTDRAW ? "DirectDraw could not be set up"
                                                   : "out of memory, or overlay or VBI did not start") +
            ")";
    return false;
  }
  open_ = true;
  return true;
}

void CaptureStream::Close() {
  if (!open_) return;
  // The stream must end before Fini, and buffers are freed only after Fini so the library holds
  // none of them.
  Stop();
  {
    std::lock_guard hold(libraryLock_);
    library_->Fini(0);
  }
  FreeBuffers();
  // Replacing the table with an empty block releases it, so the next 16-bit SetFormat after a new
  // Open builds it again.
  table16_ = zolvrthw::FlatBlock();
  open_ = false;
  // Cleared last, once the library is finished, so a new Open cannot Init while this one is still
  // tearing down.
  inUse = false;
}

bool CaptureStream::SetStandard(int boardIndex) {
  const zolhost::StandardName* standard = zolhost::StandardByIndex(boardIndex);
  if (!open_ || standard == nullptr) return false;
  std::lock_guard hold(libraryLock_);
  // Only an answer of 1 counts as accepted.
  return library_->SetVideoStandard(std::uint32_t(standard->DriverCode)) == 1;
}

void CaptureStream::SetInput(int input, int channel) {
  const auto& inputs = zolhost::Inputs();
  if (!open_ || input < 0 || std::size_t(input) >= inputs.size()) return;
  const zolhost::InputName& name = inputs[std::size_t(input)];
  std::lock_guard hold(libraryLock_);
  // An input with a TV source index is chosen through the TV parameter; any other input is chosen
  // by its connector number.
  if (name.TvSource >= 0) {
    library_->SetTVParam(ZOLVRTHW_TV_SOURCE, std::uint32_t(name.TvSource));
  } else {
    library_->SetVideoSource(std::uint32_t(name.Connector));
  }
  // The channel is sent only for inputs on connector 1, after the source is set.
  if (name.Connector == 1) library_->SetTVParam(ZOLVRTHW_TV_CHANNEL, std::uint32_t(channel));
}

void CaptureStream::SetAttribute(Attribute attribute, int value) {
  if (!open_) return;
  std::lock_guard hold(libraryLock_);
  library_->SetTVParam(TvParameterOf(attribute), std::uint32_t(value));
}

bool CaptureStream::SetFormat(std::uint32_t code, int width, int height, int buffers,
                              std::string& error) {
  if (!open_) {
    error = "the capture library is not open";
    return false;
  }
  // A running stream is stopped and its buffers freed first, because the new frame size may differ
  // from the old one.
  Stop();
  FreeBuffers();
  std::lock_guard hold(libraryLock_);
  // The translation table is built once and kept across later format changes until Close.
  if (code == ZOLVRTHW_FORMAT_16_TRANSLATED && table16_.Data() == nullptr) {
    table16_ = zolvrthw::FlatBlock(2 * ZOLVRTHW_YUV_INDEX_ENTRIES);
    if (table16_.Data() == nullptr) {
      error = "no memory below 4 GiB for the 16-bit table";
      return false;
    }
    zolhost::BuildRgb565Table(table16_.Data());
  }
  const std::uint32_t set = library_->SetInputFormat(std::uint32_t(width), std::uint32_t(height), code);
  if (set != ZOLVRTHW_FORMAT_DONE) {
    error = "the library refused the format " + std::to_string(width) + "x" +
            std::to_string(height) + " (code " + std::to_string(code) + "): SetInputFormat answered " +
            std::to_string(set);
    return false;
  }
  // The table's address is passed even for formats other than the 16-bit one; before a 16-bit
  // format is ever set, this is the address of an empty block.
  library_->SetTranslationTables(0, table16_.Address(), ZOLVRTHW_LUMA_ONLY);
  frameBytes_ = BytesOf(code, width, height);
  std::lock_guard queue(queueLock_);
  // Each Buffer's Header block is allocated by its member initializer; only the Frame is sized
  // here.
  buffers_ = std::vector<Buffer>(std::size_t(buffers));
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    Buffer& buffer = buffers_[i];
    buffer.Frame = zolvrthw::FlatBlock(frameBytes_);
    if (buffer.Header.Data() == nullptr || buffer.Frame.Data() == nullptr) {
      // An empty buffer list makes Start refuse with "no format was set", so a failed SetFormat
      // leaves nothing to stream.
      buffers_.clear();
      error = "no memory below 4 GiB for the stream buffers";
      return false;
    }
    // The user word holds index + 1; the library reports it back as the notification value, and
    // Notified subtracts one. Zero stays free to mean that no buffer is named.
    buffer.Header.SetWord(ZOLVRTHW_HEADER_USER, std::uint32_t(i + 1));
    // The header points the library at this buffer's frame block.
    buffer.Header.SetWord(ZOLVRTHW_HEADER_DATA, buffer.Frame.Address());
  }
  return true;
}

bool CaptureStream::Start(std::uint32_t intervalMicroseconds, std::string& error) {
  std::lock_guard hold(libraryLock_);
  if (!open_ || buffers_.empty()) {
    error = "no format was set";
    return false;
  }
  if (streaming_) return true;
  {
    std::lock_guard queue(queueLock_);
    // Leftovers from an earlier run are cleared before the callback is registered, so the first
    // event Wait returns belongs to this stream.
    events_.clear();
    reclaimed_.clear();
    collecting_ = true;
    // Every buffer is marked as the library's before any is added, so a delivery that arrives
    // during the add loop below already finds its buffer marked as queued.
    for (Buffer& buffer : buffers_) buffer.By = Holder::Library;
  }
  library_->SetNotifyCallback(&CaptureStream::OnNotify, this);
  const std::uint32_t init = library_->StreamCaptureRequest(ZOLVRTHW_STREAM_INIT, intervalMicroseconds);
  // A failed init restores the state from before: no callback, not collecting, and every buffer
  // back on this side.
  if (init != 0) {
    library_->SetNotifyCallback(nullptr, nullptr);
    std::lock_guard queue(queueLock_);
    collecting_ = false;
    for (Buffer& buffer : buffers_) buffer.By = Holder::Ours;
    error = "the library would not start a stream: StreamInit answered " + std::to_string(init);
    return false;
  }
  // Target 1 is the notification target the callback is registered for; OnNotify ignores the
  // target argument.
  library_->StreamCaptureRequest(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, 1);
  for (Buffer& buffer : buffers_) {
    // The flags word is cleared before queuing, so an earlier done bit cannot be taken for a fresh
    // delivery.
    buffer.Header.SetWord(ZOLVRTHW_HEADER_FLAGS, 0);
    library_->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER, buffer.Header.Address());
  }
  library_->StreamCaptureRequest(ZOLVRTHW_STREAM_START, 0);
  streaming_ = true;
  return true;
}

void CaptureStream::Stop() {
  std::lock_guard hold(libraryLock_);
  if (!streaming_) return;
  {
    std::lock_guard queue(queueLock_);
    // Collecting stops before the stop requests, so notifications that arrive while the stream
    // winds down change holders but queue no events.
    collecting_ = false;
  }
  // A driver's order: stop the frames, take every buffer back, end.
  library_->StreamCaptureRequest(ZOLVRTHW_STREAM_STOP, 0);
  library_->StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0);
  library_->StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0);
  library_->SetNotifyCallback(nullptr, nullptr);
  streaming_ = false;
  std::lock_guard queue(queueLock_);
  // After FINI every buffer counts as this side's; events and reclaimed indexes from the ended
  // stream are dropped with them.
  for (Buffer& buffer : buffers_) buffer.By = Holder::Ours;
  events_.clear();
  reclaimed_.clear();
}

void CaptureStream::OnNotify(std::uint32_t, std::uint32_t value, void* context) {
  // context is the this pointer registered in Start.
  static_cast<CaptureStream*>(context)->Notified(value);
}

void CaptureStream::Notified(std::uint32_t value) {
  {
    std::lock_guard queue(queueLock_);
    // Values 1 to the buffer count name a buffer, following the index + 1 written in SetFormat; 0
    // or any larger value takes the unnamed branch.
    if (value >= 1 && value <= buffers_.size()) {
      Buffer& buffer = buffers_[value - 1];
      // The holder changes even when not collecting, so buffers delivered during a stop are not
      // left marked as queued.
      buffer.By = Holder::Ours;
      if (collecting_)
        events_.push_back({Event::Frame, int(value - 1), buffer.Header.Word(ZOLVRTHW_HEADER_TIME)});
    } else {
      // No buffer named: a frame that found none, or a delivery whose
      // number was lost on the way. A buffer the library marked done while
      // this side still counts it as queued is such a delivery; it comes
      // back here, or the queue would run dry one lost number at a time.
      for (std::size_t i = 0; i < buffers_.size(); ++i) {
        Buffer& buffer = buffers_[i];
        if (buffer.By == Holder::Library &&
            (buffer.Header.Word(ZOLVRTHW_HEADER_FLAGS) & ZOLVRTHW_HEADER_DONE) != 0) {
          buffer.By = Holder::Ours;
          if (collecting_) reclaimed_.push_back(int(i));
        }
      }
      // Each unnamed notification counts as one drop, even when it also reclaimed buffers.
      if (collecting_) events_.push_back({Event::Dropped, -1, 0});
    }
  }
  // The notify comes after the lock is released, so a woken Wait does not block on it at once.
  arrived_.notify_all();
}

CaptureStream::Event CaptureStream::Wait(std::chrono::milliseconds timeout) {
  Event event;
  std::vector<int> reclaimed;
  {
    std::unique_lock queue(queueLock_);
    // Flushing is checked before events, so a flush wins over frames that are waiting.
    arrived_.wait_for(queue, timeout, [this] { return flushing_ || !events_.empty(); });
    if (flushing_) {
      event.What = Event::Flushing;
      return event;
    }
    // On timeout the default Event, TimedOut with buffer -1, is returned.
    if (events_.empty()) return event;
    event = events_.front();
    events_.pop_front();
    // Reclaimed indexes are taken out under the lock and handed back after it is released, because
    // Requeue takes queueLock_ itself and std::mutex is not recursive.
    reclaimed.swap(reclaimed_);
  }
  // Reclaimed buffers go back only while a caller is waiting for events, so the queue refills on
  // the streaming thread.
  for (int buffer : reclaimed) Requeue(buffer);
  return event;
}

const std::uint8_t* CaptureStream::FrameData(int buffer) const {
  return buffers_[std::size_t(buffer)].Frame.Data();
}

void CaptureStream::Requeue(int index) {
  Buffer* buffer = nullptr;
  {
    std::lock_guard queue(queueLock_);
    // Out-of-range indexes are ignored, as are calls made when no stream collects, such as after
    // Stop.
    if (index < 0 || std::size_t(index) >= buffers_.size() || !collecting_) return;
    buffer = &buffers_[std::size_t(index)];
    if (buffer->By != Holder::Ours) return;
    // Queuing marks the buffer as on its way, so a second Requeue of the same index returns at the
    // Ours check.
    buffer->By = Holder::Queuing;
    // Cleared here, while the buffer is ours, so that a done bit left from
    // its last delivery cannot make it look delivered once queued.
    buffer->Header.SetWord(ZOLVRTHW_HEADER_FLAGS,
                           buffer->Header.Word(ZOLVRTHW_HEADER_FLAGS) & ~ZOLVRTHW_HEADER_DONE);
  }
  // queueLock_ is released before libraryLock_ is taken, so this thread never holds both in the
  // opposite order to SetFormat, Start and Stop.
  bool queued = false;
  {
    std::lock_guard hold(libraryLock_);
    // A stream stopped in between leaves queued false, and the buffer returns to Ours.
    if (streaming_)
      queued = library_->StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER,
                                              buffer->Header.Address()) == 0;
  }
  std::lock_guard queue(queueLock_);
  // A delivery may already have handed it back in between.
  if (buffer->By == Holder::Queuing) buffer->By = queued ? Holder::Library : Holder::Ours;
}

// Flushing stays set until it is cleared, so every Wait in between returns at once.
void CaptureStream::SetFlushing(bool flushing) {
  {
    std::lock_guard queue(queueLock_);
    flushing_ = flushing;
  }
  arrived_.notify_all();
}

// Events and reclaimed indexes are cleared with the buffers, so no index is left that points past
// a new, shorter buffer list.
void CaptureStream::FreeBuffers() {
  std::lock_guard queue(queueLock_);
  buffers_.clear();
  events_.clear();
  reclaimed_.clear();
  frameBytes_ = 0;
}

}  // namespace zolgst
