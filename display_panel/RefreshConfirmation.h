#pragma once
// Changing the refresh setting on Apply: a warning, a notice, the trial on
// the driver, then a question whether to keep it that closes by itself
// after CONFIRM_TIMEOUT_MS; anything but Yes in time brings the previous
// setting back. A setting the driver refuses is reported and the previous
// one put back as well.
//
// Threads: the page's thread, inside PSN_APPLY. The timer's callback is
// dispatched by the message box's own loop on that thread, so the timed-out
// flag needs no lock. One timed box at a time.

#include "platform/base/Types.h"

namespace vrtpanel {

inline constexpr platform::UINT CONFIRM_TIMEOUT_MS = 15000;
inline constexpr int RESULT_TIMED_OUT = -1;

// The whole sequence for the page's chosen setting. Its outcome is the
// driver's setting, the page's applied setting and its rate buttons.
void ConfirmRefreshChange(platform::HWND dialog);

// The box's result, or RESULT_TIMED_OUT when periodMs ran out while it was
// open (also when the answer came later, after another window had taken
// the activation and so kept the box from being closed).
int TimedMessageBox(platform::HWND owner, const char* text, const char* caption, platform::UINT style,
                    platform::UINT periodMs);

// The period of the timed boxes of the sequence; CONFIRM_TIMEOUT_MS unless
// a test shortened it. Not part of the plug-in's exports.
platform::UINT ConfirmPeriod();
void SetConfirmPeriodForTests(platform::UINT periodMs);

}  // namespace vrtpanel
