// Message boxes as modal dialogs of the layer: they pump the thread's queue
// while open, so thread timers fire and EndDialog(GetActiveWindow(), 0)
// closes them. Headless or on a display nobody sees, caption and text also
// go to standard error and, without a responder, the default button answers.

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/base/MessageBox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WindowTree.h"

namespace platform {
namespace {

constexpr UINT_PTR ANSWER_TIMER = 1;
constexpr int MARGIN = 7;
constexpr int BUTTON_WIDTH = 50;
constexpr int BUTTON_HEIGHT = 14;
constexpr int BUTTON_GAP = 6;
constexpr int MAX_TEXT_CHARS = 62;  // about 250 dialog units of MS Sans Serif 8

struct BoxState {
  MessageBoxRequest request;
  bool hasAnswer = false;
  int answer = 0;
  DWORD delay = 0;
};

std::vector<std::pair<int, const char*>> Buttons(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    default: return {{IDOK, "OK"}};
  }
}

const char* IconName(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONERROR: return "#32513";
    case MB_ICONQUESTION: return "#32514";
    case MB_ICONWARNING: return "#32515";
    case MB_ICONINFORMATION: return "#32516";
    default: return nullptr;
  }
}

// Text extent in dialog units: four units per average character, eight per line.
void TextExtent(const std::string& text, int* width, int* height) {
  std::istringstream lines(text);
  std::string line;
  int rows = 0, longest = 0;
  while (std::getline(lines, line)) {
    int length = static_cast<int>(line.size());
    rows += std::max(1, (length + MAX_TEXT_CHARS - 1) / MAX_TEXT_CHARS);
    longest = std::max(longest, std::min(length, MAX_TEXT_CHARS));
  }
  *width = std::max(32, longest * 4 + 4);
  *height = std::max(1, rows) * 8;
}

DialogTemplate BoxTemplate(const MessageBoxRequest& request) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.exStyle = WS_EX_TOPMOST;
  t.caption = request.caption.c_str();
  t.fontName = "MS Sans Serif";
  t.pointSize = 8;
  const char* icon = IconName(request.type);
  int textX = MARGIN, textWidth = 0, textHeight = 0;
  TextExtent(request.text, &textWidth, &textHeight);
  if (icon) {
    t.items.push_back({WC_STATIC, icon, -1, WS_VISIBLE | SS_ICON, 0, MARGIN, MARGIN, 21, 20});
    textX = MARGIN + 21 + 8;
  }
  int textY = MARGIN + (icon && textHeight < 20 ? (20 - textHeight) / 2 : 0);
  t.items.push_back({WC_STATIC, request.text.c_str(), -1, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0,
                     textX, textY, textWidth, textHeight});
  auto buttons = Buttons(request.type);
  int count = static_cast<int>(buttons.size());
  int row = count * BUTTON_WIDTH + (count - 1) * BUTTON_GAP;
  t.cx = std::max(textX + textWidth + MARGIN, row + 2 * MARGIN);
  int buttonY = std::max(textY + textHeight, icon ? MARGIN + 20 : 0) + 10;
  t.cy = buttonY + BUTTON_HEIGHT + MARGIN;
  int defaultButton = MessageBoxDefaultButton(request.type);
  for (int i = 0; i < count; ++i) {
    DWORD style = WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                  (buttons[i].first == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    t.items.push_back({WC_BUTTON, buttons[i].second, buttons[i].first, style, 0,
                       (t.cx - row) / 2 + i * (BUTTON_WIDTH + BUTTON_GAP), buttonY, BUTTON_WIDTH,
                       BUTTON_HEIGHT});
  }
  return t;
}

BOOL BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<BoxState*>(lParam);
      SetWindowLong(box, DWL_USER, lParam);
      if (HWND def = GetDlgItem(box, MessageBoxDefaultButton(state->request.type))) SetFocus(def);
      if (state->hasAnswer && state->delay == 0) EndDialog(box, state->answer);
      else if (state->hasAnswer) SetTimer(box, ANSWER_TIMER, state->delay, nullptr);
      return FALSE;
    }
    case WM_TIMER:
      if (wParam != ANSWER_TIMER) return FALSE;
      KillTimer(box, ANSWER_TIMER);
      EndDialog(box, reinterpret_cast<BoxState*>(GetWindowLong(box, DWL_USER))->answer);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (GetDlgItem(box, id)) {
        EndDialog(box, id);
      } else if (id == IDCANCEL) {
        // Esc or the close box: an OK box answers OK; a Yes/No box stays.
        auto* state = reinterpret_cast<BoxState*>(GetWindowLong(box, DWL_USER));
        if ((state->request.type & 0xF) == MB_OK) EndDialog(box, IDOK);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

int ShowMessageBoxDialog(const MessageBoxRequest& request) {
  BoxState state;
  state.request = request;
  Presenter* presenter = GetPresenter();
  // Nobody can read or answer a box that is not presented, or presented on
  // a display nobody looks at: its words go to standard error instead.
  bool seen = presenter != nullptr && presenter->Interactive();
  if (!seen && MessageBoxEcho()) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
  }
  bool hasResponder = false;
  int answer = AskMessageBoxResponder(request, &hasResponder);
  if (hasResponder) {
    state.hasAnswer = answer != MessageBoxNoAnswer;
    state.answer = answer;
    state.delay = MessageBoxAnswerDelay();
  } else if (!seen) {
    state.hasAnswer = true;  // nobody to ask: Enter
    state.answer = MessageBoxDefaultButton(request.type);
  }
  LONG_PTR result = DialogBoxIndirectParam(nullptr, BoxTemplate(request), request.owner, BoxProc,
                                           reinterpret_cast<LPARAM>(&state));
  return result < 0 ? 0 : static_cast<int>(result);
}

// Installed when the layer is loaded, so every MessageBox of a program that
// has windows is a dialog of this layer.
const bool installed = (SetMessageBoxHandler(&ShowMessageBoxDialog), true);

}  // namespace
}  // namespace platform
