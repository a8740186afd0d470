/*
 * Feeds the board's VBI rows from a VbiSignal. BeginField prepares one field's decoded lines, plus
 * raw samples when the decoder asks for raw NTSC output. WriteRow then copies the row for a field
 * line, sliced or raw, into the capture output. The signal restarts, with faults reread from the
 * settings, whenever fields stop arriving in sequence or the line count or output kind changes.
 */
#include "board/VbiSource.h"

#include <algorithm>
#include <cstring>

#include "board/Board.h"

namespace board {

namespace {

VbiFaults FaultsFrom(const BoardSettings& settings) {
  VbiFaults faults;
  faults.CounterJumpEvery = settings.VbiCounterJumpEvery;
  faults.LineNumberErrorEvery = settings.VbiLineNumberErrorEvery;
  faults.OverwriteEvery = settings.VbiOverwriteEvery;
  faults.FramingError1BitEvery = settings.FramingError1BitEvery;
  faults.FramingErrorMultiBitEvery = settings.FramingErrorMultiBitEvery;
  return faults;
}

}  // namespace

void VbiSource::BeginField(const VbiFieldContext& context) {
  const DecoderState& decoder = *context.Decoder;
  const int lines = decoder.LinesPerField == 240 ? NTSC_VBI_LINES : PAL_VBI_LINES;
  const bool raw = lines == NTSC_VBI_LINES && decoder.VbiOutputKind == 1;
  // Two fields per frame: frame 10 parity 1 gives 21, so frame 11 parity 0 must give 22.
  const std::uint64_t sequence = std::uint64_t(context.Frame) * 2 + std::uint64_t(context.Parity);
  if (!Started || sequence != LastSequence + 1 || lines != Lines || raw != Raw) {
    Signal.SetFaults(FaultsFrom(Board::Instance().Settings()));
    Signal.Restart();
    Started = true;
    Lines = lines;
    Raw = raw;
  }
  LastSequence = sequence;
  Decoded.resize(std::size_t(lines) * VBI_DECODED_LINE_BYTES);
  Signal.NextField(context.Parity, lines, Decoded.data());
  if (raw) {
    RawSamples.resize(std::size_t(NTSC_VBI_LINES) * VBI_RAW_SAMPLES);
    Signal.RawField(RawSamples.data());
  }
}

void VbiSource::WriteRow(const VbiFieldContext& context, int row, int fieldLine, std::uint8_t* out,
                         std::size_t bytes) {
  (void)row;
  // Rows outside the VBI window, or beyond the field's lines, stay zeroed.
  std::memset(out, 0, bytes);
  const DecoderState& decoder = *context.Decoder;
  if (!decoder.HasVbiWindow() || fieldLine > decoder.VbiLastLine()) return;
  // k indexes the field's lines from the window's first line.
  const int k = fieldLine - decoder.VbiFirstLine();
  if (k < 0 || k >= Lines) return;
  if (Raw) {
    // Copies at most one line of samples, truncated to the row's size.
    std::memcpy(out, RawSamples.data() + std::size_t(k) * VBI_RAW_SAMPLES,
                std::min<std::size_t>(bytes, VBI_RAW_SAMPLES));
    return;
  }
  std::uint8_t units[VBI_SLICED_LINE_BYTES];
  EncodeSlicedLine(Decoded.data() + std::size_t(k) * VBI_DECODED_LINE_BYTES, units);
  std::memcpy(out, units, std::min<std::size_t>(bytes, VBI_SLICED_LINE_BYTES));
}

}  // namespace board
