#include "display_panel/ExtensionFactory.h"

namespace vrtpanel {

using namespace platform;

ExtensionFactory::ExtensionFactory(CreationRoutine create, std::int32_t* objectCount)
    : create_(create), objectCount_(objectCount) {}

HRESULT ExtensionFactory::QueryInterface(REFIID iid, void** object) {
  if (iid != IID_IClassFactory && iid != IID_IUnknown) return E_NOINTERFACE;
  *object = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG ExtensionFactory::AddRef() { return ++references_; }

ULONG ExtensionFactory::Release() {
  if (--references_ != 0) return references_;
  if (objectCount_) --*objectCount_;
  delete this;
  return 0;
}

HRESULT ExtensionFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return create_(outer, iid, object);
}

HRESULT ExtensionFactory::LockServer(BOOL) { return E_NOTIMPL; }

}  // namespace vrtpanel
