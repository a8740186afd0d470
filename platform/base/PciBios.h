#pragma once
// The PCI BIOS functions of interrupt 1Ah that a program uses to find a
// board, as plain calls. Each answers the BIOS return code (AH): 0 for
// success, otherwise one of the codes below; the registers the BIOS fills
// are the out parameters (untouched on failure). They reach the installed
// PCI bus (platform/base/Devices.h); without one the BIOS counts as absent.
//
// Threads: any thread.

#include "platform/base/Types.h"

namespace platform {

inline constexpr BYTE PCIBIOS_SUCCESSFUL = 0x00;
inline constexpr BYTE PCIBIOS_FUNC_NOT_SUPPORTED = 0x81;
inline constexpr BYTE PCIBIOS_BAD_VENDOR_ID = 0x83;
inline constexpr BYTE PCIBIOS_DEVICE_NOT_FOUND = 0x86;

// EDX of a present PCI BIOS: the characters "PCI " in memory order.
inline constexpr DWORD PCIBIOS_SIGNATURE = 0x20494350;

// What B101h answers besides its code.
struct PciBiosInfo {
  DWORD Signature = 0;      // EDX
  BYTE Mechanisms = 0;      // AL: bit 0 configuration mechanism #1, bit 1 #2
  BYTE MajorVersion = 0;    // BH
  BYTE MinorVersion = 0;    // BL
  BYTE LastBus = 0;         // CL
};

// B101h, the installation check. PCIBIOS_SUCCESSFUL with info filled when a
// PCI BIOS is present; PCIBIOS_FUNC_NOT_SUPPORTED when there is none. A
// caller should check the signature too. info may be null.
BYTE PciBiosPresent(PciBiosInfo* info);

// B102h, find device: the index-th (from 0) function with the device id
// (CX) and vendor id (DX). PCIBIOS_SUCCESSFUL with *bus (BH) and
// *deviceFunction (BL: device << 3 | function); PCIBIOS_DEVICE_NOT_FOUND;
// PCIBIOS_BAD_VENDOR_ID for vendor 0xFFFF. bus and deviceFunction may be
// null.
BYTE PciFindDevice(WORD device, WORD vendor, WORD index, BYTE* bus, BYTE* deviceFunction);

}  // namespace platform
