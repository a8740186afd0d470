#pragma once
// A refresh trial that nobody confirmed must not outlive the panel: before
// the trial the previous and the tried setting are written to a small
// journal in the Windows directory, and the journal goes when the sequence
// ends. A journal found when the page starts means the panel died (killed
// or crashed) while the keep question was open; the previous setting is
// then put back.
//
// Threads: the page's thread.

#include <cstdint>
#include <optional>
#include <string>

namespace vrtpanel {

inline constexpr char REFRESH_JOURNAL_NAME[] = "vrtpanel-refresh.journal";

struct RefreshTrial {
  std::int32_t previous = 0;
  std::int32_t tried = 0;
  // The panel process that runs the trial: a journal of a panel that still
  // runs belongs to its open question, not to a crash. 0: unknown.
  std::int32_t process = 0;
};

// The journal's path in the Windows directory.
std::string RefreshJournalPath();
// Written whole (new file, then rename), so a crash leaves the old journal
// or the new one, never half of one. False when it could not be written.
bool WriteRefreshJournal(const RefreshTrial& trial);
// The trial of an existing, well-formed journal.
std::optional<RefreshTrial> ReadRefreshJournal();
void RemoveRefreshJournal();

}  // namespace vrtpanel
