#pragma once
// The extension object: answers IShellPropSheetExt and IUnknown and adds
// the board page. It keeps no state of its own (the page state is the
// library's); its last Release decrements the library's object count.

#include "platform/ui/ShellExtension.h"

namespace vrtpanel {

class PageExtension final : public platform::ComObject<PageExtension, platform::IShellPropSheetExt> {
 public:
  platform::HRESULT AddPages(platform::LPFNADDPROPSHEETPAGE addPage, platform::LPARAM lParam) override;
  // Does nothing: S_OK.
  platform::HRESULT ReplacePage(platform::UINT pageId, platform::LPFNADDPROPSHEETPAGE replaceWith,
                                platform::LPARAM lParam) override;

 private:
  friend ComObject;
  // The last reference gone: one object fewer.
  ~PageExtension();
  void* InterfaceFor(platform::REFIID iid);
};

}  // namespace vrtpanel
