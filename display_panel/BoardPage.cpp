#include "display_panel/BoardPage.h"

#include <algorithm>
#include <array>

#include "display_panel/GammaRampControl.h"
#include "display_panel/PanelLock.h"
#include "display_panel/RefreshConfirmation.h"
#include "display_panel/Resources.h"
#include "display_panel/SettingsStore.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PropertySheet.h"

namespace vrtpanel {

using namespace platform;

namespace {

constexpr std::array<std::int32_t, 10> RATE_SETTINGS = {RATE_DEFAULT, RATE_OPTIMAL, 56, 60, 70,
                                                       72,           75,           85, 100, 120};
constexpr int IDC_RATE_60 = 1003;
constexpr int IDC_RATE_56 = 1002;
constexpr UINT MIN_GAMMA = 5;
constexpr UINT MAX_GAMMA = 25;
constexpr UINT REFUSED_GAMMA = 10;

BoardPageState state;

void ShowRamp(HWND dialog, UINT tenths) {
  SendDlgItemMessage(dialog, IDC_GAMMA_RAMP, RAMP_SETGAMMA, tenths, 0);
}

void TellSheet(HWND dialog, UINT message) {
  SendMessage(GetParent(dialog), message, reinterpret_cast<WPARAM>(dialog), 0);
}

void LoadFilterChoice(HWND dialog) {
  StoredBilinear stored = LoadBilinearChoice();
  state.bilinearLoaded = stored;
  if (stored.result == LoadResult::Created) {
    CheckRadioButton(dialog, IDC_BILINEAR_AUTO, IDC_BILINEAR_OFF, IDC_BILINEAR_AUTO);
  } else if (stored.result == LoadResult::Read && stored.number >= 0 && stored.number <= 2) {
    CheckRadioButton(dialog, IDC_BILINEAR_AUTO, IDC_BILINEAR_OFF, IDC_BILINEAR_AUTO + stored.number);
  }
}

BOOL Initialise(HWND dialog) {
  state.ratePending = false;
  state.gammaChanged = false;
  state.filterChosen = false;
  InitCommonControls();
  state.appliedRate = ShowRefreshSetting(dialog);
  state.edit = GetDlgItem(dialog, IDC_GAMMA_EDIT);
  state.upDown = GetDlgItem(dialog, IDC_GAMMA_SPIN);
  SendMessage(state.upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(state.edit), 0);
  SendMessage(state.upDown, UDM_SETRANGE, 0, MAKELPARAM(MAX_GAMMA, MIN_GAMMA));
  UINT gamma = QueryGamma(dialog);
  ShowRamp(dialog, gamma);
  // The page writing the driver's own gamma is no change of the user's, so
  // it is not sent back: a stale copy could undo another panel's gamma.
  state.fillingGamma = true;
  SetDlgItemInt(dialog, IDC_GAMMA_EDIT, gamma, FALSE);
  state.fillingGamma = false;
  LoadFilterChoice(dialog);
  CheckDlgButton(dialog, IDC_VSYNC_IN_FLIP, QuerySwitch(dialog, BC_FLIP_NO_VSYNC) ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(dialog, IDC_MIPMAP, QuerySwitch(dialog, BC_MIPMAP) ? BST_CHECKED : BST_UNCHECKED);
  LoadTvSettings(&state.tv, &state.tvStandard, &state.tvLoaded);
  state.tvEncoder = QueryTvEncoder(dialog);
  if (state.tv.mode != 0) {
    ApplyRateSetting(dialog, RATE_OPTIMAL);
    EnableRateButtons(dialog, false);
  } else {
    EnableRateButtons(dialog, true);
  }
  SendTvSettings(dialog, state.tv);
  EnableRateButtons(dialog, state.tv.mode == 0);
  return TRUE;
}

// The gamma the user typed (or stepped to) and the driver does not have
// yet. Every command, whatever its control, offers it again, so a value
// the driver refused is tried once more with the next click; once the
// driver has it, nothing more is sent, so this page never undoes a gamma
// another panel set since.
void DeliverGamma(HWND dialog) {
  if (!state.gammaChanged) return;
  BOOL translated = FALSE;
  UINT gamma = GetDlgItemInt(dialog, IDC_GAMMA_EDIT, &translated, FALSE);
  if (gamma < MIN_GAMMA || gamma > MAX_GAMMA) return;
  PanelLock lock;
  if (QueryGamma(dialog) == gamma || ApplyGamma(dialog, gamma)) {
    state.gammaChanged = false;
    ShowRamp(dialog, gamma);
  } else {
    SendMessage(state.upDown, UDM_SETRANGE, 0, MAKELPARAM(REFUSED_GAMMA, REFUSED_GAMMA));
  }
}

BOOL Command(HWND dialog, int id, int code) {
  if (id >= IDC_RATE_DEFAULT && id <= IDC_RATE_LAST) {
    state.ratePending = true;
    state.chosenRate = RateSettingOf(id);
  } else if (id >= IDC_BILINEAR_AUTO && id <= IDC_BILINEAR_OFF) {
    state.filterChosen = true;
    PanelLock lock;
    if (id == IDC_BILINEAR_AUTO) {
      SetSwitch(dialog, BC_BILINEAR_AUTO, true);
    } else {
      SetSwitch(dialog, BC_BILINEAR_AUTO, false);
      SetSwitch(dialog, BC_BILINEAR_ON, id == IDC_BILINEAR_AUTO + 1);
    }
  } else if (id == IDC_VSYNC_IN_FLIP) {
    SetSwitch(dialog, BC_FLIP_NO_VSYNC, IsDlgButtonChecked(dialog, IDC_VSYNC_IN_FLIP) != BST_CHECKED);
  } else if (id == IDC_MIPMAP) {
    SetSwitch(dialog, BC_MIPMAP, IsDlgButtonChecked(dialog, IDC_MIPMAP) == BST_CHECKED);
  } else if (id == IDC_GAMMA_EDIT && code == EN_CHANGE && !state.fillingGamma) {
    state.gammaChanged = true;
  }
  DeliverGamma(dialog);
  if (state.ratePending && state.chosenRate != state.appliedRate) TellSheet(dialog, PSM_CHANGED);
  return TRUE;
}

// Activation and a display change: the driver's setting is the truth again
// and a pending click is moot.
void Resynchronise(HWND dialog) {
  state.appliedRate = state.chosenRate = ShowRefreshSetting(dialog);
  EnableRateButtons(dialog, state.tv.mode == 0);
  TellSheet(dialog, PSM_UNCHANGED);
}

BOOL Notify(HWND dialog, UINT code) {
  switch (code) {
    case PSN_SETACTIVE: Resynchronise(dialog); break;
    case PSN_KILLACTIVE: TellSheet(dialog, PSM_UNCHANGED); break;
    case PSN_APPLY:
      if (state.ratePending && state.chosenRate != state.appliedRate) {
        ConfirmRefreshChange(dialog);
        state.ratePending = false;
      }
      break;
    default: break;
  }
  return TRUE;
}

// What the page found stored goes back only while it is still stored so,
// and a value it could not take is never written over; the filter the user
// picked on this page is written whatever was there.
void Destroy(HWND dialog) {
  SaveTvSettings(state.tv, state.tvStandard, state.tvLoaded);
  BilinearChoice choice = BilinearChoice::None;
  for (int id = IDC_BILINEAR_AUTO; id <= IDC_BILINEAR_OFF && choice == BilinearChoice::None; ++id) {
    if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) choice = static_cast<BilinearChoice>(id - IDC_BILINEAR_AUTO);
  }
  PanelLock lock;
  if (state.filterChosen || BilinearUnchangedSince(state.bilinearLoaded)) SaveBilinearChoice(choice);
}

}  // namespace

BoardPageState& PageState() { return state; }

int RateButtonOf(std::int32_t setting) {
  for (std::size_t i = 0; i < RATE_SETTINGS.size(); ++i)
    if (RATE_SETTINGS[i] == setting) return IDC_RATE_DEFAULT + static_cast<int>(i);
  return IDC_RATE_60;
}

bool RateOffered(HWND window, std::int32_t setting) {
  auto it = std::find(RATE_SETTINGS.begin(), RATE_SETTINGS.end(), setting);
  if (it == RATE_SETTINGS.end()) return false;
  auto index = static_cast<std::uint32_t>(it - RATE_SETTINGS.begin());
  if (index < 2) return true;  // Default and Optimal
  return (QueryRateMask(window) >> (index - 2) & 1) != 0;
}

std::int32_t RateSettingOf(int button) { return RATE_SETTINGS[static_cast<std::size_t>(button - IDC_RATE_DEFAULT)]; }

std::int32_t ShowRefreshSetting(HWND dialog) {
  std::int32_t setting = QueryRefresh(dialog);
  CheckRadioButton(dialog, IDC_RATE_DEFAULT, IDC_RATE_LAST, RateButtonOf(setting));
  return setting;
}

void EnableRateButtons(HWND dialog, bool enable) {
  std::uint32_t mask = QueryRateMask(dialog);
  EnableWindow(GetDlgItem(dialog, IDC_RATE_DEFAULT), enable);
  EnableWindow(GetDlgItem(dialog, IDC_RATE_DEFAULT + 1), enable);
  for (int bit = 0; bit < 8; ++bit)
    EnableWindow(GetDlgItem(dialog, IDC_RATE_56 + bit), enable && ((mask >> bit) & 1) != 0);
}

bool ApplyRateSetting(HWND dialog, std::int32_t setting) {
  switch (SetRefresh(dialog, setting)) {
    case RefreshChange::Changed:
      CheckRadioButton(dialog, IDC_RATE_DEFAULT, IDC_RATE_LAST, RateButtonOf(setting));
      return true;
    case RefreshChange::Unchanged: return true;
    case RefreshChange::Refused: return false;
  }
  return false;
}

BOOL BoardPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return Initialise(dialog);
    case WM_COMMAND: return Command(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY: return Notify(dialog, reinterpret_cast<const NMHDR*>(lParam)->code);
    case WM_DISPLAYCHANGE: Resynchronise(dialog); return TRUE;
    case WM_DESTROY: Destroy(dialog); return TRUE;
    default: return FALSE;
  }
}

}  // namespace vrtpanel
