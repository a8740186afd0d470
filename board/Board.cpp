#include "board/Board.h"

#include "board/capture/Tuner.h"
#include "board/display/BlitEngine.h"
#include "board/sources/AdjustedSource.h"
#include "board/sources/PatternSource.h"
#include "board/sources/Y4mSource.h"

namespace board {
namespace {

// The stream "zolsim.ini" [Source] asks for; null for the test pattern.
// Opening a stream may wait for its first frame (a pipe), so callers do it
// outside the board's lock.
std::shared_ptr<VideoSource> ConfiguredSource(const BoardSettings& settings) {
  if (settings.Source == BoardSettings::SourceKind::Y4m)
    return Y4mSource::OpenOrNoSignal(settings.SourceFile);
  return nullptr;
}

bool SameSource(const BoardSettings& a, const BoardSettings& b) {
  return a.Source == b.Source && a.SourceFile == b.SourceFile;
}

}  // namespace

Board& Board::Instance() {
  static Board board;
  return board;
}

Board::Board() : settings_(BoardSettings::Load()), source_(ConfiguredSource(settings_)) {
  if (!memory_.Resize(settings_.VideoMemory)) memory_.Resize(VIDEO_MEMORY_MIN);
  engine_ = std::make_unique<CaptureEngine>(*this);
  device_ = std::make_unique<KernelDevice>(*this);
  display_ = std::make_unique<DisplayController>(*this);
}

Board::~Board() {
  BlitEngine::Instance().Stop();
  engine_->Stop();
  display_.reset();
  device_.reset();
  engine_.reset();
}

void Board::ReloadSettings() {
  const BoardSettings settings = BoardSettings::Load();
  bool sourceChanged = false;
  {
    std::lock_guard lock(mutex_);
    sourceChanged = !SameSource(settings, settings_);
    settings_ = settings;
    // With surfaces still in it the memory keeps its size; Resize refuses.
    memory_.Resize(settings.VideoMemory);
  }
  // A stream is opened once per change of [Source], so standard input is
  // never asked for a second header.
  if (sourceChanged) SetVideoSource(ConfiguredSource(settings));
}

BoardSettings Board::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

bool Board::Reset() {
  if (device_->OpenHandles() > 0 || memory_.Allocations() > 0) return false;
  engine_->Stop();
  engine_->SetFieldEvent(nullptr);
  engine_->SetBufferList(nullptr);
  engine_->ResetCounters();
  engine_->ResetSequence();
  device_->ClearRecordedCalls();
  decoder_.Reset();
  registers_.Reset();
  display_->ResetScanout();
  reinsertion_.Clear();
  display_->ReloadDriverState();
  Tuner::Instance().Reset();
  SetVideoSource(nullptr);
  {
    std::lock_guard lock(mutex_);
    tunedLabelled_ = false;
    tunedLabel_ = 0;
    tunedSource_.reset();
    settings_.Source = BoardSettings::SourceKind::Pattern;
    settings_.SourceFile.clear();
  }
  ReloadSettings();  // opens the configured stream again, if any
  return true;
}

void Board::SetVideoSource(std::shared_ptr<VideoSource> source) {
  std::lock_guard lock(mutex_);
  source_ = std::move(source);
}

void Board::SetTunedPattern(std::uint16_t label) {
  std::lock_guard lock(mutex_);
  tunedLabelled_ = true;
  tunedLabel_ = label;
  tunedSource_.reset();
}

void Board::SetTunedSource(std::shared_ptr<VideoSource> source) {
  std::lock_guard lock(mutex_);
  tunedSource_ = std::move(source);
}

Board::InputPicture Board::Input(int pin, int mode) const {
  const bool compositeMode = mode == 4;
  const bool ycMode = mode == 1 || mode == 5;
  InputPicture picture;
  if (pin < 1 || pin > BoardSettings::INPUT_PINS || (!compositeMode && !ycMode)) return picture;
  std::shared_ptr<VideoSource> source;
  {
    std::lock_guard lock(mutex_);
    // Which of the pin's signals the decoder gets: with one signal on the
    // pin, that one (read in the other kind of mode it has no colour);
    // with two, the one the mode reads.
    bool yc = ycMode;
    switch (settings_.Pins[pin - 1]) {
      case BoardSettings::PinSignal::None:
        return picture;
      case BoardSettings::PinSignal::Composite:
        yc = false;
        picture.NoColour = ycMode;
        break;
      case BoardSettings::PinSignal::SVideo:
        yc = true;
        picture.NoColour = compositeMode;
        break;
      case BoardSettings::PinSignal::Any:
        break;
    }
    if (!yc && pin == settings_.TunerPin) {
      if (tunedSource_) {
        source = tunedSource_;
      } else if (tunedLabelled_) {
        source = std::make_shared<PatternSource>(pin, false, tunedLabel_);
      } else {
        source = std::make_shared<PatternSource>(pin, false);
      }
    } else {
      source = source_ ? source_ : std::make_shared<PatternSource>(pin, yc);
    }
  }
  picture.Source = AdjustedSource::Wrap(
      std::move(source), PictureAttributes::From(decoder_.State().PictureAttributes));
  return picture;
}

}  // namespace board
