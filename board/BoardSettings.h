#pragma once
// The simulated board's settings, from "zolsim.ini" in the Windows
// directory. Defaults describe a healthy board; every switch exists so a
// failure path of the system can be driven on purpose.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Devices.h"

namespace board {

inline constexpr const char* SETTINGS_FILE = "zolsim.ini";
inline constexpr std::uint32_t VIDEO_MEMORY_DEFAULT = 8388608;
// Board offsets are 23 bits wide, so more memory could not be addressed.
inline constexpr std::uint32_t VIDEO_MEMORY_MAX = 8388608;
inline constexpr std::uint32_t VIDEO_MEMORY_MIN = 65536;
// What a PCI BIOS answers to its installation check: "PCI " in memory order.
inline constexpr std::uint32_t PCI_SIGNATURE = 0x20494350;

struct BoardSettings {
  // [Board]
  bool Present = true;            // code 2000 maps the registers; 0: "board not found"
  bool KernelDevice = true;       // "\\.\zolvrtks.vxd" can be opened
  bool Interrupts = true;         // code 6 answers 1 and code 7 accepts the field event
  int DecoderOpenResult = 0;      // what ZolOpen answers
  std::uint32_t VideoMemory = VIDEO_MEMORY_DEFAULT;  // bytes of video memory
  bool Reinsertion = true;        // code 1000 answers 1 (VBI re-insertion exists)
  bool ReinsertionOn = true;      // code 1001 answers 1 (re-insertion currently on)
  bool FourccBlit = true;         // GetCaps reports DDCAPS_BLTFOURCC
  bool DirectDraw = true;         // 0: DirectDrawCreate fails (no display driver)

  // Device id of the Devuve chip on the PCI bus, vendor 0x1163 (0x2000 for
  // the later chip; 0: no chip).
  int PciDevice = 0x0001;
  // The PCI BIOS itself: PciBios=0 is a machine without one (the
  // installation check fails and no device is found); PciSignature is what
  // its installation check answers in EDX ("PCI " when right). PciLog gets
  // one line per call of the BIOS ("": none).
  bool PciBios = true;
  std::uint32_t PciSignature = PCI_SIGNATURE;
  std::string PciLog;
  // [Faults]
  int LoseFieldEvery = 0;         // every Nth field is lost (0: none)
  // How the device reports a lost field (LostFieldReport=both, bit0 or
  // flags). The field status of code 9 carries bit 0 with the newest
  // field's flag (Bit0), both field flags at once (Flags), or both flags and
  // bit 0 (Both). The 2 ms poll reads only 0x44: with Flags and Both the
  // lost field's flag is still standing when the next field raises its own,
  // so the poll finds both at once; with Bit0 the lost field leaves no flag
  // and the poll sees the same parity twice.
  enum class LostFieldForm { Both, Bit0, Flags };
  LostFieldForm LostFieldReport = LostFieldForm::Both;
  // VBI faults, each on every Nth field written since capture (re)started
  // (0: never); see board/VbiSignal.h.
  int VbiCounterJumpEvery = 0;        // the frame counter skips a frame
  int VbiLineNumberErrorEvery = 0;    // the first VBI line has a wrong line number
  int VbiOverwriteEvery = 0;          // the last VBI line belongs to the next field
  int FramingError1BitEvery = 0;      // a NABTS framing code with one wrong bit
  int FramingErrorMultiBitEvery = 0;  // a NABTS framing code with all bits wrong
  int BlitBusyEvery = 0;              // every Nth blit-status query answers busy
  // Every Nth stream notification (code 10) since the device opened reaches
  // the process without its buffer: value 0, as for a frame that found no
  // buffer (0: never). What the device records stays what it was given.
  int NotifyBufferLostEvery = 0;
  // [Display]: the display driver behind the escapes (board/DisplayEscapes.h).
  bool Identify = true;           // the driver echoes its identification value
  // Rates available in every mode (bit 0: 56 Hz); answered as it is, all 32
  // bits, so a mask without any of the eight rates can be had.
  std::uint32_t RateMask = 0xFF;
  std::vector<int> RefuseRates;   // rates in Hz the driver will not change to ("75,85")
  // Settings the driver settles on instead of the one asked for
  // ("75:72,100:-1": asked for 75 Hz it runs 72 Hz and answers 72).
  std::vector<std::pair<int, int>> SettleRates;
  bool RefuseGamma = false;       // every gamma change is refused
  int TvEncoder = 1;              // the TV encoder kind the driver reports
  std::string EscapeLog;          // one line per escape appended here ("": none)

  int ReinsertionToggleEvery = 0;     // code 1001 flips every Nth field (0: never)
  // [Inputs]: what is plugged into the decoder's input pins 1..3. Any: a
  // composite and an S-video connector share the pin, mode 4 reads the
  // composite one and the Y/C modes 1 and 5 the S-video one, each a picture
  // of its own; Composite: one composite signal, decoded right only in mode
  // 4; SVideo: one S-video signal, right only in the Y/C modes (read in the
  // other mode either loses its colour); None: nothing connected, the
  // decoder sees no signal.
  enum class PinSignal { Any, Composite, SVideo, None };
  static constexpr int INPUT_PINS = 3;
  PinSignal Pins[INPUT_PINS] = {PinSignal::Any, PinSignal::Any, PinSignal::Any};
  // The pin whose composite signal comes from the tuner (ZolTuner): what it
  // shows follows the tuning; no other input does.
  int TunerPin = 3;
  // Without a signal the decoder free-runs: fields keep coming, with a
  // dark-blue picture. FreeRun=0: a decoder that stops instead, so no field
  // completes while the selected input has no signal.
  bool FreeRun = true;
  // [Vbi]: the lines (indexes in the 16-line VBI window of 288-line
  // standards) that carry teletext packets.
  int TeletextFirstLine = 5;
  int TeletextLines = 4;
  // The parity of the field that begins each frame of the broadcast, as the
  // field identifier of the sliced lines marks it.
  int VbiFirstField = 0;
  // [Source]: what the decoder digitises. Kind=pattern (the test pattern)
  // or Kind=y4m with File=PATH, or File=- for standard input. Another Kind
  // is reported and taken as pattern.
  enum class SourceKind { Pattern, Y4m };
  SourceKind Source = SourceKind::Pattern;
  std::string SourceFile;
  // [Display]: the modes offered (Modes=640x480x16@60,..., in that order)
  // and the steps of taking the screen made to fail with a chosen result
  // (a DirectDraw result code; 0: the step succeeds). FailSurface and
  // FailLock name a surface by its creation index after the mode was set
  // (-1: none). ScanoutLog appends one line per field shown in a mode.
  std::vector<platform::DisplayMode> DisplayModes = DefaultDisplayModes();
  std::uint32_t CooperativeLevelResult = 0;
  std::uint32_t DisplayModeResult = 0;
  int FailSurface = -1;
  std::uint32_t SurfaceResult = 0x8876017C;  // DDERR_OUTOFVIDEOMEMORY
  int FailLock = -1;
  std::uint32_t LockResult = 0x887601AE;  // DDERR_SURFACEBUSY
  std::string ScanoutLog;

  static std::vector<platform::DisplayMode> DefaultDisplayModes();
  // "WxHxBITS@HZ" entries separated by commas; false for anything else.
  static bool ParseDisplayModes(const std::string& text, std::vector<platform::DisplayMode>& modes);

  // Reads the file. A value that is not a number or out of its range is
  // reported on standard error (once per key and value over the process's
  // life) and replaced by the key's default. A missing key is its default.
  static BoardSettings Load();
};

}  // namespace board
