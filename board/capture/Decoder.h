#pragma once
// The ZOL video decoder as the board sees it: what the control library
// (ZolApi32) told it, and the record of every call for tests. The library's
// entry points forward here; the capture engine reads a snapshot per field.
//
// The decoder's setup is layered, and it applies each call as the part
// does, so a setup made in the wrong order is a wrong picture:
//   - ZolOpen initialises the decoder: everything it was told before is
//     gone (no input, NTSC, windows closed, no VBI setup, neutral picture
//     attributes, capture stopped).
//   - ZolSelectInput chooses pin and mode and keeps the rest: the input can
//     change while capturing.
//   - ZolSetStandard needs an input to lock to: before the first
//     ZolSelectInput after ZolOpen (or power-on) it is lost (answers 1). A
//     new standard has fields of other lines, so it closes the video window
//     (1), the VBI window (3) and the VBI setup: they must come after it.
//   - ZolPrepareVbi begins a VBI setup: the VBI window and output set before
//     it are closed.
//   - ZolSelectInput with a pin (1-3) or mode (1, 4, 5) the decoder does
//     not have answers 1; the decoder then sees no signal.
//
// Any thread; calls are serialised by an internal lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace board {

// One ZolApi32 call: its name as the library exports it ("ZolSetWindow"),
// the arguments in order and the result it answered.
struct DecoderCall {
  std::string Name;
  std::vector<std::uint16_t> Arguments;
  std::uint16_t Result = 0;

  bool operator==(const DecoderCall&) const = default;
};

// A write of the capture control register 0x150, with whether the capture
// engine's buffers were enabled (bit 30 of 0xD4) at that moment: the
// decoder must run before capture is enabled and stop after it is disabled.
struct DecoderControlWrite {
  std::uint16_t Value = 0;
  bool CaptureEnabled = false;
  bool operator==(const DecoderControlWrite&) const = default;
};

// A decoder window (ZolSetWindow): the eight values after the window number.
// Window 1 is the video window: Values[0] = first field line, [1] = lines,
// [4] = width in pixels. Window 3 is the VBI window: [2] = first VBI line,
// [3] = last VBI line. Window 2 is stored only.
struct DecoderWindow {
  bool Set = false;
  std::array<std::uint16_t, 8> Values{};
};

struct DecoderState {
  bool Opened = false;
  int StandardCode = 1;        // last ZolSetStandard code; NTSC until told
  int LinesPerField = 240;     // from the standard (see Decoder::SetStandard)
  int FieldPeriodUs = 16683;
  bool InputSelected = false;  // ZolSelectInput since ZolOpen (or power-on)
  int InputPin = 0;
  int InputMode = 0;
  std::array<DecoderWindow, 4> Windows{};  // index = window number
  std::uint16_t VbiPrepareA = 0, VbiPrepareB = 0;
  std::uint16_t VbiOutputKind = 0, VbiOutputCount = 0;
  std::map<std::uint16_t, std::uint16_t> PictureAttributes;  // attribute -> value
  std::map<std::uint16_t, std::uint16_t> Registers;          // ZolWriteRegister

  // The video window's geometry, or 0 when it captures nothing.
  int VideoFirstLine() const;
  int VideoLines() const;
  int VideoWidth() const;
  // First field line written to memory: the smaller of the video window's
  // first line and the VBI window's first line.
  int WindowTop() const;
  bool HasVbiWindow() const;
  int VbiFirstLine() const;
  int VbiLastLine() const;
  // The decoder delivers fields only after a successful ZolOpen and between
  // the start (bit 7 of register 0x150, written as 0x82) and the stop (0x02).
  bool Capturing() const;
};

inline constexpr std::uint16_t DECODER_CAPTURE_CONTROL = 0x150;
inline constexpr std::uint16_t DECODER_CAPTURE_START = 0x80;

class Decoder {
 public:
  // openResult is what ZolOpen answers (the [Board] DecoderOpenResult setting).
  std::uint16_t Open(std::uint16_t openResult);
  // captureEnabled: the capture engine's enable at the time of the write.
  std::uint16_t WriteRegister(std::uint16_t address, std::uint16_t value,
                              bool captureEnabled = false);
  std::uint16_t SetWindow(std::uint16_t window, const std::array<std::uint16_t, 8>& values);
  std::uint16_t SelectInput(std::uint16_t pin, std::uint16_t mode);
  // Codes 1, 9, 7, 3: 240 lines, 16683 us. 0, 2: 288 lines, 20000 us.
  // 5 serves two standards (240 and 288 lines): the decoder takes 288 lines
  // when the video window asks for 288 lines, else 240. Unknown codes, and
  // any code before an input is selected, change nothing (answer 1).
  std::uint16_t SetStandard(std::uint16_t code);
  std::uint16_t PrepareVbi(std::uint16_t a, std::uint16_t b);
  std::uint16_t SetVbiOutput(std::uint16_t kind, std::uint16_t count);
  std::uint16_t SetPictureAttribute(std::uint16_t one, std::uint16_t attribute, std::uint16_t value);

  DecoderState State() const;
  // What the decoder was told, in order: the latest RECORDED_CALLS_KEPT
  // calls (and control writes), so that a process that opens the board
  // again and again does not grow without end.
  static constexpr std::size_t RECORDED_CALLS_KEPT = 1024;
  std::vector<DecoderCall> Calls() const;
  std::vector<DecoderControlWrite> ControlWrites() const;
  // Forgets the calls and the control writes.
  void ClearCalls();
  // Back to the power-on state, calls cleared.
  void Reset();

 private:
  void Record(const char* name, std::vector<std::uint16_t> arguments, std::uint16_t result);
  void ApplyStandard();

  mutable std::mutex mutex_;
  DecoderState state_;
  std::vector<DecoderCall> calls_;
  std::vector<DecoderControlWrite> controlWrites_;
};

}  // namespace board
