#pragma once
// The COM binary basics the system's interfaces share: GUIDs, the generic
// HRESULT codes and IUnknown. Interfaces are C++ classes of pure virtual
// functions, so their vtables follow the COM layout (QueryInterface, AddRef,
// Release first) and a C caller can use them through the vtable.

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/base/Types.h"

namespace platform {

// The count type of AddRef and Release.
using ULONG = DWORD;

struct GUID {
  DWORD Data1 = 0;
  WORD Data2 = 0;
  WORD Data3 = 0;
  BYTE Data4[8] = {};
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }

inline constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline constexpr bool FAILED(HRESULT result) { return result < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// {00000000-0000-0000-C000-000000000046}
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                      {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  // S_OK and an added reference in *object, or E_NOINTERFACE and null.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  // Both return the new reference count (informational only).
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Objects go away through Release only.
  ~IUnknown() = default;
};

// IUnknown for an object implementing the COM interfaces Interfaces (each
// derived from IUnknown; one reference count for all of them):
//
//   class Clipper final : public ComObject<Clipper, IDirectDrawClipper> {
//     friend ComObject;
//     ~Clipper() = default;   // private: the last Release deletes
//     // The interface answering iid, or null; IUnknown included.
//     void* InterfaceFor(REFIID iid) {
//       if (iid == IID_IUnknown || iid == IID_IDirectDrawClipper)
//         return static_cast<IDirectDrawClipper*>(this);
//       return nullptr;
//     }
//   };
//
// QueryInterface answers S_OK with an added reference, or E_NOINTERFACE with
// *object null (left as it was where Derived sets REFUSAL_KEEPS_OBJECT); a
// null object pointer is refused with Derived's NULL_OBJECT_ANSWER
// (E_POINTER unless it names another). The count starts
// at 1 (the creator's reference) and may be taken and dropped on any
// thread; the last Release deletes the object as a Derived.
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return NullObjectAnswer();
    void* found = static_cast<Derived*>(this)->InterfaceFor(iid);
    if (found == nullptr) {
      if (!RefusalKeepsObject()) *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = found;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  static constexpr HRESULT NullObjectAnswer() {
    if constexpr (requires { Derived::NULL_OBJECT_ANSWER; }) {
      return Derived::NULL_OBJECT_ANSWER;
    } else {
      return E_POINTER;
    }
  }
  static constexpr bool RefusalKeepsObject() {
    if constexpr (requires { Derived::REFUSAL_KEEPS_OBJECT; }) {
      return Derived::REFUSAL_KEEPS_OBJECT;
    } else {
      return false;
    }
  }

  std::atomic<ULONG> references_{1};
};

// Releases a COM interface when its owner lets go of it.
struct ComRelease {
  void operator()(IUnknown* object) const {
    if (object != nullptr) object->Release();
  }
};

// Owns one reference to a COM interface.
template <class T>
using ComPointer = std::unique_ptr<T, ComRelease>;

}  // namespace platform
