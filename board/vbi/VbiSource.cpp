#include "board/vbi/VbiSource.h"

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
  faults.TeletextFirst = settings.TeletextFirstLine;
  faults.TeletextLines = settings.TeletextLines;
  return faults;
}

// ZolPrepareVbi's first value prepares the slicer for a family of services:
// 386 for those of 525-line standards, 1 for those of 625-line standards.
constexpr std::uint16_t PREPARE_525_LINE_SERVICES = 386;
constexpr std::uint16_t PREPARE_625_LINE_SERVICES = 1;
// ZolSetVbiOutput's kind: 1 raw samples (240-line standards only), 2 sliced.
constexpr std::uint16_t OUTPUT_RAW = 1;
constexpr std::uint16_t OUTPUT_SLICED = 2;
// The decoder numbers the lines of 525-line standards from the first
// equalising pulse, three lines before the window's numbering.
constexpr int NTSC_NUMBERING_OFFSET = 3;

// The window as the decoder applies it to this field: window 3's values
// [2]..[3] are the first field's lines (which also place the rows in the
// surface), [0] the second field's first line in frame numbering.
VbiLayout LayoutOf(const DecoderState& decoder, int parity, int firstFieldParity) {
  VbiLayout layout;
  const auto& values = decoder.Windows[3].Values;
  layout.StandardLines = decoder.LinesPerField;
  layout.Lines = std::min(decoder.VbiLastLine() - decoder.VbiFirstLine() + 1, MAX_VBI_LINES);
  layout.FirstFieldLine = decoder.VbiFirstLine();
  const int offset = decoder.LinesPerField == 240 ? NTSC_NUMBERING_OFFSET : 0;
  layout.FirstNumber = (parity == 0 ? values[2] : values[0]) - offset;
  layout.FirstFieldOfFrame = parity == firstFieldParity;
  layout.Services = decoder.VbiPrepareA == (decoder.LinesPerField == 240
                                                ? PREPARE_525_LINE_SERVICES
                                                : PREPARE_625_LINE_SERVICES);
  return layout;
}

}  // namespace

void VbiSource::BeginField(const VbiFieldContext& context) {
  const DecoderState& decoder = *context.Decoder;
  const BoardSettings settings = Board::Instance().Settings();
  Output output = Output::None;
  if (decoder.HasVbiWindow() && decoder.VbiOutputKind == OUTPUT_SLICED) output = Output::Sliced;
  if (decoder.HasVbiWindow() && decoder.VbiOutputKind == OUTPUT_RAW && decoder.LinesPerField == 240)
    output = Output::Raw;
  const VbiLayout layout = LayoutOf(decoder, context.Parity, settings.VbiFirstField);
  const int lines = output == Output::None ? 0 : layout.Lines;
  const std::uint64_t sequence = std::uint64_t(context.Frame) * 2 + std::uint64_t(context.Parity);
  if (!Started || sequence != LastSequence + 1 || lines != Lines || output != Form) {
    Signal.SetFaults(FaultsFrom(settings));
    Signal.Restart();
    Started = true;
    Lines = lines;
    Form = output;
  }
  LastSequence = sequence;
  if (output == Output::None) return;
  Decoded.resize(std::size_t(lines) * VBI_DECODED_LINE_BYTES);
  Signal.NextField(layout, Decoded.data());
  if (output == Output::Raw) {
    RawSamples.resize(std::size_t(NTSC_VBI_LINES) * VBI_RAW_SAMPLES);
    Signal.RawField(RawSamples.data());
  }
}

void VbiSource::WriteRow(const VbiFieldContext& context, int row, int fieldLine, std::uint8_t* out,
                         std::size_t bytes) {
  (void)row;
  std::memset(out, 0, bytes);
  const DecoderState& decoder = *context.Decoder;
  if (Form == Output::None || !decoder.HasVbiWindow() || fieldLine > decoder.VbiLastLine()) return;
  const int k = fieldLine - decoder.VbiFirstLine();
  if (k < 0 || k >= Lines) return;
  if (Form == Output::Raw) {
    if (k >= NTSC_VBI_LINES) return;
    std::memcpy(out, RawSamples.data() + std::size_t(k) * VBI_RAW_SAMPLES,
                std::min<std::size_t>(bytes, VBI_RAW_SAMPLES));
    return;
  }
  std::uint8_t units[VBI_SLICED_LINE_BYTES];
  EncodeSlicedLine(Decoded.data() + std::size_t(k) * VBI_DECODED_LINE_BYTES, units);
  std::memcpy(out, units, std::min<std::size_t>(bytes, VBI_SLICED_LINE_BYTES));
}

}  // namespace board
