#pragma once
// The interfaces between a shell and an in-process extension that adds
// property-sheet pages: the class factory a server hands out and the
// extension's page interface. Laid out as the COM binary standard (see
// platform/base/Com.h), so a plug-in written in C or C++ and a host of either
// kind can call each other through the vtables.

#include "platform/base/Com.h"
#include "platform/ui/PropertySheet.h"

namespace platform {

// {00000001-0000-0000-C000-000000000046}
inline constexpr GUID IID_IClassFactory = {0x00000001, 0x0000, 0x0000,
                                           {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214E9-0000-0000-C000-000000000046}
inline constexpr GUID IID_IShellPropSheetExt = {0x000214E9, 0x0000, 0x0000,
                                                {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IClassFactory : public IUnknown {
 public:
  // A new object answering iid in *object (one reference), or a failure
  // code with *object untouched or null.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The shell's callback that takes a page into its sheet: TRUE when it did
// (the sheet then owns the page), FALSE when the caller keeps it.
using LPFNADDPROPSHEETPAGE = BOOL (*)(HPROPSHEETPAGE page, LPARAM lParam);

class IShellPropSheetExt : public IUnknown {
 public:
  virtual HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) = 0;
  virtual HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replaceWith, LPARAM lParam) = 0;

 protected:
  ~IShellPropSheetExt() = default;
};

// The exports of such a server, as a host looks them up.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();

}  // namespace platform
