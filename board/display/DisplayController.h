#pragma once
// The board's one display controller, as the platform's DisplayDevice: the
// video memory that surfaces live in, the blit engine and what the display
// hardware can do. Display modes, the scan-out of the display registers
// (0x84, 0x90, 0x94) and the display driver's own state (what its escapes
// answer) belong here too, so the display is one device with every face.
//
// Owned by the Board; any thread.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/RegisterFile.h"
#include "board/display/BlitEngine.h"
#include "board/display/DisplayEscapes.h"
#include "platform/base/Devices.h"

namespace board {

class Board;

// What the scan-out counted since the board's reset: fields shown in a
// display mode, and the fields with each fault.
struct ScanoutCounts {
  std::uint64_t Fields = 0;    // fields shown in a display mode
  std::uint64_t Torn = 0;      // showed a page while a blit into it was in flight
  std::uint64_t Blank = 0;     // display off (0x84 bit 0 clear)
  std::uint64_t Control = 0;   // depth or timing of 0x84 not the mode's: fault pattern
  std::uint64_t NoPage = 0;    // the base in use held no page of live video memory
  std::uint64_t Desktop = 0;   // desktop fields with 0x84 not the desktop's (bit 13 set, ...)
  bool operator==(const ScanoutCounts&) const = default;
};

class DisplayController final : public platform::DisplayDevice,
                                public DisplayRegisterObserver,
                                public BlitListener {
 public:
  explicit DisplayController(Board& board);
  ~DisplayController();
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
  // The blit engine's asynchronous blits into video memory: in flight from
  // queueing until done. The scan-out counts a page shown meanwhile as torn.
  void BlitQueued(std::uint64_t id, const platform::BlitRecord& record) override;
  void BlitDone(std::uint64_t id) override;

  // Display modes, exclusive mode and scan-out (DisplayControllerScanout.cpp).
  //
  // The scan-out follows the capture engine's field clock. Each field shows
  // one page: with bit 13 of the display control word (0x84) set the page
  // at display base 0 (0x90) in parity-0 fields and the page at display
  // base 1 (0x94) in parity-1 fields, with bit 13 clear the page at base 0.
  // A write to 0x84, 0x90 or 0x94 takes effect at once, for the rest of the
  // field. In a display mode the screen is black while the display is off
  // (0x84 bit 0) or the base holds no page of live video memory, and shows
  // the fault pattern while the depth (bits 4-5) or the timing (bits 16-23)
  // is not the mode's. A page that an asynchronous blit writes into while
  // it is shown makes its field a torn one; the blitter, like the board's,
  // finishes a blit within the field it was queued in, so a blit the
  // simulation has not finished by then no longer counts. A field ends with
  // the registers as they stand at its end. On the desktop a control word
  // other than the desktop's (display on, 16 bits, 60 Hz, bit 13 clear) is
  // a fault of every field.
  //
  // A mode change programs the display bits of 0x84 (0, 4-5, 16-23) for
  // the new mode, or back to the desktop's, keeping every other bit, and
  // on entering a mode puts both bases at 0: the screen stays black until
  // the caller points them at its pages.
  //
  // [Display] ScanoutLog appends, from the first mode change on, a line
  // per field shown in a mode when it ends, "FIELD PARITY CONTROL BASE"
  // (decimal, decimal, 0x%08X, 0x%06X) followed by its faults (" torn",
  // " blank", " control", " nopage"), one line per desktop field with a
  // fault ("... desktop"), and a line per mode change: "FIELD mode
  // WIDTHxHEIGHTxBITS@RATE" or "FIELD mode desktop".
  std::vector<platform::DisplayMode> DisplayModes() override;
  platform::HRESULT StepResult(platform::DisplayStep step, int index) override;
  std::uint32_t EnterDisplayMode(const platform::DisplayMode& mode) override;
  void LeaveDisplayMode() override;
  bool CurrentDisplayMode(platform::DisplayMode* mode, std::uint32_t* screenOffset) override;
  bool LastScanout(platform::ScanoutState* state) override;
  bool CopyScanout(platform::ScanoutState* state, std::uint8_t* pixels, platform::LONG pitch,
                   platform::DWORD width, platform::DWORD height) override;
  std::uint64_t FieldNumber() override;
  // The modes offered ([Display] Modes); the display driver's refresh
  // setting chooses among their rates.
  std::vector<platform::DisplayMode> OfferedModes();
  // The capture engine's field clock: field number (from 1) and parity of
  // the field now being shown.
  void ShowField(std::uint64_t field, int parity);
  void DisplayRegisterWritten(std::uint32_t offset) override;
  ScanoutCounts Counts();
  // Back to power-on (the registers are reset by the board): field clock,
  // counts and log closed. Only while no mode is set and no blit is queued.
  void ResetScanout();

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
  // An asynchronous blit into video memory, from its queueing until its
  // work is done or the field it was queued in ends.
  struct Blit {
    std::uint64_t Id = 0;
    std::uint32_t Offset = 0;
    std::uint32_t Bytes = 0;
    std::uint64_t Field = 0;  // queued in
  };
  // Scan-out work, all under scanoutMutex_.
  void Evaluate();
  void EndField();
  bool InFlight(std::uint32_t offset, std::uint32_t bytes) const;
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Board& board_;
  // Scan-out state, guarded by scanoutMutex_ (the field clock, the owner of
  // the display mode, register writers and the blit engine meet here).
  std::mutex scanoutMutex_;
  bool modeSet_ = false;
  platform::DisplayMode mode_;
  std::uint32_t screenOffset_ = NO_OFFSET;
  std::atomic<std::uint64_t> field_{0};
  // The field now being scanned out: shown in the current mode (its line
  // is still to be written), or on the desktop.
  bool fieldInMode_ = false;
  bool fieldDesktopFault_ = false;
  platform::ScanoutState shown_;
  ScanoutCounts counts_;
  std::vector<Blit> blits_;
  std::FILE* scanoutLog_ = nullptr;
  std::string scanoutLogPath_;

  // Display driver state.
  struct Driver;
  static std::shared_ptr<Driver> MakeDriver();
  std::shared_ptr<Driver> driver_ = MakeDriver();
};

}  // namespace board
