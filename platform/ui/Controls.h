#pragma once
// The controls the system uses: push buttons, check boxes, radio buttons,
// group boxes, edits, statics (text and icon), list boxes, drop-down list
// combo boxes, the up-down control and the status bar. Their classes exist
// from the start; InitCommonControls is kept for callers that make it.
// Owner thread only.

#include <string>

#include "platform/base/Types.h"
#include "platform/ui/Messages.h"

namespace platform {

inline const char* const WC_BUTTON = "BUTTON";
inline const char* const WC_EDIT = "EDIT";
inline const char* const WC_STATIC = "STATIC";
inline const char* const WC_LISTBOX = "LISTBOX";
inline const char* const WC_COMBOBOX = "COMBOBOX";
inline const char* const UPDOWN_CLASS = "msctls_updown32";
inline const char* const STATUSCLASSNAME = "msctls_statusbar32";
inline const char* const WC_DIALOG = "#32770";

void InitCommonControls();

// Buttons.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr DWORD BS_CENTER = 0x300;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// Edits.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
// wParam and lParam: DWORD* for the start and the end (either may be null);
// answers MAKELONG(start, end) as well.
inline constexpr UINT EM_GETSEL = 0x00B0;
// wParam the start, lParam the end: (0, -1) selects everything, a start of
// -1 removes the selection. The caret goes to the end.
inline constexpr UINT EM_SETSEL = 0x00B1;
// lParam the text that replaces the selection (inserted at the caret).
inline constexpr UINT EM_REPLACESEL = 0x00C2;

// Statics.
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_TYPEMASK = 0x1F;
inline constexpr DWORD SS_NOPREFIX = 0x80;
inline constexpr UINT STM_SETICON = 0x0170;

// List boxes: one column of text items, one of them selected. The user
// selects with the mouse, Up, Down, Home and End; with LBS_NOTIFY the parent
// hears LBN_SELCHANGE then. Answers LB_ERR for an index out of range.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr UINT LB_ADDSTRING = 0x0180;     // lParam the text; answers its index
inline constexpr UINT LB_INSERTSTRING = 0x0181;  // wParam the index (-1: at the end)
inline constexpr UINT LB_DELETESTRING = 0x0182;  // answers the items left
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;     // wParam the index, -1 for none
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;       // wParam the index, lParam a buffer
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;
// The height of a list item, in pixels (the dialog font's line).
inline constexpr int LIST_ITEM_HEIGHT = 13;

// Combo boxes as drop-down lists (CBS_DROPDOWNLIST; the other kinds, which
// have a field to type into, are made the same way): the selected item
// shown, its list dropped by a click, F4 or Alt+Down, closed by a choice,
// Return or Esc. Up and Down change the selection, open or not. The parent
// hears CBN_SELCHANGE for the user's choices, CBN_DROPDOWN and CBN_CLOSEUP.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;  // wParam TRUE drops, FALSE closes
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
// A combo box is this tall closed; the height it was made with is the
// height of its open list below that.
inline constexpr int COMBO_BOX_HEIGHT = LIST_ITEM_HEIGHT + 8;
// The presenter's click on an item of an open list: posted, then chosen
// (CBN_SELCHANGE) and the list closed, as the user's input.
void ComboBoxChooseItem(HWND comboBox, int item);

// Up-down.
inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
// lParam MAKELONG(upper, lower); GETRANGE answers the same shape.
inline constexpr UINT UDM_SETRANGE = WM_USER + 101;
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;
// lParam MAKELONG(position, 0); GETPOS answers the position in the low word
// and a nonzero high word when the buddy's text is not a number in range.
inline constexpr UINT UDM_SETPOS = WM_USER + 103;
inline constexpr UINT UDM_GETPOS = WM_USER + 104;
// wParam the buddy; returns the previous buddy.
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
// The default range, as documented: lower 100, upper 0.
inline constexpr int UD_DEFAULT_LOWER = 100;
inline constexpr int UD_DEFAULT_UPPER = 0;

// Status bar.
inline constexpr DWORD SBARS_SIZEGRIP = 0x0100;
// wParam part count, lParam int array of right edges (-1: to the end).
inline constexpr UINT SB_SETPARTS = WM_USER + 4;
inline constexpr UINT SB_GETPARTS = WM_USER + 6;
// wParam part index | drawing flags, lParam the text.
inline constexpr UINT SB_SETTEXT = WM_USER + 1;
inline constexpr UINT SB_GETTEXT = WM_USER + 2;
inline constexpr UINT SB_GETTEXTLENGTH = WM_USER + 3;
// The height of a status bar window, in pixels.
inline constexpr int STATUS_BAR_HEIGHT = 20;

// A child status bar at the bottom of parent; it lays itself out on the
// WM_SIZE its parent forwards. Null when it could not be created.
HWND CreateStatusWindow(LONG style, const char* text, HWND parent, UINT id);

// The text of one status bar part ("" for none), for tests and the presenter.
std::string StatusBarPartText(HWND statusBar, int part);

}  // namespace platform
