#include "display_panel/PageExtension.h"

#include "display_panel/ExtensionServer.h"

namespace vrtpanel {

using namespace platform;

HRESULT PageExtension::QueryInterface(REFIID iid, void** object) {
  if (iid != IID_IShellPropSheetExt && iid != IID_IUnknown) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = static_cast<IShellPropSheetExt*>(this);
  AddRef();
  return S_OK;
}

ULONG PageExtension::AddRef() { return ++references_; }

ULONG PageExtension::Release() {
  if (--references_ != 0) return references_;
  delete this;
  --ObjectCount();
  return 0;
}

HRESULT PageExtension::AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) {
  return AddBoardPage(addPage, lParam);
}

HRESULT PageExtension::ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) { return S_OK; }

}  // namespace vrtpanel
