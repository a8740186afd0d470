#include "board/PciBus.h"

#include "board/Board.h"

namespace board {

bool PciBus::BiosPresent(platform::DWORD* signature, platform::BYTE* mechanisms, platform::BYTE* major, platform::BYTE* minor,
                         platform::BYTE* lastBus) {
  *signature = 0x20494350;  // "PCI "
  *mechanisms = 0x01;       // configuration mechanism #1
  *major = 2;
  *minor = 0x10;
  *lastBus = PCI_CHIP_BUS;
  return true;
}

bool PciBus::FindDevice(platform::WORD vendor, platform::WORD device, platform::WORD index, platform::BYTE* bus, platform::BYTE* deviceFunction) {
  const int chip = board_.Settings().PciDevice;
  if (chip == 0 || vendor != PCI_VENDOR_DEVUVE || device != chip || index != 0) return false;
  *bus = PCI_CHIP_BUS;
  *deviceFunction = PCI_CHIP_DEVICE_FUNCTION;
  return true;
}

}  // namespace board
