#pragma once
// What the board's stand-in of the VBI line library lets tests and tools see
// (not part of the library's contract, board/Linecap32/Linecap32.h). The
// stand-in decodes the closed captions of field line 21 (the last of the 12
// lines of a 240-line field: marker byte 2, caption word in bytes 3..6 with
// caption bit j at bit 2j and its complement at bit 2j+1) and keeps what it
// was given. All calls are thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linecap {

inline constexpr int LINE_BYTES = 64;
inline constexpr std::size_t CAPTION_TEXT_LIMIT = 4096;

struct Observation {
  int OpenCalls = 0;
  int CloseCalls = 0;
  int OpenValue = -1;     // value of the last LinecapOpen; -1 = never opened
  bool IsOpen = false;
  int FieldsReceived = 0;
  int LastLines = 0;      // line count of the last field
};

Observation Observe();
// The decoded bytes of the last field received (LastLines x 64).
std::vector<std::uint8_t> LastField();
// Caption characters decoded so far (the newest CAPTION_TEXT_LIMIT).
std::string CaptionText();
// Forgets everything (tests call it between cases); releases a hold.
void Reset();

// While held, LinecapProcessField waits inside the call until released, so a
// test can hold the caller's worker back the way a slow library would.
void HoldFields(bool hold);
// Calls currently waiting in a hold.
int FieldsWaiting();

// The caption characters of one caption word (bytes 3..6 of the line,
// little-endian): two 7-bit characters with odd parity in bit 7, caption
// bit j at bit 2j (bit 2j+1 holds its complement). Characters with wrong parity or outside the printable range
// are dropped; returns how many were appended.
int DecodeCaptionWord(std::uint32_t word, std::string& text);

}  // namespace linecap
