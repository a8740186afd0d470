#pragma once
// The VBI line library. The capture core opens it once, hands it every
// analysed field's decoded VBI lines (64 bytes a line) and closes it once.
// This header is the library's contract and nothing else; what the board's
// stand-in lets tests and tools see is in LinecapObservation.h. All calls
// are thread-safe.

#include <cstdint>

extern "C" {

// The three calls of the library's contract; results carry no meaning.
int LinecapOpen(std::uint16_t value);
int LinecapClose();
// lines x 64 decoded bytes at data; data is only read during the call.
int LinecapProcessField(std::uint16_t lines, const std::uint8_t* data);

// The library's export table: the system addresses these calls by ordinal.
struct LinecapOrdinal {
  std::uint16_t Ordinal;
  const char* Name;
  void* Function;
};
extern const LinecapOrdinal LinecapOrdinals[3];

}  // extern "C"
