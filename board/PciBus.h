#pragma once
// The machine's PCI bus as its BIOS answers: a PCI BIOS 2.10 with one bus
// beyond the host bridge, on which the Devuve chip (vendor 0x1163) sits with
// the device id of [Board] PciDevice, or no chip at all (PciDevice=0).
// [Board] PciBios=0 takes the BIOS away and PciSignature changes what its
// installation check answers, so a caller that skips the check or trusts a
// wrong signature is seen. Every call is appended to [Board] PciLog, one
// line each, in the order made:
//
//   B101 bios=present signature=0x20494350
//   B101 bios=absent
//   B102 vendor=0x1163 device=0x0001 index=0 found bus=1 devfn=0x00
//   B102 vendor=0x1163 device=0x2000 index=0 not-found
//
// Any thread; the settings are read at each call.

#include "platform/base/Devices.h"

namespace board {

class Board;

inline constexpr platform::WORD PCI_VENDOR_DEVUVE = 0x1163;
// Where the chip answers: bus 1 (behind the AGP bridge), device 0, function 0.
inline constexpr platform::BYTE PCI_CHIP_BUS = 1;
inline constexpr platform::BYTE PCI_CHIP_DEVICE_FUNCTION = 0;

class PciBus final : public platform::PciBus {
 public:
  explicit PciBus(Board& board) : board_(board) {}

  bool BiosPresent(platform::DWORD* signature, platform::BYTE* mechanisms, platform::BYTE* major, platform::BYTE* minor,
                   platform::BYTE* lastBus) override;
  bool FindDevice(platform::WORD vendor, platform::WORD device, platform::WORD index, platform::BYTE* bus,
                  platform::BYTE* deviceFunction) override;

 private:
  Board& board_;
};

}  // namespace board
