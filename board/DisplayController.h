#pragma once
// The board's one display controller, as the platform's DisplayDevice: the
// video memory that surfaces live in, the blit engine and what the display
// hardware can do. Display modes, the scan-out of the display registers
// (0x84, 0x90, 0x94) and the display driver's own state (what its escapes
// answer) belong here too, so the display is one device with every face.
//
// Owned by the Board; any thread.

#include <cstdint>

#include "platform/Devices.h"

namespace board {

class Board;

class DisplayController final : public platform::DisplayDevice {
 public:
  explicit DisplayController(Board& board);
  DisplayController(const DisplayController&) = delete;
  DisplayController& operator=(const DisplayController&) = delete;

  std::uint32_t AllocateVideoMemory(std::uint32_t bytes) override;
  void FreeVideoMemory(std::uint32_t offset) override;
  std::uint8_t* VideoMemoryAddress(std::uint32_t offset) override;
  std::uint32_t VideoMemoryOffsetOf(const void* address) override;
  std::uint32_t VideoMemoryTotal() override;
  std::uint32_t VideoMemoryFree() override;

  // [Board] DirectDraw, read from zolsim.ini at the call: the board reloads
  // its settings only when the kernel device opens, after DirectDraw.
  bool DirectDrawDriver() override;
  // [Board] FourccBlit.
  bool FourccBlits() override;

  bool CanBlit() override;
  bool BlitIdle() override;
  bool SubmitBlit(const platform::BlitRecord& record, BlitWork work) override;
  void RunBlitAndWait(const platform::BlitRecord& record, BlitWork work) override;

  // Display modes, exclusive mode and scan-out (DisplayScanout.cpp).

  // The display driver's escapes and its persistent state (DisplayEscapes.cpp).

 private:
  Board& board_;
  // Scan-out state.

  // Display driver state.
};

}  // namespace board
