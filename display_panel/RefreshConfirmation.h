#pragma once
// Changing the refresh setting on Apply: a warning, a notice, the trial on
// the driver, then a question whether to keep it that closes by itself
// after CONFIRM_TIMEOUT_MS; anything but Yes in time brings the previous
// setting back. A setting the driver refuses is reported, the previous one
// put back and the page shows what the driver runs then.
//
// A trial is never unguarded: it starts only once its journal is written
// and locked (RefreshJournal.h), and not at all while another panel's
// trial is in progress; either is told to the user and leaves the rate as
// it is. Putting the previous setting back happens only while the driver
// still runs what this trial left it at, so a setting someone else made
// meanwhile stays.
//
// Threads: the page's thread, inside PSN_APPLY. The timer's callback is
// dispatched by the message box's own loop on that thread, so the timed-out
// flag needs no lock. One timed box at a time; an Apply that arrives
// while the sequence runs (from the sheet, which stays usable) does nothing.

#include "platform/base/Types.h"

namespace vrtpanel {

inline constexpr platform::UINT CONFIRM_TIMEOUT_MS = 15000;
inline constexpr int RESULT_TIMED_OUT = -1;

// The whole sequence for the page's chosen setting. Its outcome is the
// driver's setting, the page's applied setting and its rate buttons.
void ConfirmRefreshChange(platform::HWND dialog);

// The box's result, or RESULT_TIMED_OUT when periodMs ran out while it was
// open. At the end of the period the box is closed by itself: the active
// window when it is the box, else the box found by its handle (another
// window is never closed in its place), so a box the user has clicked
// away from cannot keep an untried setting in force.
int TimedMessageBox(platform::HWND owner, const char* text, const char* caption, platform::UINT style,
                    platform::UINT periodMs);

// Every panel start: a trial that a dead panel left in its journal is
// taken back, when the driver still runs the tried setting and the page
// offers the previous one; the journal then goes. window: the device
// context to use (null: the whole screen).
void RecoverUnconfirmedRefresh(platform::HWND window);

// The period of the timed boxes of the sequence; CONFIRM_TIMEOUT_MS unless
// a test shortened it. Not part of the plug-in's exports.
platform::UINT ConfirmPeriod();
void SetConfirmPeriodForTests(platform::UINT periodMs);

}  // namespace vrtpanel
