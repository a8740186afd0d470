#pragma once
// A refresh trial that nobody confirmed must not outlive the panel that
// runs it. Before the trial the previous and the tried setting are written
// to a small journal in the Windows directory, and the panel keeps a lock
// on it (flock) until the sequence ends and the journal is removed. The
// lock, not a process id, says who owns a journal: the system drops it
// with its process however that process ends, so
// - a journal that some panel still holds locked belongs to a trial in
//   progress (another panel must not start one of its own meanwhile);
// - a journal that nobody holds is what a panel left when it was killed
//   or crashed during its trial: the next panel to start puts the previous
//   setting back.
//
// The journal is read only as a regular file of at most
// JOURNAL_SIZE_LIMIT bytes, opened without waiting: a FIFO, a device (a
// link to /dev/zero), a directory or a large file in its place is said once
// on standard error and otherwise left alone.
//
// Threads: the page's thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vrtpanel {

inline constexpr char REFRESH_JOURNAL_NAME[] = "vrtpanel-refresh.journal";
inline constexpr std::size_t JOURNAL_SIZE_LIMIT = 4096;

struct RefreshTrial {
  std::int32_t previous = 0;
  std::int32_t tried = 0;
};

// The journal's path in the Windows directory.
std::string RefreshJournalPath();

// "previous=P\ntried=T\n"; the trial of a text of that form (lines of other
// keys are skipped, both keys must be there, each a 32-bit number).
std::string JournalText(const RefreshTrial& trial);
std::optional<RefreshTrial> ParseJournal(const std::string& text);

// One journal held by this panel: the one of its own trial (Begin) or one
// a dead panel left (Claim). Destroying the object lets the journal go
// without removing it.
class RefreshJournal {
 public:
  enum class Found {
    None,      // no journal
    Live,      // a running panel holds it: its trial is in progress
    Orphaned,  // nobody held it; this object holds it now
    Unusable,  // something that is not a journal is in its place
  };

  RefreshJournal() = default;
  ~RefreshJournal();
  RefreshJournal(const RefreshJournal&) = delete;
  RefreshJournal& operator=(const RefreshJournal&) = delete;

  // Writes the journal whole (a new file, locked, then renamed over the
  // name, so a crash leaves the old journal or the new one and never an
  // unlocked moment) and holds it. Also replaces the journal this object
  // already holds. False, with the file and the reason in *error, when it
  // could not be written; the journal held before, if any, stays.
  bool Begin(const RefreshTrial& trial, std::string* error);

  // Looks at the journal without waiting. Orphaned: this object now holds
  // it, and Trial() is its content when that is well-formed.
  Found Claim();
  const std::optional<RefreshTrial>& Trial() const { return trial_; }

  // Removes the journal this object holds (only while the name is still
  // that journal) and lets it go.
  void Remove();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::optional<RefreshTrial> trial_;
};

}  // namespace vrtpanel
