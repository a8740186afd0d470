#pragma once
// The board's one display controller, as the platform's DisplayDevice: the
// video memory that surfaces live in, the blit engine and what the display
// hardware can do. Display modes, the scan-out of the display registers
// (0x84, 0x90, 0x94) and the display driver's own state (what its escapes
// answer) belong here too, so the display is one device with every face.
//
// Owned by the Board; any thread.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/display/DisplayEscapes.h"
#include "platform/base/Devices.h"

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
  //
  // The scan-out follows the capture engine's field clock: during each field
  // it reads the display control word (0x84); with bit 13 set it shows the
  // page at display base 0 (0x90) in parity-0 fields and the page at display
  // base 1 (0x94) in parity-1 fields, with bit 13 clear the page at display
  // base 0. [Display] ScanoutLog appends one line per field shown:
  // "FIELD PARITY CONTROL BASE" (decimal, decimal, 0x%08X, 0x%06X).
  std::vector<platform::DisplayMode> DisplayModes() override;
  platform::HRESULT StepResult(platform::DisplayStep step, int index) override;
  std::uint32_t EnterDisplayMode(const platform::DisplayMode& mode) override;
  void LeaveDisplayMode() override;
  bool CurrentDisplayMode(platform::DisplayMode* mode, std::uint32_t* screenOffset) override;
  bool LastScanout(platform::ScanoutState* state) override;
  // The modes offered ([Display] Modes); the display driver's refresh
  // setting chooses among their rates.
  std::vector<platform::DisplayMode> OfferedModes();
  // The capture engine's field clock: field number (from 1) and parity of
  // the field now being shown.
  void ShowField(std::uint64_t field, int parity);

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
  // Scan-out state, guarded by scanoutMutex_ (the field clock and the
  // owner of the display mode meet here).
  std::mutex scanoutMutex_;
  bool modeSet_ = false;
  platform::DisplayMode mode_;
  std::uint32_t screenOffset_ = NO_OFFSET;
  platform::ScanoutState last_;
  std::FILE* scanoutLog_ = nullptr;

  // Display driver state.
  struct Driver;
  static std::shared_ptr<Driver> MakeDriver();
  std::shared_ptr<Driver> driver_ = MakeDriver();
};

}  // namespace board
