#pragma once
// What the decoder writes into the VBI rows of a captured field: the surface
// lines above the active video (field lines from the window top up to the
// video window's first line). Rows inside the decoder's VBI window (window 3)
// carry the broadcast's VBI content (VbiSignal) in the form the decoder was
// told (ZolSetVbiOutput): kind 1 on 240-line standards writes 1100 raw
// samples a line, anything else the sliced form (64 bytes as 64 16-bit
// units). Rows outside the VBI window are blank.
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

#include "board/Decoder.h"
#include "board/VbiSignal.h"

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
  bool Started = false;
  std::uint64_t LastSequence = 0;
  int Lines = 0;
  bool Raw = false;
  VbiSignal Signal;
  std::vector<std::uint8_t> Decoded;
  std::vector<std::uint8_t> RawSamples;
};

}  // namespace board
