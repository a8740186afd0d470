#pragma once
// The class factory of the server: answers IClassFactory and IUnknown and
// makes objects through its creation routine. It decrements the library's
// object count through its pointer when its last reference goes.

#include <cstdint>

#include "platform/ui/ShellExtension.h"

namespace vrtpanel {

using CreationRoutine = platform::HRESULT (*)(platform::IUnknown* outer, platform::REFIID iid, void** object);

class ExtensionFactory final : public platform::ComObject<ExtensionFactory, platform::IClassFactory> {
 public:
  // A refused QueryInterface leaves the caller's pointer as it was, as the
  // factory always has.
  static constexpr bool REFUSAL_KEEPS_OBJECT = true;

  // Reference count 1; objectCount may be null (nothing is counted then).
  ExtensionFactory(CreationRoutine create, std::int32_t* objectCount);

  platform::HRESULT CreateInstance(platform::IUnknown* outer, platform::REFIID iid, void** object) override;
  // Does nothing: E_NOTIMPL, the object count untouched.
  platform::HRESULT LockServer(platform::BOOL lock) override;

 private:
  friend ComObject;
  // The last reference gone: one object fewer.
  ~ExtensionFactory();
  void* InterfaceFor(platform::REFIID iid);

  CreationRoutine create_;
  std::int32_t* objectCount_;
};

}  // namespace vrtpanel
