#pragma once
// The class factory of the server: answers IClassFactory and IUnknown and
// makes objects through its creation routine. It decrements the library's
// object count through its pointer when its last reference goes.

#include <cstdint>

#include "platform/ui/ShellExtension.h"

namespace vrtpanel {

using CreationRoutine = platform::HRESULT (*)(platform::IUnknown* outer, platform::REFIID iid, void** object);

class ExtensionFactory final : public platform::IClassFactory {
 public:
  // Reference count 1; objectCount may be null (nothing is counted then).
  ExtensionFactory(CreationRoutine create, std::int32_t* objectCount);

  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  platform::ULONG AddRef() override;
  platform::ULONG Release() override;
  platform::HRESULT CreateInstance(platform::IUnknown* outer, platform::REFIID iid, void** object) override;
  // Does nothing: E_NOTIMPL, the object count untouched.
  platform::HRESULT LockServer(platform::BOOL lock) override;

 private:
  ~ExtensionFactory() = default;

  platform::ULONG references_ = 1;
  CreationRoutine create_;
  std::int32_t* objectCount_;
};

}  // namespace vrtpanel
