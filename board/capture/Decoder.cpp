/*
 * Keeps the decoder's state as the library's entry points leave it, together with a bounded record
 * of each Zol call. Every method takes mutex_, and each Zol entry point updates state_ and then
 * logs its name, arguments and result through Record. Writes of the capture control register also
 * go into controlWrites_. SetStandard, and SetWindow on window 1, both end in ApplyStandard, which
 * derives lines per field and field period. Readers get copies through State, Calls and
 * ControlWrites.
 */
#include "board/capture/Decoder.h"

#include <algorithm>

namespace board {

namespace {

// Drops the oldest entries beyond Decoder::RECORDED_CALLS_KEPT.
template <typename Entry>
void KeepLatest(std::vector<Entry>& record) {
  // Erases from the front so only the newest entries remain. Callers trim after every push, so for
  // example a size of 1025 drops just the oldest one.
  if (record.size() > Decoder::RECORDED_CALLS_KEPT)
    record.erase(record.begin(),
                 record.begin() + static_cast<std::ptrdiff_t>(record.size() -
                                                              Decoder::RECORDED_CALLS_KEPT));
}

}  // namespace

int DecoderState::VideoFirstLine() const {
  const auto& window = Windows[1];
  // Zero lines or zero width makes all three video getters answer 0, so a half-set window never
  // reports a first line or a width.
  return window.Set && window.Values[1] > 0 && window.Values[4] > 0 ? window.Values[0] : 0;
}

int DecoderState::VideoLines() const {
  const auto& window = Windows[1];
  return window.Set && window.Values[4] > 0 ? window.Values[1] : 0;
}

int DecoderState::VideoWidth() const {
  const auto& window = Windows[1];
  return window.Set && window.Values[1] > 0 ? window.Values[4] : 0;
}

bool DecoderState::HasVbiWindow() const {
  const auto& window = Windows[3];
  // A first line of 0, or a last line before the first (21 to 10), counts as no VBI window.
  return window.Set && window.Values[2] > 0 && window.Values[3] >= window.Values[2];
}

int DecoderState::VbiFirstLine() const { return HasVbiWindow() ? Windows[3].Values[2] : 0; }
int DecoderState::VbiLastLine() const { return HasVbiWindow() ? Windows[3].Values[3] : 0; }

bool DecoderState::Capturing() const {
  const auto control = Registers.find(DECODER_CAPTURE_CONTROL);
  // A register never written counts as stopped. 0x82 has bit 0x80 set and 0x02 does not.
  return Opened && control != Registers.end() && (control->second & DECODER_CAPTURE_START) != 0;
}

int DecoderState::WindowTop() const {
  const bool video = VideoLines() > 0;
  if (video && HasVbiWindow()) return std::min(VideoFirstLine(), VbiFirstLine());
  if (video) return VideoFirstLine();
  return VbiFirstLine();
}

std::uint16_t Decoder::Open(std::uint16_t openResult) {
  std::lock_guard lock(mutex_);
  // The state resets even when the open fails, but the call record is kept.
  state_ = DecoderState{};
  state_.Opened = openResult == 0;
  Record("ZolOpen", {}, openResult);
  return openResult;
}

std::uint16_t Decoder::WriteRegister(std::uint16_t address, std::uint16_t value,
                                     bool captureEnabled) {
  std::lock_guard lock(mutex_);
  if (address == DECODER_CAPTURE_CONTROL) {
    // Records whether capture was enabled at the moment of the write, so the order of decoder
    // start and capture enable can be checked.
    controlWrites_.push_back({value, captureEnabled});
    KeepLatest(controlWrites_);
  }
  state_.Registers[address] = value;
  Record("ZolWriteRegister", {address, value}, 0);
  return 0;
}

std::uint16_t Decoder::SetWindow(std::uint16_t window, const std::array<std::uint16_t, 8>& values) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint16_t> arguments{window};
  arguments.insert(arguments.end(), values.begin(), values.end());
  // Windows 0 and above 3 are refused but still recorded, with the window number ahead of the
  // eight values.
  if (window < 1 || window > 3) {
    Record("ZolSetWindow", std::move(arguments), 1);
    return 1;
  }
  state_.Windows[window].Set = true;
  state_.Windows[window].Values = values;
  // Code 5 serves a 240-line and a 288-line standard; the window decides.
  if (window == 1) ApplyStandard();
  Record("ZolSetWindow", std::move(arguments), 0);
  return 0;
}

