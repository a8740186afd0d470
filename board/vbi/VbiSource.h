#pragma once
// What the decoder writes into the VBI rows of a captured field: the surface
// lines above the active video (field lines from the window top up to the
// video window's first line). Rows inside the decoder's VBI window (window 3)
// carry the broadcast's VBI content (VbiSignal) in the form the decoder was
// told (ZolSetVbiOutput): kind 1 on 240-line standards writes 1100 raw
// samples a line, kind 2 the sliced form (64 bytes as 64 16-bit units), any
// other kind nothing. Rows outside the VBI window are blank.
//
// The window decides the number of lines and their line numbers: the first
// field's lines are window values [2]..[3], the second field's first line
// is value [0] in frame numbering; on 525-line standards the decoder numbers
// lines three lower. The services (NABTS and captions on 240-line
// standards, teletext on 288-line ones) sit on fixed field lines and reach
// the window only when ZolPrepareVbi prepared the slicer for them (386 for
// 525-line services, 1 for 625-line ones). The field identifier marks the
// first field of each frame: parity 0, or parity 1 with [Vbi] FirstField=1
// (a broadcast whose frames begin with the other field).
//
// The content starts over (field 1, frame counter 0) whenever capture
// resumes after a pause: a field that does not follow the last one written,
// or a change of standard or VBI output. The [Faults] Vbi* settings are read
// then.
//
// Engine thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/capture/Decoder.h"
#include "board/vbi/VbiSignal.h"

namespace board {

struct VbiFieldContext {
  std::uint32_t Frame = 0;  // frame number of the field
  int Parity = 0;
  const DecoderState* Decoder = nullptr;  // standard, VBI window and output mode
};

class VbiSource {
 public:
  // Called once per field before its rows, so per-field state can advance.
  void BeginField(const VbiFieldContext& context);
  // Writes surface row `row` (field line fieldLine) of the field: bytes
  // bytes at out (the surface's line length; the row must not be exceeded).
  void WriteRow(const VbiFieldContext& context, int row, int fieldLine, std::uint8_t* out,
                std::size_t bytes);

  // The next field starts the content over. Not while the engine runs.
  void Restart() { Started = false; }
  // Fields written since the content last started over.
  int FieldsSinceRestart() const { return Signal.FieldNumber(); }

 private:
  enum class Output { None, Sliced, Raw };
  bool Started = false;
  std::uint64_t LastSequence = 0;
  int Lines = 0;
  Output Form = Output::None;
  VbiSignal Signal;
  std::vector<std::uint8_t> Decoded;
  std::vector<std::uint8_t> RawSamples;
};

}  // namespace board
