#include "board/Board.h"

#include "board/sources/AdjustedSource.h"
#include "board/sources/PatternSource.h"
#include "board/sources/Y4mSource.h"

namespace board {
namespace {

// The source "zolsim.ini" [Source] asks for. Opening a stream may wait for
// its first frame (a pipe), so callers do it outside the board's lock.
std::shared_ptr<VideoSource> ConfiguredSource(const BoardSettings& settings) {
  if (settings.Source == BoardSettings::SourceKind::Y4m)
    return Y4mSource::OpenOrNoSignal(settings.SourceFile);
  return std::make_shared<PatternSource>();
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
  SetVideoSource(std::make_shared<PatternSource>());
  {
    std::lock_guard lock(mutex_);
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

std::shared_ptr<VideoSource> Board::Source() const {
  std::shared_ptr<VideoSource> source;
  {
    std::lock_guard lock(mutex_);
    source = source_;
  }
  return AdjustedSource::Wrap(std::move(source),
                              PictureAttributes::From(decoder_.State().PictureAttributes));
}

}  // namespace board
