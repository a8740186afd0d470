/*
 * Builds menu trees from templates, looks up and changes their items, and lays out the bar for
 * drawing. Each menu owns its popups through `unique_ptr`, so deleting a top menu frees the whole
 * tree. Every change bumps one shared counter, including those made in menu mode through
 * `BumpMenuGeneration`, so a presenter can redraw when it differs from the value it last saw.
 * Destroying or replacing a bar first ends any menu mode running on it, so no popup pointer there
 * outlives its menu.
 */
#include "platform/ui/Menu.h"

#include <atomic>

#include "platform/ui/MenuMode.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowTree.h"

namespace platform {
namespace {

// Starts at 1 and only grows, so a presenter holding 0 always sees a change at first.
std::atomic<std::uint64_t> menuGeneration{1};

// Menu bar items: the text at the menu font's average width, with room on
// either side, as the bar is drawn.
constexpr int MENU_CHAR_WIDTH = 6;
constexpr int MENU_ITEM_PADDING = 6;

// An item with child items gets a popup even without MF_POPUP. Only the state flags are kept, and
// a null text becomes empty.
std::unique_ptr<Menu> Build(const MenuTemplate& items) {
  auto menu = std::make_unique<Menu>();
  for (const MenuItemTemplate& t : items) {
    MenuItem item;
    item.text = t.text ? t.text : "";
    item.id = t.id;
    item.state = t.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MFT_RADIOCHECK);
    if ((t.flags & MF_POPUP) || !t.items.empty()) item.popup = Build(t.items);
    menu->items.push_back(std::move(item));
  }
  return menu;
}

// The item by command id (searching popups) or by position.
MenuItem* Find(HMENU menu, UINT item, UINT flags) {
  if (!menu) return nullptr;
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (MenuItem& entry : menu->items) {
    if (entry.popup) {
      if (MenuItem* found = Find(entry.popup.get(), item, flags)) return found;
    } else if (!(entry.state & MF_SEPARATOR) && entry.id == item) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

HMENU LoadMenu(HINSTANCE instance, const char* name) {
  // A null instance means the program's own module.
  const ModuleResources* resources = GetModuleResources(instance ? instance : GetModuleHandle(nullptr));
  if (!resources) return nullptr;
  auto it = resources->menus.find(ResourceNameString(name));
  if (it == resources->menus.end()) return nullptr;
  return LoadMenuIndirect(it->second);
}

HMENU LoadMenuIndirect(const MenuTemplate& menuTemplate) {
  menuGeneration.fetch_add(1);
  return Build(menuTemplate).release();
}

BOOL DestroyMenu(HMENU menu) {
  if (!menu) return FALSE;
  // This must come before the delete, or menu mode would keep pointers into freed items.
  ForgetMenuModeBar(menu);
  delete menu;
  menuGeneration.fetch_add(1);
  return TRUE;
}

HMENU GetMenu(HWND window) {
  Window* w = Live(window);
  // Child windows have no menu bar.
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
  Window* w = Live(window);
  if (!w || (w->style & WS_CHILD)) return FALSE;
  // The old menu is not destroyed here, only detached.
  EndMenuModeOf(window);
  {
    std::lock_guard<std::mutex> lock(TreeMutex());
    w->menu = menu;
  }
  menuGeneration.fetch_add(1);
  BumpTreeGeneration();
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  if (!menu || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
  return menu->items[position].popup.get();
}

int GetMenuItemCount(HMENU menu) { return menu ? static_cast<int>(menu->items.size()) : -1; }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  MenuItem* entry = Find(menu, item, check);
  if (!entry) return 0xFFFFFFFF;
  DWORD previous = entry->state & MF_CHECKED;
  // The `check` bits also pick the lookup, e.g. MF_BYPOSITION|MF_CHECKED sets the check on the
  // item at that index.
  entry->state = (entry->state & ~MF_CHECKED) | (check & MF_CHECKED);
  menuGeneration.fetch_add(1);
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  MenuItem* entry = Find(menu, item, enable);
  // This cast gives -1 as a BOOL.
  if (!entry) return static_cast<BOOL>(0xFFFFFFFF);
  UINT previous = entry->state & (MF_GRAYED | MF_DISABLED);
  entry->state = (entry->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  menuGeneration.fetch_add(1);
  return static_cast<BOOL>(previous);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = Find(menu, item, flags);
  if (!entry) return 0xFFFFFFFF;
  // Build strips MF_POPUP, so it is put back from whether a popup exists.
  return entry->state | (entry->popup ? MF_POPUP : 0);
}

std::vector<RECT> MenuBarItemRects(HMENU menu, int barWidth) {
  std::vector<RECT> rects;
  if (!menu) return rects;
  int x = 0, y = 0;
  for (const MenuItem& item : menu->items) {
    // A 4-character text gives 4*6 + 2*6 = 36. With a barWidth of 60, a second such item would end
    // at 72, so it moves to the next row.
    int width = static_cast<int>(WithoutAccessMarks(item.text).size()) * MENU_CHAR_WIDTH +
                2 * MENU_ITEM_PADDING;
    // An item that does not fit starts a new row, unless it is the first of its row.
    if (x > 0 && x + width > barWidth) {
      x = 0;
      y += GetSystemMetrics(SM_CYMENU);
    }
    rects.push_back(RECT{x, y, x + width, y + GetSystemMetrics(SM_CYMENU)});
    x += width;
  }
  return rects;
}

int MenuBarHeight(HMENU menu, int barWidth) {
  std::vector<RECT> rects = MenuBarItemRects(menu, barWidth);
  // A menu with no items still takes one row.
  return rects.empty() ? GetSystemMetrics(SM_CYMENU) : rects.back().bottom;
}

int WindowMenuBarHeight(HWND window) {
  // MenuBarHeightLocked expects the tree mutex held.
  std::lock_guard<std::mutex> lock(TreeMutex());
  if (!IsLiveLocked(window)) return 0;
  return MenuBarHeightLocked(window);
}

BOOL ChooseMenuCommand(HWND window, UINT id) {
  // A child window's GetMenu is null, so Find fails and this returns FALSE.
  MenuItem* entry = Find(GetMenu(window), id, MF_BYCOMMAND);
  if (!entry || (entry->state & (MF_GRAYED | MF_DISABLED))) return FALSE;
  return PostInputMessage(window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
}

std::uint64_t MenuGeneration() { return menuGeneration.load(); }

void BumpMenuGeneration() { menuGeneration.fetch_add(1); }

}  // namespace platform
