#pragma once
// The devices that the platform's upper half (device files, DirectDraw, GDI
// escapes) drives, as narrow interfaces of the platform's own. A hardware
// driver implements them and installs itself once per process; the platform
// never knows which driver it talks to, so nothing above this header names
// the simulated board. The simulated board installs its driver when its
// library is loaded (board/BoardDrivers.cpp).
//
// Threads: the interfaces are called from any thread; each implementation
// serialises what it must. Pointers handed out live as long as the process.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Types.h"

namespace platform {

// What a caller of CreateFile asks of a device; the device decides.
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

// A kernel-mode device reached by CreateFile("\\.\NAME.vxd") and
// DeviceIoControl, with the register block it may map into the process.
class KernelDeviceDriver {
 public:
  virtual ~KernelDeviceDriver() = default;

  // The device's name, as CreateFile("\\.\NAME.vxd") names it.
  virtual const char* Name() const = 0;
  // A handle opens with the caller's access, share mode and flags. 0 when
  // the handle may open, else the Windows error CreateFile sets.
  virtual DWORD OpenHandle(DWORD access, DWORD shareMode, DWORD flags) = 0;
  // The handle's close; called once per successful OpenHandle.
  virtual void CloseHandle() = 0;
  // One control call: 0, or a Windows error code; *returned gets the output
  // size in bytes.
  virtual DWORD Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                        DWORD* returned) = 0;
  // The 32-bit kernel handle of an event (OpenVxDHandle); 0 for null.
  virtual DWORD KernelHandleOf(Handle event) = 0;

  // Register access to a block the device mapped into the process. Each
  // answers false, touching nothing, when reg is not inside such a block.
  virtual bool ReadRegister32(const volatile void* reg, DWORD* value) = 0;
  virtual bool WriteRegister32(volatile void* reg, DWORD value) = 0;
  virtual bool WriteRegister16(volatile void* reg, WORD value) = 0;
};

// What one blit did, for whoever observes the blitter (tests follow the
// picture blit by blit).
struct BlitRecord {
  std::uint64_t Sequence = 0;        // 1 for the first blit the engine completed
  std::uint32_t SourceOffset = 0;    // video memory offset of the source surface
  RECT Source;                       // source rectangle in the surface
  RECT Destination;                  // destination rectangle (screen coordinates)
  HWND Window = nullptr;             // the clipper's window it landed in
  DWORD Flags = 0;                   // the DDBLT_ flags the blit was made with
  DWORD Effects = 0;                 // the DDBLTFX_ effects it honoured (with DDBLT_DDFX)
  // The lines of video memory it writes: first byte and length (whole
  // lines of the destination surface); 0 bytes when it writes a window.
  std::uint32_t DestinationOffset = 0;
  std::uint32_t DestinationBytes = 0;
};

// A display mode as the display offers it: each refresh rate is a mode of
// its own.
struct DisplayMode {
  DWORD Width = 0;
  DWORD Height = 0;
  DWORD BitsPerPixel = 0;
  DWORD RefreshRate = 0;
  bool operator==(const DisplayMode&) const = default;
};

// The steps of taking the screen that a display may refuse with a result of
// its own (a DirectDraw result code; 0 lets the step go on).
enum class DisplayStep {
  CooperativeLevel,  // exclusive full-screen cooperative level
  SetMode,           // the display mode change
  CreateSurface,     // the index-th surface created since the mode was set
  LockSurface,       // a lock of the index-th surface created since then
};

// What the screen shows in place of a page.
enum class ScanoutPicture {
  Page,          // the page at the display base in use
  Black,         // the display is off, or the base holds no page
  FaultPattern,  // the display timing or depth is not the mode's
};

// What the scan-out shows: which field, and from where.
struct ScanoutState {
  std::uint64_t Field = 0;  // the field clock's count; 0 before the first
  int Parity = 0;
  DWORD Control = 0;                  // display control word (0x84) in force
  std::uint32_t Offset = 0;           // board offset at the display base in use
  DisplayMode Mode;                   // the exclusive mode it is shown in
  LONG Pitch = 0;                     // bytes per line of the page
  ScanoutPicture Picture = ScanoutPicture::Page;
  bool Torn = false;  // this field showed a page while a blit into it was in flight
};

// The display controller: video memory, the blit engine and what the
// display hardware can do. DirectDraw surfaces and blits are built on it.
class DisplayDevice {
 public:
  using BlitWork = std::function<void()>;
  static constexpr std::uint32_t NO_OFFSET = 0xFFFFFFFF;

  virtual ~DisplayDevice() = default;

  // Video memory, addressed by byte offsets. Allocate answers NO_OFFSET when
  // no free run is large enough; blocks are zeroed, 256-byte aligned.
  virtual std::uint32_t AllocateVideoMemory(std::uint32_t bytes) = 0;
  virtual void FreeVideoMemory(std::uint32_t offset) = 0;
  // Address of an offset (null outside video memory), and back (NO_OFFSET).
  virtual std::uint8_t* VideoMemoryAddress(std::uint32_t offset) = 0;
  virtual std::uint32_t VideoMemoryOffsetOf(const void* address) = 0;
  virtual std::uint32_t VideoMemoryTotal() = 0;
  virtual std::uint32_t VideoMemoryFree() = 0;

