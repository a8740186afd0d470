/*
 * The server's class factory: QueryInterface lookups go through InterfaceFor, which gives out only
 * IClassFactory and IUnknown, and CreateInstance hands the work to the stored creation routine.
 */
#include "display_panel/ExtensionFactory.h"

namespace vrtpanel {

using namespace platform;

ExtensionFactory::ExtensionFactory(CreationRoutine create, std::int32_t* objectCount)
    : create_(create), objectCount_(objectCount) {}

ExtensionFactory::~ExtensionFactory() {
  if (objectCount_) --*objectCount_;
}

void* ExtensionFactory::InterfaceFor(REFIID iid) {
  if (iid != IID_IClassFactory && iid != IID_IUnknown) return nullptr;
  return static_cast<IClassFactory*>(this);
}

HRESULT ExtensionFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  // Aggregation is refused before the routine runs.
  if (outer) return CLASS_E_NOAGGREGATION;
  return create_(outer, iid, object);
}

HRESULT ExtensionFactory::LockServer(BOOL) { return E_NOTIMPL; }

}  // namespace vrtpanel
