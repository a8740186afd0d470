/*
 * Builds the viewer's menu and the Video Input Size dialog as template data in code.
 * BuildResources puts both into one ModuleResources under their names; ViewerResources builds it
 * on the first call as a function-local static and returns that same object afterwards.
 * RegisterViewerResources hands its address to the module, and the address stays valid for the
 * rest of the process.
 */
#include "viewer/Resources.h"

#include <utility>
#include <vector>

#include "platform/base/MessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "viewer/MenuCommands.h"
#include "viewer/VideoSizeDialog.h"

namespace viewer {

using namespace platform;

namespace {

// A plain item; flags default to 0, enabled and unchecked.
MenuItemTemplate Item(const char* text, UINT id, UINT flags = 0) {
  MenuItemTemplate item;
  item.text = text;
  item.id = id;
  item.flags = flags;
  return item;
}

// A popup has id 0 and carries its children in items.
MenuItemTemplate Popup(const char* text, std::vector<MenuItemTemplate> items) {
  MenuItemTemplate popup = Item(text, 0, MF_POPUP);
  popup.items = std::move(items);
  return popup;
}

// Every control gets WS_CHILD and WS_VISIBLE added to its own style; positions and sizes are in
// dialog units.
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
  // Items appear in the order listed, not by identifier: the Input popup shows MiniDIN before
  // Tuner while the identifiers run 40023, 40012, 40013, 40025, and OnCommand matches them by
  // value.
  return {
      Popup("&File", {Item("E&xit", IDM_EXIT)}),
      Popup("Video&In",
            {
                Popup("&TV Standard",
                      {Item("&NTSC", IDM_NTSC), Item("NTSC Kompensated", IDM_NTSC_KOMPENSATED),
                       Item("NTSC Comb filter", IDM_NTSC_COMB_FILTER), Item("NTSC 44", IDM_NTSC_44),
                       Item("&PAL B/G/I", IDM_PAL_BGI), Item("PAL M", IDM_PAL_M), Item("PAL N", IDM_PAL_N),
                       Item("&SECAM", IDM_SECAM)}),
                Popup("&Input",
                      {Item("&Cinch", IDM_CINCH), Item("MiniDIN", IDM_MINIDIN), Item("MiniDIN-SVHS", IDM_MINIDIN_SVHS),
                       Item("&Tuner", IDM_TUNER)}),
                Popup("&Format",
                      {Item("Auto 1/&1", IDM_AUTO1), Item("Auto 1/&2", IDM_AUTO2), Item("Auto 1/&4", IDM_AUTO4),
                       Item("Auto 1/&8", IDM_AUTO8), Item("Manual ...", IDM_MANUAL)}),
            }),
      Popup("&View",
            {
                Popup("&Size",
                      {Item("Input  X  &1", IDM_INPUT_X1), Item("Input  X  &2", IDM_INPUT_X2),
                       Item("&Full", IDM_FULL), Item("Full/2", IDM_FULL2), Item("Full/4", IDM_FULL4)}),
                // Stop and Resync are never enabled: they name the keys (F3,
                // F4) that act while the 3D view has the keyboard.
                Popup("3D", {Item("Start 3D ", IDM_START3D), Item("Stop (F3)", IDM_STOP3D, MF_GRAYED),
                             Item("Resync (F4)", IDM_RESYNC3D, MF_GRAYED)}),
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
  // OK and Cancel use IDOK and IDCANCEL; the two labels use -1 since nothing addresses them.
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
  // Initialised once, under the C++ rules for function-local statics, and never rebuilt.
  static const ModuleResources resources = BuildResources();
  return resources;
}

// Every call registers the same object.
void RegisterViewerResources(HMODULE module) { SetModuleResources(module, &ViewerResources()); }

}  // namespace viewer
