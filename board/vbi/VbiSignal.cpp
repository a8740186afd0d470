/*
 * Produces the VBI window of each simulated field as decoded 64-byte lines. It can also produce
 * the matching raw samples. NextField first advances the field number and applies any counter-jump
 * fault. It then zeroes the window, writes NTSC or PAL service data by the layout's standard, and
 * writes the line headers last. It advances the frame counter after a frame's second field. Faults
 * fire through Due on the current field number, and RawField reuses that number, so it must follow
 * the NextField for the same field.
 */
#include "board/vbi/VbiSignal.h"

#include <bit>
#include <cstring>

namespace board {

int FirstVbiLineNumber(int parity, int vbiLines) {
  if (parity == 0) return 7;
  return vbiLines == NTSC_VBI_LINES ? 270 : 320;
}

VbiLayout StandardVbiLayout(int parity, int vbiLines) {
  VbiLayout layout;
  // Only a 12-line window counts as 240-line; any other count, 16 included, selects 288-line
  // services.
  layout.StandardLines = vbiLines == NTSC_VBI_LINES ? 240 : 288;
  layout.Lines = vbiLines;
  layout.FirstFieldLine =
      vbiLines == NTSC_VBI_LINES ? NTSC_VBI_FIRST_FIELD_LINE : PAL_VBI_FIRST_FIELD_LINE;
  layout.FirstNumber = FirstVbiLineNumber(parity, vbiLines);
  layout.FirstFieldOfFrame = parity == 0;
  return layout;
}

namespace {

// Window line of a field line, or -1 outside the window.
int WindowLine(const VbiLayout& layout, int fieldLine) {
  const int k = fieldLine - layout.FirstFieldLine;
  return k >= 0 && k < layout.Lines ? k : -1;
}

}  // namespace

std::uint8_t CaptionCharacter(char character) {
  std::uint8_t value = static_cast<std::uint8_t>(character) & 0x7F;
  // Forces odd parity: 'A' (0x41) has two bits set, so it becomes 0xC1.
  if (std::popcount(value) % 2 == 0) value |= 0x80;
  return value;
}

std::uint32_t CaptionWord(std::uint8_t first, std::uint8_t second) {
  std::uint32_t bits = first | (std::uint32_t(second) << 8);
  std::uint32_t word = 0;
  // Each caption bit and its complement, so the two bits of a pair are never
  // alike and a reader that takes the wrong one of them reads nonsense.
  for (int j = 0; j < 16; ++j) word |= (bits & (1u << j)) ? 1u << (2 * j) : 2u << (2 * j);
  return word;
}

void EncodeSlicedLine(const std::uint8_t decoded[VBI_DECODED_LINE_BYTES],
                      std::uint8_t units[VBI_SLICED_LINE_BYTES]) {
  for (int i = 0; i < VBI_DECODED_LINE_BYTES; ++i) {
    // For example, i = 0 gives noise 3, so decoded 0xA5 becomes units 0xA3 and 0x5C. The second
    // byte's low nibble is the noise inverted.
    std::uint8_t noise = static_cast<std::uint8_t>((i * 5 + 3) & 0x0F);
    units[2 * i] = static_cast<std::uint8_t>((decoded[i] & 0xF0) | noise);
    units[2 * i + 1] = static_cast<std::uint8_t>((decoded[i] << 4) | (noise ^ 0x0F));
  }
}

void VbiSignal::Restart() {
  Field = 0;
  Counter = 0;
  CaptionPosition = 0;
}

void VbiSignal::NextField(int parity, int lines, std::uint8_t* decoded) {
  NextField(StandardVbiLayout(parity, lines), decoded);
}

void VbiSignal::NextField(const VbiLayout& layout, std::uint8_t* decoded) {
  // Incremented first, so the first field after Restart is number 1 and Due tests the field being
  // built.
  ++Field;
  // A jump leaves the counter one frame ahead from this field on, so the
  // reader sees exactly one unexpected counter per jump.
  if (Due(Faults.CounterJumpEvery)) Counter = (Counter + 1) & 0x1F;
  // Lines without a service stay zero from byte 2 on, which means no data.
  std::memset(decoded, 0, std::size_t(layout.Lines) * VBI_DECODED_LINE_BYTES);
  // With Services off, only the headers are written.
  if (layout.Services && layout.StandardLines == 240)
    WriteNtscData(layout, decoded);
  else if (layout.Services)
    WritePalData(layout, decoded);
  // Written after the data. The services start at byte 2, so nothing they wrote is overwritten.
  WriteHeaders(layout, decoded);
  // The counter moves on after the second field of a frame.
  if (!layout.FirstFieldOfFrame) Counter = (Counter + 1) & 0x1F;
}

void VbiSignal::WriteHeaders(const VbiLayout& layout, std::uint8_t* decoded) const {
  const int identifier = layout.FirstFieldOfFrame ? 1 : 0;
  // For example, counter 5 in a first field gives (5 << 3) | (1 << 2) = 0x2C.
  std::uint8_t header = static_cast<std::uint8_t>((Counter << 3) | (identifier << 2));
  for (int k = 0; k < layout.Lines; ++k) {
    int number = layout.FirstNumber + k;
    decoded[k * VBI_DECODED_LINE_BYTES] = static_cast<std::uint8_t>(header | ((number >> 8) & 3));
    decoded[k * VBI_DECODED_LINE_BYTES + 1] = static_cast<std::uint8_t>(number & 0xFF);
  }
  // With an empty window there is no line to corrupt, so the faults below are skipped.
  if (layout.Lines == 0) return;
  if (Due(Faults.LineNumberErrorEvery)) decoded[1] ^= 0x01;
  if (Due(Faults.OverwriteEvery)) {
    // The last line already holds the next field's header: the other field
    // identifier, and after a second field the next frame's counter.
    int nextCounter = identifier == 0 ? (Counter + 1) & 0x1F : Counter;
    std::uint8_t& last = decoded[(layout.Lines - 1) * VBI_DECODED_LINE_BYTES];
    // Keeps the line number's top two bits (last & 3).
    last = static_cast<std::uint8_t>((nextCounter << 3) | ((1 - identifier) << 2) | (last & 3));
  }
}

void VbiSignal::WriteNabtsPacket(int line, std::uint8_t* packet) const {
  for (int i = 0; i < NABTS_DATA_BYTES; ++i)
    packet[i] = static_cast<std::uint8_t>(Field * 7 + line * 13 + i * 29 + (i == 0 ? 0x55 : 0));
}

void VbiSignal::WriteNtscData(const VbiLayout& layout, std::uint8_t* decoded) {
  for (int n = 0; n < NTSC_NABTS_LINES; ++n) {
    const int line = NTSC_NABTS_FIRST + n;
    const int k = WindowLine(layout, NTSC_VBI_FIRST_FIELD_LINE + line);
    if (k < 0) continue;
    std::uint8_t* data = decoded + k * VBI_DECODED_LINE_BYTES + 2;
    data[0] = NABTS_FRAMING_CODE;
    if (n == 0 && Due(Faults.FramingError1BitEvery)) data[0] = NABTS_FRAMING_1BIT_ERROR;
    if (n == 1 && Due(Faults.FramingErrorMultiBitEvery)) data[0] = NABTS_FRAMING_MULTIBIT_ERROR;
    WriteNabtsPacket(line, data + 1);
  }

  // Captions only appear in the first field of a frame.
  if (!layout.FirstFieldOfFrame) return;
  const char* text = CAPTION_TEXT;
  int length = static_cast<int>(std::strlen(text));
  std::uint8_t first = CaptionCharacter(text[CaptionPosition % length]);
  std::uint8_t second = CaptionCharacter(text[(CaptionPosition + 1) % length]);
  // The text advances before the window check, so captions outside the window still consume
  // characters. Because the text's length is odd, one pair wraps across its end.
  CaptionPosition = (CaptionPosition + 2) % length;
  const int k = WindowLine(layout, NTSC_VBI_FIRST_FIELD_LINE + NTSC_CAPTION_INDEX);
  if (k < 0) return;
  std::uint32_t word = CaptionWord(first, second);
  std::uint8_t* caption = decoded + k * VBI_DECODED_LINE_BYTES + 2;
  caption[0] = CAPTION_MARKER;
  // The word goes in low byte first, into decoded bytes 3 to 6.
  for (int i = 0; i < 4; ++i) caption[1 + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

void VbiSignal::WritePalData(const VbiLayout& layout, std::uint8_t* decoded) const {
  // The lines come from the faults settings, not from PAL_TELETEXT_FIRST and PAL_TELETEXT_LINES,
  // so tests can move them.
  for (int n = 0; n < Faults.TeletextLines; ++n) {
    const int line = Faults.TeletextFirst + n;
    const int k = WindowLine(layout, PAL_VBI_FIRST_FIELD_LINE + line);
    if (k < 0) continue;
    std::uint8_t* data = decoded + k * VBI_DECODED_LINE_BYTES + 2;
    // The 8 signature bytes and the 33 packet bytes take decoded bytes 2 to 42.
    std::memcpy(data, TELETEXT_NABTS_SIGNATURE, sizeof TELETEXT_NABTS_SIGNATURE);
    WriteNabtsPacket(line, data + sizeof TELETEXT_NABTS_SIGNATURE);
  }
}

std::uint8_t VbiSignal::RawSample(int field, int line, int i) {
  // Values range from 60 to 190.
  return static_cast<std::uint8_t>(60 + ((field * 3 + line * 17 + i * 5) % 131));
}

void VbiSignal::RawField(std::uint8_t* samples) const {
  // Always 12 lines, whatever the standard of the last NextField.
  for (int k = 0; k < NTSC_VBI_LINES; ++k) {
    std::uint8_t* line = samples + k * VBI_RAW_SAMPLES;
    for (int i = 0; i < VBI_RAW_SAMPLES; i += 2) {
      // Pairs are stored swapped. With an even sample count (1100), i + 1 stays inside the line.
      line[i] = RawSample(Field, k, i + 1);
      line[i + 1] = RawSample(Field, k, i);
    }
  }
}

}  // namespace board
