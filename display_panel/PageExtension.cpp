/*
 * The shell-facing extension object: it answers only IShellPropSheetExt and IUnknown, and AddPages
 * passes the shell's callback straight to the server's AddBoardPage.
 */
#include "display_panel/PageExtension.h"

#include "display_panel/ExtensionServer.h"

namespace vrtpanel {

using namespace platform;

// Balances the increment made in CreatePageExtension.
PageExtension::~PageExtension() { --ObjectCount(); }

void* PageExtension::InterfaceFor(REFIID iid) {
  if (iid != IID_IShellPropSheetExt && iid != IID_IUnknown) return nullptr;
  return static_cast<IShellPropSheetExt*>(this);
}

HRESULT PageExtension::AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) {
  return AddBoardPage(addPage, lParam);
}

HRESULT PageExtension::ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) { return S_OK; }

}  // namespace vrtpanel
