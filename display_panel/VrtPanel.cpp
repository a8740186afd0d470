// The plug-in's three exports, with C linkage; everything else of the
// library stays hidden (vrtpanel.map).

#include <cstdint>

#include "display_panel/ExtensionServer.h"
#include "platform/ui/Module.h"

using namespace platform;

extern "C" {

__attribute__((visibility("default"))) int DllMain(void* instance, std::uint32_t reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) return vrtpanel::ProcessAttach(static_cast<HINSTANCE>(instance)) ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) vrtpanel::ProcessDetach();
  return TRUE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return vrtpanel::GetClassObject(clsid, iid, object);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return vrtpanel::CanUnloadNow(); }

}  // extern "C"
