#pragma once
// The VBI content of the simulated broadcast, field by field, as the
// decoder's VBI slicer delivers it: 64 decoded bytes a line. Byte 0 carries
// the frame counter (bits 3-7), the field identifier (bit 2, set in the first
// field of a frame) and bits 8-9 of the line number, byte 1 bits 0-7 of the
// line number; the service data follows from byte 2 (0 = no data):
//
// - 240-line standards (12 lines): NABTS packets (framing code 0xE7 and 33
//   data bytes) on the lines with index NTSC_NABTS_FIRST.., closed captions
//   (marker 0xC2, caption word in bytes 3..6) on the last line, field line 21,
//   in the first field of each frame; the second field's line 21 has none.
// - 288-line standards (16 lines): teletext packets of magazine 8, packet 31,
//   carrying a NABTS packet behind their eight-byte signature, on the lines
//   with index PAL_TELETEXT_FIRST.. .
//
// Faults on demand, each "every Nth field" (0 = never), with fields numbered
// from 1 since the last Restart: a frame-counter jump (the counter skips one
// frame from that field on), a wrong line number on the first line, a last
// line that carries the next field's header (overwritten), a framing code
// with one wrong bit (0xE6 on the first NABTS line) or with all bits wrong
// (0x18 on the second). Framing faults exist on 240-line standards only.
//
// Not thread-safe: one producer (the capture engine) owns an instance.

#include <cstdint>

namespace board {

struct VbiFaults {
  int CounterJumpEvery = 0;
  int LineNumberErrorEvery = 0;
  int OverwriteEvery = 0;
  int FramingError1BitEvery = 0;
  int FramingErrorMultiBitEvery = 0;
  // Not a fault: the lines of the 16-line window of 288-line standards
  // (index from field line 7) that carry teletext.
  int TeletextFirst = 5;
  int TeletextLines = 4;
};

// Which field lines one field's VBI window covers and how the decoder
// labels them.
struct VbiLayout {
  int StandardLines = 240;        // the decoder's standard: which services exist
  int Lines = 12;                 // lines in the window
  int FirstFieldLine = 10;        // field line of window line 0
  int FirstNumber = 7;            // line number the decoder gives window line 0
  bool FirstFieldOfFrame = true;  // the field identifier (bit 2)
  bool Services = true;           // the slicer was prepared for the standard's services
};

inline constexpr int VBI_DECODED_LINE_BYTES = 64;
inline constexpr int VBI_SLICED_LINE_BYTES = 128;  // 64 16-bit units
inline constexpr int VBI_RAW_SAMPLES = 1100;
inline constexpr int NTSC_VBI_LINES = 12;
inline constexpr int PAL_VBI_LINES = 16;

inline constexpr int NTSC_NABTS_FIRST = 3;
inline constexpr int NTSC_NABTS_LINES = 4;
inline constexpr int NTSC_CAPTION_INDEX = 11;
inline constexpr int PAL_TELETEXT_FIRST = 5;
inline constexpr int PAL_TELETEXT_LINES = 4;
// Field lines of the first VBI window line the services are placed from.
inline constexpr int NTSC_VBI_FIRST_FIELD_LINE = 10;
inline constexpr int PAL_VBI_FIRST_FIELD_LINE = 7;
inline constexpr int MAX_VBI_LINES = 32;

inline constexpr std::uint8_t NABTS_FRAMING_CODE = 0xE7;
inline constexpr std::uint8_t NABTS_FRAMING_1BIT_ERROR = 0xE6;
inline constexpr std::uint8_t NABTS_FRAMING_MULTIBIT_ERROR = 0x18;
inline constexpr std::uint8_t CAPTION_MARKER = 0xC2;
inline constexpr int NABTS_DATA_BYTES = 33;
// Teletext framing code and the Hamming 8/4 coded address of magazine 8,
// packet 31, with the five coded bytes that mark a NABTS payload.
inline constexpr std::uint8_t TELETEXT_NABTS_SIGNATURE[8] = {0x27, 0xD0, 0xEA, 0x15,
                                                             0x38, 0x15, 0x15, 0x15};

// The line number the decoder gives the first VBI line of a field: parity 0
// is line 7; parity 1 is 270 on 240-line standards, 320 on 288-line ones.
int FirstVbiLineNumber(int parity, int vbiLines);
// The layout the capture core asks for: the standard's 12 or 16 lines, the
// first field of each frame in parity 0.
VbiLayout StandardVbiLayout(int parity, int vbiLines);

// A caption character with its odd-parity bit.
std::uint8_t CaptionCharacter(char character);
// The caption word of two characters: caption bit j (first character's bit
// 0 first) at bit 2j, its complement at bit 2j+1.
std::uint32_t CaptionWord(std::uint8_t first, std::uint8_t second);

// Sliced form: decoded byte i in the high nibbles of the two bytes of 16-bit
// unit i (high nibble in the first byte). The low nibbles carry noise that a
// reader must ignore.
void EncodeSlicedLine(const std::uint8_t decoded[VBI_DECODED_LINE_BYTES],
                      std::uint8_t units[VBI_SLICED_LINE_BYTES]);

class VbiSignal {
 public:
  static constexpr const char* CAPTION_TEXT = "ZOLTV CAPTIONS RUN ON LINE 21. ";

  explicit VbiSignal(const VbiFaults& faults = {}) : Faults(faults) {}

  void SetFaults(const VbiFaults& faults) { Faults = faults; }
  // Starts over: field numbering from 1, frame counter 0, caption text from
  // its start. The engine calls it when capture is switched on.
  void Restart();
  int FieldNumber() const { return Field; }

  // The next field's decoded bytes, lines (12 or 16) x 64, into decoded.
  void NextField(int parity, int lines, std::uint8_t* decoded);
  // The same for any window: layout.Lines x 64 bytes. The services sit on
  // fixed field lines; the window decides which of them are delivered and
  // with which line numbers. The frame counter moves on after the second
  // field of a frame.
  void NextField(const VbiLayout& layout, std::uint8_t* decoded);
  // The same field's raw samples (12 lines of 1100), as the decoder stores
  // them: the two bytes of every 16-bit unit swapped. Uses the field number
  // of the last NextField.
  void RawField(std::uint8_t* samples) const;
  // Raw sample i of line k of field number field, in wire order.
  static std::uint8_t RawSample(int field, int line, int i);

 private:
  bool Due(int every) const { return every > 0 && Field % every == 0; }
  void WriteHeaders(const VbiLayout& layout, std::uint8_t* decoded) const;
  void WriteNtscData(const VbiLayout& layout, std::uint8_t* decoded);
  void WritePalData(const VbiLayout& layout, std::uint8_t* decoded) const;
  void WriteNabtsPacket(int line, std::uint8_t* packet) const;

  VbiFaults Faults;
  int Field = 0;
  int Counter = 0;         // frame counter, 5 bits
  int CaptionPosition = 0;
};

}  // namespace board
