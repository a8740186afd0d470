#pragma once
// Property-sheet pages and a sheet frame (tabs, OK, Cancel, Apply) for hosts.
// A page is a dialog of the sheet, created when it is first shown, with the
// sheet frame as its parent. Owner thread only.

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"

namespace platform {

struct PropertySheetPage;
using HPROPSHEETPAGE = PropertySheetPage*;

inline constexpr DWORD PSP_DEFAULT = 0x0000;
inline constexpr DWORD PSP_DLGINDIRECT = 0x0001;
inline constexpr DWORD PSP_USEICONID = 0x0004;
inline constexpr DWORD PSP_USETITLE = 0x0008;
// *pcRefParent counts the page from its creation to its destruction, so the
// module that made it can tell whether its dialog procedure is still needed.
inline constexpr DWORD PSP_USEREFPARENT = 0x0040;

struct PROPSHEETPAGE {
  DWORD dwSize = sizeof(PROPSHEETPAGE);
  DWORD dwFlags = 0;
  HINSTANCE hInstance = nullptr;
  const char* pszTemplate = nullptr;
  const char* pszIcon = nullptr;
  const char* pszTitle = nullptr;
  DLGPROC pfnDlgProc = nullptr;
  LPARAM lParam = 0;
  void* pfnCallback = nullptr;
  UINT* pcRefParent = nullptr;
};
// The size of the first page layout as a 32-bit caller fills it in; accepted
// as well as the full size.
inline constexpr DWORD PROPSHEETPAGE_V1_SIZE = 40;

inline constexpr DWORD PSH_DEFAULT = 0x0000;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
inline constexpr DWORD PSH_MODELESS = 0x0400;

struct PROPSHEETHEADER {
  DWORD dwSize = sizeof(PROPSHEETHEADER);
  DWORD dwFlags = 0;
  HWND hwndParent = nullptr;
  HINSTANCE hInstance = nullptr;
  const char* pszCaption = "";
  UINT nPages = 0;
  UINT nStartPage = 0;
  HPROPSHEETPAGE* phpage = nullptr;
};

// WM_NOTIFY lParam.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
inline constexpr UINT PSN_FIRST = 0u - 200u;
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr LONG_PTR PSNRET_NOERROR = 0;

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 112;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
inline constexpr WPARAM PSBTN_OK = 1;
inline constexpr WPARAM PSBTN_APPLYNOW = 4;
inline constexpr WPARAM PSBTN_CANCEL = 5;
inline constexpr int ID_APPLY_NOW = 0x3021;

// Copies the description (dwSize at least PROPSHEETPAGE_V1_SIZE). Null for a
// bad size or a missing template.
HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page);
// A page not (or no longer) in a sheet; its dialog, if any, is destroyed.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);

// Modal sheet: 1 after OK, 0 after Cancel or close, -1 on error. With
// PSH_MODELESS the frame window is returned instead (cast to LONG_PTR).
// The sheet owns and destroys its pages when it closes.
LONG_PTR PropertySheet(const PROPSHEETHEADER* header);
// The page dialog of a sheet's page by index (created or not: null).
HWND PropertySheetPageWindow(HWND sheet, int index);

}  // namespace platform
