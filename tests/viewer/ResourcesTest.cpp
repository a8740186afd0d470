// The viewer's resources as the program registers them: the menu
// "ZOLTV_DEVUVE" item by item and dialog 103 control by control.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/MessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "viewer/Resources.h"

namespace {

using namespace platform;

// The menu flattened: depth, text, id, grayed.
struct Line {
  int depth;
  std::string text;
  UINT id;
  bool grayed;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of lines, and PrintTo makes
  // gtest print a differing line in the same depth, text, id form.
  bool operator==(const Line&) const = default;
};
void PrintTo(const Line& line, std::ostream* out) {
  *out << line.depth << " \"" << line.text << "\" " << line.id << (line.grayed ? " grayed" : "");
}

// Walks the menu depth first, writing each item before its submenu's items at depth + 1; a popup
// is recorded with id 0 whatever it holds, so only command items carry ids.
void Flatten(HMENU menu, int depth, std::vector<Line>& lines) {
  for (const MenuItem& item : menu->items) {
    lines.push_back({depth, item.text, item.popup ? 0u : item.id, (item.state & MF_GRAYED) != 0});
    if (item.popup) Flatten(item.popup.get(), depth + 1, lines);
  }
}

TEST(ViewerResources, MenuIsExactlyTheTable) {
  // Registration must come first so that LoadMenu on the same module handle can find the menu by
  // its name.
  viewer::RegisterViewerResources(GetModuleHandle(nullptr));
  HMENU menu = LoadMenu(GetModuleHandle(nullptr), "ZOLTV_DEVUVE");
  ASSERT_NE(menu, nullptr);
  std::vector<Line> lines;
  Flatten(menu, 0, lines);
  // The menu is destroyed right after flattening; the comparison uses only the copied lines.
  DestroyMenu(menu);
  const std::vector<Line> expected = {
      {0, "&File", 0, false},
      {1, "E&xit", 40001, false},
      {0, "Video&In", 0, false},
      {1, "&TV Standard", 0, false},
      {2, "&NTSC", 40003, false},
      {2, "NTSC Kompensated", 40004, false},
      {2, "NTSC Comb filter", 40005, false},
      {2, "NTSC 44", 40006, false},
      {2, "&PAL B/G/I", 40007, false},
      {2, "PAL M", 40008, false},
      {2, "PAL N", 40009, false},
      {2, "&SECAM", 40010, false},
      {1, "&Input", 0, false},
      {2, "&Cinch", 40023, false},
      {2, "MiniDIN", 40012, false},
      {2, "MiniDIN-SVHS", 40013, false},
      {2, "&Tuner", 40025, false},
      {1, "&Format", 0, false},
      {2, "Auto 1/&1", 40014, false},
      {2, "Auto 1/&2", 40015, false},
      {2, "Auto 1/&4", 40016, false},
      {2, "Auto 1/&8", 40017, false},
      {2, "Manual ...", 40024, false},
      {0, "&View", 0, false},
      {1, "&Size", 0, false},
      {2, "Input  X  &1", 40018, false},
      {2, "Input  X  &2", 40019, false},
      {2, "&Full", 40020, false},
      {2, "Full/2", 40021, false},
      {2, "Full/4", 40022, false},
      {1, "3D", 0, false},
      {2, "Start 3D ", 40027, false},
      {2, "Stop (F3)", 40029, true},
      {2, "Resync (F4)", 40028, true},
  };
  // The comparison is ordered and complete: an extra, missing or moved item fails it, and only the
  // last two 3D items may be grayed.
  EXPECT_EQ(lines, expected);
}

TEST(ViewerResources, Dialog103IsTheVideoInputSizeDialog) {
  const auto& dialogs = viewer::ViewerResources().dialogs;
  ASSERT_EQ(dialogs.count(103), 1u);
  const DialogTemplate& dialog = dialogs.at(103);
  EXPECT_STREQ(dialog.caption, "Video Input Size");
  EXPECT_STREQ(dialog.fontName, "MS Sans Serif");
  EXPECT_EQ(dialog.pointSize, 8);
  EXPECT_EQ(dialog.cx, 198);
  EXPECT_EQ(dialog.cy, 74);
  // Only these four style bits are required; the dialog may set others as well.
  EXPECT_EQ(dialog.style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);

  struct Control {
    std::string className, text;
    int id;
    DWORD kind;  // the control's own style bits that matter
    int x, y, cx, cy;
  };
  const Control expected[] = {
      {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON, 130, 6, 50, 14},
      {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON, 130, 23, 50, 14},
      {"BUTTON", "Apply", 1000, BS_PUSHBUTTON, 130, 43, 50, 14},
      {"EDIT", "", 1001, WS_BORDER | ES_AUTOHSCROLL, 61, 15, 40, 13},
      {"EDIT", "", 1002, WS_BORDER | ES_AUTOHSCROLL, 61, 38, 40, 13},
      {"STATIC", "Width:", -1, SS_RIGHT, 24, 17, 30, 8},
      {"STATIC", "Height:", -1, SS_RIGHT, 24, 40, 30, 8},
      {"BUTTON", "Vertical Filter:", 1005, BS_AUTOCHECKBOX | BS_LEFTTEXT, 25, 58, 63, 10},
  };
  // Items are compared by position, so the template's order must match this list; the two labels
  // use id -1.
  ASSERT_EQ(dialog.items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const DialogItemTemplate& item = dialog.items[i];
    const Control& c = expected[i];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(item.className, c.className);
    EXPECT_EQ(item.text, c.text);
    EXPECT_EQ(item.id, c.id);
    // kind must be contained in the style; for buttons the type under BS_TYPEMASK is also compared
    // as a whole, so a button whose type merely includes the expected bits does not pass as that
    // type.
    EXPECT_EQ(item.style & c.kind, c.kind);
    if (c.className == "BUTTON") {
      EXPECT_EQ(item.style & BS_TYPEMASK, c.kind & BS_TYPEMASK);
    }
    EXPECT_EQ(item.x, c.x);
    EXPECT_EQ(item.y, c.y);
    EXPECT_EQ(item.cx, c.cx);
    EXPECT_EQ(item.cy, c.cy);
  }
}

}  // namespace
