/*
 * Synthesises the VBI signal the board decodes. For each field, NextField fills a buffer of
 * 64-byte decoded lines with a two-byte header (frame counter, field identifier and line number)
 * and data. NTSC lines get NABTS packets plus a closed caption on first fields; PAL lines get
 * teletext-signed packets. Configured faults are injected on the fields Due selects. Field,
 * Counter and CaptionPosition carry over between NextField calls until Restart rewinds them.
 * EncodeSlicedLine and RawField turn the results into sliced units or raw samples.
 */
#include "board/VbiSignal.h"

#include <bit>
#include <cstring>

namespace board {

int FirstVbiLineNumber(int parity, int vbiLines) {
  if (parity == 0) return 7;
  return vbiLines == NTSC_VBI_LINES ? 270 : 320;
}

std::uint8_t CaptionCharacter(char character) {
  std::uint8_t value = static_cast<std::uint8_t>(character) & 0x7F;
  // Odd parity: bit 7 is set when the seven data bits hold an even count of ones. For example, 'A'
  // (0x41) becomes 0xC1.
  if (std::popcount(value) % 2 == 0) value |= 0x80;
  return value;
}

std::uint32_t CaptionWord(std::uint8_t first, std::uint8_t second) {
  // The first character goes in the low byte, so it is decoded first.
  std::uint32_t bits = first | (std::uint32_t(second) << 8);
  std::uint32_t word = 0;
  for (int j = 0; j < 16; ++j)
    if (bits & (1u << j)) word |= 3u << (2 * j);
  return word;
}

void EncodeSlicedLine(const std::uint8_t decoded[VBI_DECODED_LINE_BYTES],
                      std::uint8_t units[VBI_SLICED_LINE_BYTES]) {
  for (int i = 0; i < VBI_DECODED_LINE_BYTES; ++i) {
    // Each decoded byte is split into nibbles: the high nibble tops the first unit, the low nibble
    // tops the second, and the low nibbles carry filler. For example, 0xA5 at i=0 gives 0xA3 and
    // 0x5C.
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
  ++Field;
  // A jump leaves the counter one frame ahead from this field on, so the
  // reader sees exactly one unexpected counter per jump.
  if (Due(Faults.CounterJumpEvery)) Counter = (Counter + 1) & 0x1F;
  // Zeroes every line so that lines given no data read as zeros.
  std::memset(decoded, 0, std::size_t(lines) * VBI_DECODED_LINE_BYTES);
  if (lines == NTSC_VBI_LINES)
    WriteNtscData(parity, decoded);
  else
    WritePalData(decoded);
  WriteHeaders(parity, lines, decoded);
  // The counter moves on after the second field of a frame.
  if (parity == 1) Counter = (Counter + 1) & 0x1F;
}

void VbiSignal::WriteHeaders(int parity, int lines, std::uint8_t* decoded) const {
  // A first field (parity 0) carries identifier 1.
  int identifier = parity == 0 ? 1 : 0;
  int first = FirstVbiLineNumber(parity, lines);
  std::uint8_t header = static_cast<std::uint8_t>((Counter << 3) | (identifier << 2));
  for (int k = 0; k < lines; ++k) {
    int number = first + k;
    decoded[k * VBI_DECODED_LINE_BYTES] = static_cast<std::uint8_t>(header | ((number >> 8) & 3));
    decoded[k * VBI_DECODED_LINE_BYTES + 1] = static_cast<std::uint8_t>(number & 0xFF);
  }
  // Flips the low bit of the first line's line number.
  if (Due(Faults.LineNumberErrorEvery)) decoded[1] ^= 0x01;
  if (Due(Faults.OverwriteEvery)) {
    // The last line already holds the next field's header: the other field
    // identifier, and after a second field the next frame's counter.
    int nextCounter = parity == 1 ? (Counter + 1) & 0x1F : Counter;
    std::uint8_t& last = decoded[(lines - 1) * VBI_DECODED_LINE_BYTES];
    // Keeps the line number's high bits already written.
    last = static_cast<std::uint8_t>((nextCounter << 3) | ((1 - identifier) << 2) | (last & 3));
  }
}

void VbiSignal::WriteNabtsPacket(int line, std::uint8_t* packet) const {
  for (int i = 0; i < NABTS_DATA_BYTES; ++i)
    packet[i] = static_cast<std::uint8_t>(Field * 7 + line * 13 + i * 29 + (i == 0 ? 0x55 : 0));
}

void VbiSignal::WriteNtscData(int parity, std::uint8_t* decoded) {
  for (int n = 0; n < NTSC_NABTS_LINES; ++n) {
    int line = NTSC_NABTS_FIRST + n;
    // Data starts after the two header bytes.
    std::uint8_t* data = decoded + line * VBI_DECODED_LINE_BYTES + 2;
    data[0] = NABTS_FRAMING_CODE;
    WriteNabtsPacket(line, data + 1);
  }
  std::uint8_t* firstNabts = decoded + NTSC_NABTS_FIRST * VBI_DECODED_LINE_BYTES + 2;
  // A one-bit framing error hits the first NABTS line; a multi-bit error hits the line after it
  // (64 bytes on).
  if (Due(Faults.FramingError1BitEvery)) firstNabts[0] = NABTS_FRAMING_1BIT_ERROR;
  if (Due(Faults.FramingErrorMultiBitEvery))
    firstNabts[VBI_DECODED_LINE_BYTES] = NABTS_FRAMING_MULTIBIT_ERROR;

  // Only first fields carry a caption.
  if (parity != 0) return;
  const char* text = CAPTION_TEXT;
  int length = static_cast<int>(std::strlen(text));
  // Two characters per first field, wrapping around the text. With a length of 5 and position 4,
  // characters 4 and 0 are sent and the position becomes 1.
  std::uint8_t first = CaptionCharacter(text[CaptionPosition % length]);
  std::uint8_t second = CaptionCharacter(text[(CaptionPosition + 1) % length]);
  CaptionPosition = (CaptionPosition + 2) % length;
  std::uint32_t word = CaptionWord(first, second);
  std::uint8_t* caption = decoded + NTSC_CAPTION_INDEX * VBI_DECODED_LINE_BYTES + 2;
  caption[0] = CAPTION_MARKER;
  // Marker at line byte 2, then the word little-endian in bytes 3..6.
  for (int i = 0; i < 4; ++i) caption[1 + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

void VbiSignal::WritePalData(std::uint8_t* decoded) const {
  for (int n = 0; n < PAL_TELETEXT_LINES; ++n) {
    int line = PAL_TELETEXT_FIRST + n;
    std::uint8_t* data = decoded + line * VBI_DECODED_LINE_BYTES + 2;
    std::memcpy(data, TELETEXT_NABTS_SIGNATURE, sizeof TELETEXT_NABTS_SIGNATURE);
    WriteNabtsPacket(line, data + sizeof TELETEXT_NABTS_SIGNATURE);
  }
}

std::uint8_t VbiSignal::RawSample(int field, int line, int i) {
  // Every raw sample lies in 60..190.
  return static_cast<std::uint8_t>(60 + ((field * 3 + line * 17 + i * 5) % 131));
}

void VbiSignal::RawField(std::uint8_t* samples) const {
  for (int k = 0; k < NTSC_VBI_LINES; ++k) {
    std::uint8_t* line = samples + k * VBI_RAW_SAMPLES;
    for (int i = 0; i < VBI_RAW_SAMPLES; i += 2) {
      // Each pair is written swapped: the even position gets sample i+1 and the odd one gets
      // sample i.
      line[i] = RawSample(Field, k, i + 1);
      line[i + 1] = RawSample(Field, k, i);
    }
  }
}

}  // namespace board
