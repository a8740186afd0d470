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

#include "platform/Types.h"

namespace platform {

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

  // The display driver's escapes (ExtEscape).
};

// The PCI bus as its BIOS answers.

// The drivers of the machine. A member is null when no such device exists.
struct InstalledDrivers {
  // The kernel devices, by index from 0; null past the last.
  KernelDeviceDriver* (*KernelDeviceAt)(std::size_t index) = nullptr;
  DisplayDevice* (*Display)() = nullptr;
  // The PCI bus.
};

// Installs the machine's drivers; a later call replaces the earlier. Safe
// from a library's static initialisation.
void InstallDrivers(const InstalledDrivers& drivers);

// The installed devices; null when none is installed. Names compare
// case-insensitively.
KernelDeviceDriver* KernelDeviceAt(std::size_t index);
KernelDeviceDriver* FindKernelDevice(const char* name);
DisplayDevice* GetDisplayDevice();

}  // namespace platform