std::uint16_t Decoder::SelectInput(std::uint16_t pin, std::uint16_t mode) {
  std::lock_guard lock(mutex_);
  // The input counts as selected even when the pin or mode is refused, so a later SetStandard is
  // applied.
  state_.InputSelected = true;
  state_.InputPin = pin;
  state_.InputMode = mode;
  const bool exists = pin >= 1 && pin <= 3 && (mode == 1 || mode == 4 || mode == 5);
  Record("ZolSelectInput", {pin, mode}, exists ? 0 : 1);
  return exists ? 0 : 1;
}

std::uint16_t Decoder::SetStandard(std::uint16_t code) {
  std::lock_guard lock(mutex_);
  const bool known = code <= 3 || code == 5 || code == 7 || code == 9;
  // Codes 4, 6, 8 and above 9 are unknown.
  const bool applied = known && state_.InputSelected;
  if (applied) {
    state_.StandardCode = code;
    // The windows count lines of the old standard's field.
    state_.Windows[1] = DecoderWindow{};
    state_.Windows[3] = DecoderWindow{};
    // The VBI setup goes too, so PrepareVbi and SetVbiOutput must follow the standard.
    state_.VbiPrepareA = state_.VbiPrepareB = 0;
    state_.VbiOutputKind = state_.VbiOutputCount = 0;
    ApplyStandard();
  }
  Record("ZolSetStandard", {code}, applied ? 0 : 1);
  return applied ? 0 : 1;
}

void Decoder::ApplyStandard() {
  bool lines288 = false;
  switch (state_.StandardCode) {
    case 0:
    case 2:
      lines288 = true;
      break;
    case 5:
      // Exactly 288 lines is needed: a window of 286 lines under code 5 gives 240. It is
      // re-evaluated whenever window 1 is set.
      lines288 = state_.Windows[1].Set && state_.Windows[1].Values[1] == 288;
      break;
    default:
      break;
  }
  state_.LinesPerField = lines288 ? 288 : 240;
  // 20000 us is 50 fields per second; 16683 us is about 59.94.
  state_.FieldPeriodUs = lines288 ? 20000 : 16683;
}

std::uint16_t Decoder::PrepareVbi(std::uint16_t a, std::uint16_t b) {
  std::lock_guard lock(mutex_);
  // A new VBI setup: window and output come after it.
  state_.Windows[3] = DecoderWindow{};
  state_.VbiOutputKind = state_.VbiOutputCount = 0;
  state_.VbiPrepareA = a;
  state_.VbiPrepareB = b;
  Record("ZolPrepareVbi", {a, b}, 0);
  return 0;
}

std::uint16_t Decoder::SetVbiOutput(std::uint16_t kind, std::uint16_t count) {
  std::lock_guard lock(mutex_);
  state_.VbiOutputKind = kind;
  state_.VbiOutputCount = count;
  Record("ZolSetVbiOutput", {kind, count}, 0);
  return 0;
}

std::uint16_t Decoder::SetPictureAttribute(std::uint16_t one, std::uint16_t attribute,
                                           std::uint16_t value) {
  std::lock_guard lock(mutex_);
  // A repeated attribute overwrites its value. The first argument is only recorded.
  state_.PictureAttributes[attribute] = value;
  Record("ZolSetPictureAttribute", {one, attribute, value}, 0);
  return 0;
}

DecoderState Decoder::State() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so the caller gets a consistent snapshot.
  return state_;
}

std::vector<DecoderCall> Decoder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<DecoderControlWrite> Decoder::ControlWrites() const {
  std::lock_guard lock(mutex_);
  return controlWrites_;
}

void Decoder::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  // State is untouched; only the records go.
  controlWrites_.clear();
}

void Decoder::Reset() {
  std::lock_guard lock(mutex_);
  state_ = DecoderState{};
  calls_.clear();
  controlWrites_.clear();
}

void Decoder::Record(const char* name, std::vector<std::uint16_t> arguments, std::uint16_t result) {
  // Runs with the caller's lock already held.
  calls_.push_back(DecoderCall{name, std::move(arguments), result});
  KeepLatest(calls_);
}

}  // namespace board
