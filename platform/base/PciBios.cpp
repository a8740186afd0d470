#include "platform/base/PciBios.h"

#include "platform/base/Devices.h"

namespace platform {

BYTE PciBiosPresent(PciBiosInfo* info) {
  PciBus* pci = GetPciBus();
  PciBiosInfo answer;
  if (pci == nullptr || !pci->BiosPresent(&answer.Signature, &answer.Mechanisms,
                                          &answer.MajorVersion, &answer.MinorVersion,
                                          &answer.LastBus)) {
    return PCIBIOS_FUNC_NOT_SUPPORTED;
  }
  if (info != nullptr) *info = answer;
  return PCIBIOS_SUCCESSFUL;
}

BYTE PciFindDevice(WORD device, WORD vendor, WORD index, BYTE* bus, BYTE* deviceFunction) {
  PciBus* pci = GetPciBus();
  if (pci == nullptr) return PCIBIOS_FUNC_NOT_SUPPORTED;
  // The bus sees every call, the invalid vendor too, so a record of the
  // calls it keeps is complete; no device answers to that vendor.
  BYTE foundBus = 0;
  BYTE foundFunction = 0;
  const bool found = pci->FindDevice(vendor, device, index, &foundBus, &foundFunction);
  if (vendor == 0xFFFF) return PCIBIOS_BAD_VENDOR_ID;
  if (!found) return PCIBIOS_DEVICE_NOT_FOUND;
  if (bus != nullptr) *bus = foundBus;
  if (deviceFunction != nullptr) *deviceFunction = foundFunction;
  return PCIBIOS_SUCCESSFUL;
}

}  // namespace platform
