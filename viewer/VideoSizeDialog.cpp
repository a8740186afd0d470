/*
 * Runs the capture-size dialog. The width and height fields start from the video input's capture
 * size. OK and Apply pass the typed values through CheckAndApply, which tests them against the
 * input's lines per field. A passing size goes to ApplyManualSize; a refused one is replaced in
 * the fields by the size in force. The vertical-filter box writes straight to the output, and only
 * when one exists.
 */
#include "viewer/VideoSizeDialog.h"

#include "capture_core/OverlayOutput.h"
#include "capture_core/VideoInput.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "viewer/MainWindow.h"
#include "viewer/ViewerApp.h"

namespace viewer {

using namespace platform;

namespace {

void ShowSizeInForce(HWND dialog) {
  SetDlgItemInt(dialog, IDC_WIDTH, UINT(App().Input->CaptureWidth), TRUE);
  SetDlgItemInt(dialog, IDC_HEIGHT, UINT(App().Input->CaptureHeight), TRUE);
}

// OK and Apply: a size that passes is applied, anything else is refused
// silently by showing the size in force again. Answers whether it passed.
bool CheckAndApply(HWND dialog) {
  BOOL widthValid = FALSE;
  BOOL heightValid = FALSE;
  const int width = int(GetDlgItemInt(dialog, IDC_WIDTH, &widthValid, TRUE));
  // Height is read only when the width parsed; otherwise heightValid stays FALSE and the pair is
  // refused.
  const int height = widthValid ? int(GetDlgItemInt(dialog, IDC_HEIGHT, &heightValid, TRUE)) : 0;
  // For example, 720 x 480 at 240 lines per field breaks the 640 limit, so the fields show the
  // capture size again.
  if (!widthValid || !heightValid || !ManualSizeAllowed(width, height, App().Input->LinesPerField)) {
    ShowSizeInForce(dialog);
    return false;
  }
  ApplyManualSize(width, height);
  return true;
}

}  // namespace

bool ManualSizeAllowed(int width, int height, int linesPerField) {
  if (width < 32 || height < 24) return false;
  if (linesPerField == 240) return width <= 640 && height <= 480;
  if (linesPerField == 288) return width <= 768 && height <= 576;
  return true;
}

BOOL VideoSizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  ViewerApp& app = App();
  switch (message) {
    case WM_INITDIALOG:
      ShowSizeInForce(dialog);
      CheckDlgButton(dialog, IDC_VERTICAL_FILTER,
                     app.Output != nullptr && app.Output->VerticalFilter ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // A refused size keeps the dialog open, showing the restored values.
          if (CheckAndApply(dialog)) EndDialog(dialog, 0);
          return TRUE;
        case IDC_APPLY:
          CheckAndApply(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case IDC_VERTICAL_FILTER:
          if (app.Output != nullptr) {
            app.Output->VerticalFilter = IsDlgButtonChecked(dialog, IDC_VERTICAL_FILTER) == BST_CHECKED;
          }
          return TRUE;
        default:
          return TRUE;
      }
    default:
      return FALSE;
  }
}

void ApplyManualSize(int width, int height) {
  ViewerApp& app = App();
  HMENU menu = GetMenu(app.MainWindow);
  // Capture is released before the size changes and restarted only after capture and view have
  // been prepared for the new size.
  app.Input->ReleaseCapture();
  if (menu != nullptr) {
    for (int id = IDM_AUTO1; id <= IDM_AUTO8; ++id) CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | MF_UNCHECKED);
  }
  app.Input->SetCaptureSize(width, height);
  // A failed preparation is reported to the user, yet acquisition still starts below.
  app.PrepareCapture();
  SizeView();
  app.Input->StartAcquisition();
}

}  // namespace viewer
