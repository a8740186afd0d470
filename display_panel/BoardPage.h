#pragma once
// The board settings page (dialog 101): refresh setting of the current
// display mode, bilinear filter, gamma and the two DirectDraw switches.
// Filter, gamma and DirectDraw choices reach the driver when the control is
// used (Cancel does not undo them); a refresh choice is only remembered and
// changed on Apply, through the refresh confirmation. Each page sends only
// what its own user changed, each change decided on the driver's state read
// just before under the PanelLock, so two panels open at once never undo
// each other's choices. The page also hands
// the stored TV output settings to the driver when it opens and locks the
// refresh buttons while TV output is on.
//
// Threads: the property sheet's thread. The state is one per loaded
// library, shared by every page it made.

#include <cstdint>

#include "display_panel/BoardControl.h"
#include "display_panel/SettingsStore.h"
#include "platform/base/Types.h"

namespace vrtpanel {

struct BoardPageState {
  std::int32_t appliedRate = 0;  // last read from the driver or accepted on Apply
  std::int32_t chosenRate = 0;   // of the rate button last clicked
  bool ratePending = false;      // a rate button was clicked and Apply has not dealt with it
  platform::HWND edit = nullptr;
  platform::HWND upDown = nullptr;
  TvSettings tv;
  std::int32_t tvStandard = 0;
  std::uint8_t tvEncoder = 0;

  // What this page's user changed, so that only that reaches the driver
  // and the registry: another panel's choices are never sent back stale.
  bool gammaChanged = false;   // the gamma field was edited and its number not yet delivered
  bool fillingGamma = false;   // the page itself is writing the gamma field
  bool filterChosen = false;   // a filter button was clicked
  StoredBilinear bilinearLoaded;  // what the page found stored
  TvLoad tvLoaded;
};

BoardPageState& PageState();

// The dialog procedure: TRUE for every message it handles. It never sets a
// notification result, so it neither keeps the sheet on the page nor
// reports a failed apply.
platform::BOOL BoardPageProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                             platform::LPARAM lParam);

// Reads the driver's setting and checks its button (60 Hz for a setting no
// button carries); returns the setting.
std::int32_t ShowRefreshSetting(platform::HWND dialog);
// Default and Optimal get enable; a rate in Hz only when its mask bit is set.
void EnableRateButtons(platform::HWND dialog, bool enable);
// True when the driver now runs setting (its button then checked if it had
// to change); false when the driver refused, buttons untouched.
bool ApplyRateSetting(platform::HWND dialog, std::int32_t setting);

// Whether the page offers the setting in the current mode: Default,
// Optimal, or a rate in Hz of a button whose rate mask bit is set.
bool RateOffered(platform::HWND window, std::int32_t setting);

// The button of a setting, and back (ids 1000 to 1009).
int RateButtonOf(std::int32_t setting);
std::int32_t RateSettingOf(int button);

}  // namespace vrtpanel
