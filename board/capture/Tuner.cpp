/*
 * Turns a channel's entry in section [Tuner] of the settings file into the board's tuned picture:
 * a labelled test pattern, the no-signal source or a looped file. The setters hold tuneMutex_ for
 * a whole tuning and mutex_ only while changing state_. Tune reads the state back through State().
 */
#include "board/capture/Tuner.h"

#include <algorithm>
#include <cctype>

#include "board/Board.h"
#include "board/BoardSettings.h"
#include "board/sources/NoSignalSource.h"
#include "board/sources/Y4mSource.h"
#include "platform/base/Profile.h"

namespace board {

namespace {

constexpr const char* SECTION = "Tuner";

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ReadKey(const std::string& key, const char* def) {
  char buffer[4096] = {};
  platform::GetPrivateProfileString(SECTION, key.c_str(), def, buffer, sizeof buffer,
                                    SETTINGS_FILE);
  return buffer;
}

}  // namespace

Tuner& Tuner::Instance() {
  static Tuner tuner;
  return tuner;
}

std::uint16_t Tuner::Label(bool cable, std::uint16_t channel) {
  // Example: cable channel 5 gives 0x8005. Channel 0x8001 on broadcast gives 0x0001, because bit
  // 15 of the channel is dropped.
  return static_cast<std::uint16_t>((cable ? 0x8000 : 0) | (channel & 0x7FFF));
}

std::string Tuner::ChannelContent(std::uint16_t channel) {
  // Any Default other than "none", in any case, means pattern; for example "Off" shows the
  // pattern.
  const std::string fallback = Lower(ReadKey("Default", "pattern")) == "none" ? "none" : "pattern";
  const std::string content = ReadKey("Channel" + std::to_string(channel), "");
  if (content.empty()) return fallback;
  const std::string lower = Lower(content);
  // The two keywords are matched in any case and returned in lower case ("PATTERN" becomes
  // "pattern"). Anything else is taken as a path and kept as written.
  return lower == "pattern" || lower == "none" ? lower : content;
}

void Tuner::SetCable(bool cable) {
  std::lock_guard tuning(tuneMutex_);
  {
    std::lock_guard lock(mutex_);
    state_.Cable = cable;
  }
  Tune();
}

void Tuner::SetChannel(std::uint16_t channel) {
  std::lock_guard tuning(tuneMutex_);
  {
    std::lock_guard lock(mutex_);
    state_.Channel = channel;
  }
  Tune();
}

Tuner::TunerState Tuner::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void Tuner::Reset() {
  std::lock_guard tuning(tuneMutex_);
  std::lock_guard lock(mutex_);
  // Nothing is retuned here; the board keeps showing what was tuned last.
  state_ = TunerState{};
}

void Tuner::Tune() {
  // Reads through State(), which takes mutex_ itself, so the caller must hold only tuneMutex_;
  // std::mutex is not recursive.
  const TunerState tuned = State();
  const std::string content = ChannelContent(tuned.Channel);
  Board& board = Board::Instance();
  if (content == "pattern") {
    board.SetTunedPattern(Label(tuned.Cable, tuned.Channel));
  } else if (content == "none") {
    board.SetTunedSource(std::make_shared<NoSignalSource>());
  } else {
    board.SetTunedSource(Y4mSource::OpenOrNoSignal(content));
  }
}

}  // namespace board
