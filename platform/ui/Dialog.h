#pragma once
// Dialogs from templates in dialog units, modal and modeless, and the dialog
// item helpers. A dialog procedure answers TRUE for messages it handled and
// FALSE to leave them to the default dialog handling. Owner thread only.

#include "platform/base/MessageBox.h"
#include "platform/base/Types.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"

namespace platform {

using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Which keys a control keeps from the dialog manager.
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;

inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

// Modal: creates the dialog (WM_INITDIALOG with param), disables the owner so
// it gets no input, and pumps the thread's queue until EndDialog; then
// enables the owner, destroys the dialog and returns the EndDialog result.
// -1 when the template is missing or the dialog cannot be created.
LONG_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner,
                        DLGPROC dialogProc, LPARAM param);
LONG_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate,
                                HWND owner, DLGPROC dialogProc, LPARAM param);
// Modeless: the dialog window (visible when the template says WS_VISIBLE).
HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND parent,
                       DLGPROC dialogProc, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate,
                               HWND parent, DLGPROC dialogProc, LPARAM param);
// Ends a modal dialog (also a message box) with a result; the loop ends once
// the current message is handled.
BOOL EndDialog(HWND dialog, LONG_PTR result);
// Keyboard handling of a dialog: Enter presses the default button (id 1
// without one), Esc sends id 2, Tab moves the focus, Space presses the
// focused button; not for a focus that wants every key (WM_GETDLGCODE
// answers DLGC_WANTALLKEYS: an open drop-down list). TRUE when the message
// was the dialog's and was handled.
BOOL IsDialogMessage(HWND dialog, MSG* msg);

// Dialog units to pixels through the template font's base units.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// Average character width and height of a font as the dialog manager uses
// them (MS Sans Serif 8: 6 x 13).
POINT DialogBaseUnits(const char* fontName, int pointSize);

HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Reads the item's text as a number: blanks before and after are skipped, a
// minus sign is taken when isSigned; anything else, no digits or a value out
// of range answers 0 with *translated FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks id check and clears every other button from first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

}  // namespace platform
