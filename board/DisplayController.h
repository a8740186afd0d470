#pragma once
// The board's one display controller, as the platform's DisplayDevice: the
// video memory that surfaces live in, the blit engine and what the display
// hardware can do. Display modes, the scan-out of the display registers
// (0x84, 0x90, 0x94) and the display driver's own state (what its escapes
// answer) belong here too, so the display is one device with every face.
//
// Owned by the Board; any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "board/DisplayEscapes.h"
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
  // State is read from the driver's file at the first escape and written
  // back at every change; [Display] EscapeLog gets one line per escape.
  int Escape(int code, const void* in, int inSize, void* out, int outSize) override;
  DisplayDriverState DriverState();
  // The desktop mode the refresh setting applies to (width x height x bits;
  // 1024x768x16 at first). Whoever sets a display mode tells the driver here,
  // so each mode keeps a refresh setting of its own.
  void SetDesktopMode(int width, int height, int bits);
  // Drops what the driver holds in memory; its file is read again at the
  // next escape, as after a restart of the machine.
  void ReloadDriverState();

 private:
  Board& board_;
  // Scan-out state.

  // Display driver state.
  struct Driver;
  static std::shared_ptr<Driver> MakeDriver();
  std::shared_ptr<Driver> driver_ = MakeDriver();
};

}  // namespace board
