#include "display_panel/ExtensionServer.h"

#include <new>

#include "display_panel/BoardControl.h"
#include "display_panel/BoardPage.h"
#include "display_panel/ExtensionFactory.h"
#include "display_panel/GammaRampControl.h"
#include "display_panel/PageExtension.h"
#include "display_panel/RefreshConfirmation.h"
#include "display_panel/Resources.h"
#include "platform/base/PciBios.h"
#include "platform/ui/Module.h"

namespace vrtpanel {

using namespace platform;

namespace {

std::int32_t objectCount = 0;
UINT livePages = 0;

// A module handle of its own for a host that called the entry point
// without the loader's handle.
constexpr char OWN_MODULE_NAME[] = "libvrtpanel.so";

bool DeviceFound(WORD device) {
  return PciFindDevice(device, ZEVEDUVUD_VENDOR, 0, nullptr, nullptr) == PCIBIOS_SUCCESSFUL;
}

}  // namespace

std::int32_t& ObjectCount() { return objectCount; }
UINT& LivePageCount() { return livePages; }

bool FindDevuveChip() {
  PciBiosInfo info;
  if (PciBiosPresent(&info) != PCIBIOS_SUCCESSFUL || info.Signature != PCIBIOS_SIGNATURE) return false;
  return DeviceFound(DEVUVE_DEVICE) || DeviceFound(DEVUVE_LATER_DEVICE);
}

bool ProcessAttach(HINSTANCE instance) {
  if (!FindDevuveChip() || !IdentifyDriver()) return false;
  HINSTANCE module = instance ? instance : RegisterModule(OWN_MODULE_NAME);
  SetPanelModule(module);
  SetModuleResources(module, &PanelResources());
  RegisterGammaRampClass(module);
  return true;
}

void ProcessDetach() {
  if (!PanelModule()) return;
  UnregisterGammaRampClass(PanelModule());
  SetModuleResources(PanelModule(), nullptr);
  SetPanelModule(nullptr);
}

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  if (clsid != CLSID_BoardSettingsPage) return CLASS_E_CLASSNOTAVAILABLE;
  if (iid != IID_IClassFactory && iid != IID_IUnknown) return E_NOINTERFACE;
  auto* factory = new (std::nothrow) ExtensionFactory(CreatePageExtension, &objectCount);
  if (!factory) return E_OUTOFMEMORY;
  ++objectCount;
  *object = static_cast<IClassFactory*>(factory);
  return S_OK;
}

HRESULT CanUnloadNow() { return objectCount == 0 && livePages == 0 ? S_OK : S_FALSE; }

HRESULT CreatePageExtension(IUnknown* outer, REFIID iid, void** object) {
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* extension = new (std::nothrow) PageExtension;
  if (!extension) return E_OUTOFMEMORY;
  ++objectCount;
  if (iid != IID_IShellPropSheetExt) {
    extension->Release();
    return E_NOINTERFACE;
  }
  HRESULT result = extension->QueryInterface(iid, object);
  extension->Release();
  return result;
}

HRESULT AddBoardPage(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) {
  // Every panel start, whether or not the user ever opens the board page:
  // a refresh trial that a killed panel left unconfirmed is taken back.
  RecoverUnconfirmedRefresh(nullptr);
  PROPSHEETPAGE description;
  description.dwSize = PROPSHEETPAGE_V1_SIZE;
  // The page holds this library's dialog procedure and template: it is
  // counted until its sheet destroys it, so the library stays loaded.
  description.dwFlags = PSP_USEICONID | PSP_USEREFPARENT;
  description.hInstance = PanelModule();
  description.pszTemplate = MAKEINTRESOURCE(BOARD_PAGE_DIALOG);
  description.pszIcon = MAKEINTRESOURCE(BOARD_PAGE_DIALOG);
  description.pfnDlgProc = BoardPageProc;
  description.lParam = 0;
  description.pcRefParent = &livePages;
  HPROPSHEETPAGE page = CreatePropertySheetPage(&description);
  if (!page) return E_OUTOFMEMORY;
  if (addPage(page, lParam)) return S_OK;
  DestroyPropertySheetPage(page);
  return E_FAIL;
}

}  // namespace vrtpanel