  // Whether the display's DirectDraw driver is loaded; asked afresh by every
  // DirectDrawCreate, which may come before anything else of the device.
  virtual bool DirectDrawDriver() = 0;
  // Whether the blitter converts FourCC (UYVY) sources.
  virtual bool FourccBlits() = 0;

  // The blit engine's FIFO. CanBlit is the DDGBS_CANBLT question (may
  // answer busy by fault); Idle is the truth without faults. Submit queues
  // without waiting and answers false while the FIFO is full; RunAndWait
  // queues behind what is queued and returns when the work is done.
  virtual bool CanBlit() = 0;
  virtual bool BlitIdle() = 0;
  virtual bool SubmitBlit(const BlitRecord& record, BlitWork work) = 0;
  virtual void RunBlitAndWait(const BlitRecord& record, BlitWork work) = 0;

  // Display modes, exclusive mode and the scan-out of the display pages.
  //
  // While an exclusive mode is set the screen is a block of video memory of
  // the mode's size (16-bit RGB 5:6:5, pitch width x 2) that the display
  // registers 0x84/0x90/0x94 scan out on the board's field clock; on the
  // desktop the window layer composes the screen.

  // The modes offered, in the display's order.
  virtual std::vector<DisplayMode> DisplayModes() = 0;
  // The result the display answers for a step (0: the step goes on).
  virtual HRESULT StepResult(DisplayStep step, int index) = 0;
  // Sets mode (one of DisplayModes) and answers the board offset of the
  // screen block, or NO_OFFSET when video memory cannot hold it (nothing
  // changed then). A mode already set is left first.
  virtual std::uint32_t EnterDisplayMode(const DisplayMode& mode) = 0;
  // Back to the desktop; the screen block is freed. Nothing when no mode is
  // set.
  virtual void LeaveDisplayMode() = 0;
  // The exclusive mode and its screen block; false on the desktop.
  virtual bool CurrentDisplayMode(DisplayMode* mode, std::uint32_t* screenOffset) = 0;
  // What the scan-out shows now in the current mode; false on the desktop
  // or before the first field. Display register writes take effect at once.
  virtual bool LastScanout(ScanoutState* state) = 0;
  // The picture the scan-out shows now, as LastScanout describes it, into
  // pixels (height lines of width 16-bit 5:6:5 pixels, pitch bytes apart):
  // the page, black, or the fault pattern. False, touching nothing, where
  // LastScanout is false or the mode is not width x height.
  virtual bool CopyScanout(ScanoutState* state, std::uint8_t* pixels, LONG pitch, DWORD width,
                           DWORD height) = 0;
  // The display's field clock: the number of the field being scanned out
  // now (from 1; 0 before the first), on the desktop too. A log that
  // records it lines up field by field with the display's own.
  virtual std::uint64_t FieldNumber() = 0;

  // The display driver's escapes (ExtEscape): code, input record, output
  // buffer. Answers as ExtEscape does: above 0 done, 0 when the driver does
  // not know the escape, below 0 an error. The buffers are raw bytes as the
  // caller's records lie in memory; out may be null with outSize 0. A
  // display without a driver of its own knows no escape.
  virtual int Escape(int code, const void* in, int inSize, void* out, int outSize) {
    (void)code, (void)in, (void)inSize, (void)out, (void)outSize;
    return 0;
  }
};

// The PCI bus as its BIOS answers. The platform's PCI BIOS calls
// (platform/base/PciBios.h) go through it.
class PciBus {
 public:
  virtual ~PciBus() = default;

  // Installation check (function B101h): true when a PCI BIOS is present,
  // with the signature it answers (0x20494350, "PCI " in memory order), its
  // hardware mechanisms, interface version (major, minor) and last bus.
  virtual bool BiosPresent(DWORD* signature, BYTE* mechanisms, BYTE* major, BYTE* minor,
                           BYTE* lastBus) = 0;
  // Find device (function B102h): the index-th (from 0) function with this
  // vendor and device id; true with its bus and device/function number.
  virtual bool FindDevice(WORD vendor, WORD device, WORD index, BYTE* bus,
                          BYTE* deviceFunction) = 0;
};

// The drivers of the machine. A member is null when no such device exists.
struct InstalledDrivers {
  // The kernel devices, by index from 0; null past the last.
  KernelDeviceDriver* (*KernelDeviceAt)(std::size_t index) = nullptr;
  DisplayDevice* (*Display)() = nullptr;
  // The PCI bus.
  PciBus* (*Pci)() = nullptr;
};

// Installs the machine's drivers; a later call replaces the earlier. Safe
// from a library's static initialisation.
void InstallDrivers(const InstalledDrivers& drivers);

// The installed devices; null when none is installed. Names compare
// case-insensitively.
KernelDeviceDriver* KernelDeviceAt(std::size_t index);
KernelDeviceDriver* FindKernelDevice(const char* name);
DisplayDevice* GetDisplayDevice();
PciBus* GetPciBus();

}  // namespace platform
