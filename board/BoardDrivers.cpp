// Installs the board's drivers into the platform when the board's library is
// loaded, as a machine with the board has them installed: the kernel device
// "zolvrtks", the display controller and the PCI bus. The board itself is created on the
// first use of a device.
#include "board/Board.h"
#include "board/PciBus.h"
#include "platform/base/Devices.h"

namespace board {
namespace {

platform::KernelDeviceDriver* KernelDeviceAt(std::size_t index) {
  return index == 0 ? &Board::Instance().Device() : nullptr;
}

platform::DisplayDevice* Display() { return &Board::Instance().Display(); }

platform::PciBus* Pci() {
  static PciBus bus(Board::Instance());
  return &bus;
}

[[maybe_unused]] const bool installed = [] {
  platform::InstallDrivers(platform::InstalledDrivers{&KernelDeviceAt, &Display, &Pci});
  return true;
}();

}  // namespace
}  // namespace board
