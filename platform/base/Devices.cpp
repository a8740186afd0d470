/*
 * Keeps the installed driver accessors in three atomic function pointers. InstallDrivers stores
 * them with release ordering; each lookup loads with acquire and calls the accessor, answering
 * null when none is installed. FindKernelDevice walks indices from 0, so the accessor must answer
 * null past its last device.
 */
#include "platform/base/Devices.h"

#include <strings.h>

#include <atomic>

namespace platform {

namespace {

// Plain function pointers, constant-initialised, so a driver library may
// install itself from its static initialisation in any order.
std::atomic<KernelDeviceDriver* (*)(std::size_t)> kernelDeviceAt{nullptr};
std::atomic<DisplayDevice* (*)()> display{nullptr};
std::atomic<PciBus* (*)()> pci{nullptr};

}  // namespace

// A null member clears that device, so an install without it makes its getter answer null.
void InstallDrivers(const InstalledDrivers& drivers) {
  kernelDeviceAt.store(drivers.KernelDeviceAt, std::memory_order_release);
  display.store(drivers.Display, std::memory_order_release);
  pci.store(drivers.Pci, std::memory_order_release);
}

KernelDeviceDriver* KernelDeviceAt(std::size_t index) {
  auto* at = kernelDeviceAt.load(std::memory_order_acquire);
  return at == nullptr ? nullptr : at(index);
}

KernelDeviceDriver* FindKernelDevice(const char* name) {
  if (name == nullptr) return nullptr;
  for (std::size_t index = 0;; ++index) {
    KernelDeviceDriver* device = KernelDeviceAt(index);
    // Stops at the first null index, which is also the answer when no name matches.
    if (device == nullptr || strcasecmp(device->Name(), name) == 0) return device;
  }
}

DisplayDevice* GetDisplayDevice() {
  auto* get = display.load(std::memory_order_acquire);
  return get == nullptr ? nullptr : get();
}

PciBus* GetPciBus() {
  auto* get = pci.load(std::memory_order_acquire);
  return get == nullptr ? nullptr : get();
}

}  // namespace platform
