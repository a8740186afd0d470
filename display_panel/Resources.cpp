/*
 * Builds the panel's resources in memory: the board page's dialog template, the confirmation
 * string table and a generated 32x32 icon. Small builders give every control its common styles.
 * PanelResources builds everything on its first call into a function-local static and returns that
 * object from then on. The module handle is kept apart: SetPanelModule stores it and PanelModule
 * returns it, null until set.
 */
#include "display_panel/Resources.h"

#include <array>
#include <cstdint>

#include "display_panel/GammaRampControl.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

namespace vrtpanel {

using namespace platform;

namespace {

constexpr int ICON_SIZE = 32;

// Every control of the page is a visible child.
DialogItemTemplate Control(const char* className, const char* text, int id, DWORD style, int x, int y,
                           int cx, int cy) {
  return {className, text, id, WS_CHILD | WS_VISIBLE | style, 0, x, y, cx, cy};
}

DialogItemTemplate Group(const char* text, int x, int y, int cx, int cy) {
  // Group boxes take id -1; they are never addressed by id.
  return Control(WC_BUTTON, text, -1, BS_GROUPBOX | BS_CENTER, x, y, cx, cy);
}

DialogItemTemplate Radio(const char* text, int id, bool first, int x, int y, int cx, int cy) {
  // Only the first button of a run gets WS_GROUP and WS_TABSTOP. The buttons up to the next first
  // button form one arrow-key group with a single tab stop, which is why "Auto" starts the
  // bilinear run.
  return Control(WC_BUTTON, text, id, BS_AUTORADIOBUTTON | (first ? WS_GROUP | WS_TABSTOP : 0), x, y, cx,
                 cy);
}

DialogTemplate BuildBoardPage() {
  DialogTemplate page;
  page.style = DS_SETFONT | WS_CHILD | WS_DISABLED | WS_CAPTION;
  page.cx = 255;
  page.cy = 220;
  page.caption = "Skiventa95+";
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  // The radio ids are literals and must match Resources.h: 1000-1009 for rates, 1012-1014 for
  // bilinear. The icon control's text "IDI_VCON" is the key the icon is registered under below.
  page.items = {
      Control(WC_STATIC, "IDI_VCON", -1, SS_ICON, 20, 25, 21, 20),
      Group("Refresh Rates", 69, 37, 74, 144),
      Radio("Default", 1000, true, 85, 51, 39, 10),
      Radio("Optimal", 1001, false, 85, 64, 39, 10),
      Radio("56 Hz", 1002, false, 85, 77, 39, 10),
      Radio("60 Hz", 1003, false, 85, 90, 39, 10),
      Radio("70 Hz", 1004, false, 85, 103, 39, 10),
      Radio("72 Hz", 1005, false, 85, 116, 39, 10),
      Radio("75 Hz", 1006, false, 85, 128, 39, 10),
      Radio("85 Hz", 1007, false, 85, 141, 39, 10),
      Radio("100 Hz", 1008, false, 85, 155, 39, 10),
      Radio("120 Hz", 1009, false, 85, 168, 39, 10),
      Group("Bilinear Filter", 155, 37, 74, 54),
      Radio("Auto", 1012, true, 169, 51, 36, 8),
      Radio("Always On", 1013, false, 169, 64, 48, 8),
      Radio("Always Off", 1014, false, 169, 77, 48, 8),
      Group("Gamma Correction", 155, 103, 74, 31),
      Control(WC_EDIT, "", IDC_GAMMA_EDIT, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 169, 114, 46, 12),
      Control(UPDOWN_CLASS, "Spin1", IDC_GAMMA_SPIN,
              UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 201, 114, 11, 12),
      Group("DirectDraw", 156, 142, 74, 39),
      Control(WC_BUTTON, "MipMap", IDC_MIPMAP, BS_AUTOCHECKBOX | WS_TABSTOP, 169, 156, 41, 10),
      Control(WC_BUTTON, "Vsync in Flip", IDC_VSYNC_IN_FLIP, BS_AUTOCHECKBOX | WS_TABSTOP, 169, 169, 55, 10),
      // Beside the gamma field, left of the refresh group: the ramp the
      // driver was last given.
      Control(GAMMA_RAMP_CLASS, "", IDC_GAMMA_RAMP, WS_BORDER, 20, 103, 40, 31),
  };
  return page;
}

// A small monitor: a dark case around a blue screen, on a transparent ground.
const std::uint32_t* IconPixels() {
  // The lambda runs once. The array starts zeroed, so pixels outside every shape stay zero.
  static const auto pixels = [] {
    std::array<std::uint32_t, ICON_SIZE * ICON_SIZE> p{};
    for (int y = 0; y < ICON_SIZE; ++y) {
      for (int x = 0; x < ICON_SIZE; ++x) {
        // The case covers x 2-29, y 3-23 and the screen x 5-26, y 6-20 inside it. The stand is two
        // bars below the case, at y 24-26 and y 27-28.
        bool caseArea = x >= 2 && x < 30 && y >= 3 && y < 24;
        bool screen = x >= 5 && x < 27 && y >= 6 && y < 21;
        bool stand = (x >= 13 && x < 19 && y >= 24 && y < 27) || (x >= 9 && x < 23 && y >= 27 && y < 29);
        std::uint32_t& pixel = p[static_cast<std::size_t>(y * ICON_SIZE + x)];
        // The screen is tested first, so inside the case its colour wins.
        if (screen) pixel = 0xFF1040A0;
        else if (caseArea || stand) pixel = 0xFF404040;
      }
    }
    return p;
  }();
  // The array is static, so the pointer stays valid for the whole process.
  return pixels.data();
}

ModuleResources BuildResources() {
  ModuleResources resources;
  resources.dialogs[BOARD_PAGE_DIALOG] = BuildBoardPage();
  resources.strings = {
      {IDS_CAPTION, "Quellmar Refresh Rate"},
      {IDS_WARNING,
       "WARNING!   You have specifed a custom video refresh rate. Some monitors may be damaged by improper "
       "refresh rate settings. You should use this setting only if you know your monitor can support it. "
       "\n\n  Are you sure you wish to continue?"},
      {IDS_NOTICE,
       "Windows will now adjust the refresh rate of your display. The screen may flicker for a few moments "
       "while the settings are being changed. \n\n If the display becomes garbled or unstable, simple wait "
       "and windows will restore the original settings."},
      {IDS_KEEP, "Windows has changed your display's refresh rate. Do you want to keep this setting."},
      {IDS_RESTORED, "Windows has restored  your display's original refresh rate."},
      {IDS_REFUSED,
       "The refresh rate you have chosen is not available in this mode. Windowswill restored  your "
       "display's original refresh rate."},
      {IDS_TRIAL_RUNNING,
       "Another Display Properties window is trying a new refresh rate. Answer its question first, then "
       "apply your choice again."},
      {IDS_NO_JOURNAL,
       "The refresh rate has not been changed: Windows could not record your display's original refresh "
       "rate, which it needs to restore it should the display become unusable."},
  };
  // The icon refers to the static pixel array, whose storage outlives the returned resources.
  resources.icons["IDI_VCON"] = IconResource{ICON_SIZE, ICON_SIZE, IconPixels()};
  return resources;
}

}  // namespace

namespace {
HINSTANCE panelModule = nullptr;
}  // namespace

HINSTANCE PanelModule() { return panelModule; }
void SetPanelModule(HINSTANCE module) { panelModule = module; }

const ModuleResources& PanelResources() {
  // Built on the first call only; initialization of a function-local static runs once even with
  // concurrent callers.
  static const ModuleResources resources = BuildResources();
  return resources;
}

}  // namespace vrtpanel
