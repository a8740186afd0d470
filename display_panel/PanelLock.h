#pragma once
// Panels of several processes meet at one display driver and one registry.
// A change that first reads the driver's state and then sends what it
// decided (invert a switch that is not yet as wanted, change a refresh
// setting the driver does not yet run, put a tried rate back while it is
// still the one in force) is made under this lock, so another panel's
// change cannot fall between the reading and the sending.
//
// The lock is a file lock (PANEL_LOCK_NAME in the Windows directory), so
// it goes with its process however that ends. It is held only for such
// short steps, never while a message box waits for the user.
//
// Threads: the page's thread. Re-entrant there: an inner lock inside an
// outer one on the same thread is the outer one.

namespace vrtpanel {

inline constexpr char PANEL_LOCK_NAME[] = "vrtpanel.lock";

class PanelLock {
 public:
  PanelLock();
  ~PanelLock();
  PanelLock(const PanelLock&) = delete;
  PanelLock& operator=(const PanelLock&) = delete;
};

}  // namespace vrtpanel
