#pragma once
// Menus built from resource data, with check and gray states. A menu given to
// a window (its class menu or CreateWindowEx's) is destroyed with the window.
// Owner thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/ui/Resources.h"

namespace platform {

struct MenuItem {
  std::string text;
  UINT id = 0;
  UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MFT_RADIOCHECK
  std::unique_ptr<Menu> popup;
};

}  // namespace platform

struct platform::Menu {
  std::vector<platform::MenuItem> items;
};

namespace platform {

HMENU LoadMenu(HINSTANCE instance, const char* name);
HMENU LoadMenuIndirect(const MenuTemplate& menuTemplate);
BOOL DestroyMenu(HMENU menu);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);

// check: MF_CHECKED or MF_UNCHECKED, with MF_BYCOMMAND (searched through the
// popups) or MF_BYPOSITION. Returns the previous check state, or
// 0xFFFFFFFF when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// enable: MF_ENABLED, MF_GRAYED or MF_DISABLED. Returns the previous state
// or 0xFFFFFFFF.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// The user chooses a command of the window's menu: posts WM_COMMAND with the
// id (high word 0) as input. FALSE when there is no such command or it is
// grayed or disabled; such items cannot be chosen.
BOOL ChooseMenuCommand(HWND window, UINT id);

// Bumped by every change of any menu, for a presenter that mirrors menus.
std::uint64_t MenuGeneration();

}  // namespace platform
