#include "viewer/Resources.h"

#include <utility>
#include <vector>

#include "platform/base/MessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "viewer/VideoSizeDialog.h"

namespace viewer {

using namespace platform;

namespace {

MenuItemTemplate Item(const char* text, UINT id, UINT flags = 0) {
  MenuItemTemplate item;
  item.text = text;
  item.id = id;
  item.flags = flags;
  return item;
}

MenuItemTemplate Popup(const char* text, std::vector<MenuItemTemplate> items) {
  MenuItemTemplate popup = Item(text, 0, MF_POPUP);
  popup.items = std::move(items);
  return popup;
}

DialogItemTemplate Control(const char* className, const char* text, int id, DWORD style, int x, int y, int cx,
                           int cy) {
  DialogItemTemplate control;
  control.className = className;
  control.text = text;
  control.id = id;
  control.style = WS_CHILD | WS_VISIBLE | style;
  control.x = x;
  control.y = y;
  control.cx = cx;
  control.cy = cy;
  return control;
}

MenuTemplate BuildMenu() {
  return {
      Popup("&File", {Item("E&xit", 40001)}),
      Popup("Video&In",
            {
                Popup("&TV Standard",
                      {Item("&NTSC", 40003), Item("NTSC Kompensated", 40004), Item("NTSC Comb filter", 40005),
                       Item("NTSC 44", 40006), Item("&PAL B/G/I", 40007), Item("PAL M", 40008),
                       Item("PAL N", 40009), Item("&SECAM", 40010)}),
                Popup("&Input",
                      {Item("&Cinch", 40023), Item("MiniDIN", 40012), Item("MiniDIN-SVHS", 40013),
                       Item("&Tuner", 40025)}),
                Popup("&Format",
                      {Item("Auto 1/&1", 40014), Item("Auto 1/&2", 40015), Item("Auto 1/&4", 40016),
                       Item("Auto 1/&8", 40017), Item("Manual ...", 40024)}),
            }),
      Popup("&View",
            {
                Popup("&Size",
                      {Item("Input  X  &1", 40018), Item("Input  X  &2", 40019), Item("&Full", 40020),
                       Item("Full/2", 40021), Item("Full/4", 40022)}),
                // Stop and Resync are never enabled: they name the keys (F3,
                // F4) that act while the 3D view has the keyboard.
                Popup("3D", {Item("Start 3D ", 40027), Item("Stop (F3)", 40029, MF_GRAYED),
                             Item("Resync (F4)", 40028, MF_GRAYED)}),
            }),
  };
}

DialogTemplate BuildVideoSizeDialog() {
  DialogTemplate dialog;
  dialog.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  dialog.cx = 198;
  dialog.cy = 74;
  dialog.caption = "Video Input Size";
  dialog.fontName = "MS Sans Serif";
  dialog.pointSize = 8;
  dialog.items = {
      Control("BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 130, 6, 50, 14),
      Control("BUTTON", "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 130, 23, 50, 14),
      Control("BUTTON", "Apply", IDC_APPLY, WS_TABSTOP | BS_PUSHBUTTON, 130, 43, 50, 14),
      Control("EDIT", "", IDC_WIDTH, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 61, 15, 40, 13),
      Control("EDIT", "", IDC_HEIGHT, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 61, 38, 40, 13),
      Control("STATIC", "Width:", -1, SS_RIGHT, 24, 17, 30, 8),
      Control("STATIC", "Height:", -1, SS_RIGHT, 24, 40, 30, 8),
      Control("BUTTON", "Vertical Filter:", IDC_VERTICAL_FILTER, WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT, 25,
              58, 63, 10),
  };
  return dialog;
}

ModuleResources BuildResources() {
  ModuleResources resources;
  resources.menus[MenuName] = BuildMenu();
  resources.dialogs[VIDEO_SIZE_DIALOG_ID] = BuildVideoSizeDialog();
  return resources;
}

}  // namespace

const ModuleResources& ViewerResources() {
  static const ModuleResources resources = BuildResources();
  return resources;
}

void RegisterViewerResources(HMODULE module) { SetModuleResources(module, &ViewerResources()); }

}  // namespace viewer
