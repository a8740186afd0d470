/*
 * Keeps the refresh trial's journal as a small file whose flock on a held descriptor marks its
 * owner. Begin writes a new file beside the name, locks and syncs it, then renames it over the
 * name, so the name only ever points at a complete, locked journal. Claim opens whatever carries
 * the name without blocking, rejects anything but a small regular file, and takes the lock to tell
 * a live owner from an orphan. Remove unlinks the name only while it still refers to the held
 * file. fd_ carries the lock, so closing it in the destructor, on replacement or in Remove gives
 * ownership up.
 */
#include "display_panel/RefreshJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/base/WindowsDirectory.h"

namespace vrtpanel {

namespace {

// A journal name taken by something else is said once per reason, not at
// every panel start.
void ReportUnusable(const std::string& path, const std::string& reason) {
  // The key joins path and reason with a newline. Each pair is printed once per process, and the
  // set lives until the process ends.
  static std::set<std::string> reported;
  if (!reported.insert(path + '\n' + reason).second) return;
  std::fprintf(stderr, "%s: %s; not used as a refresh journal\n", path.c_str(), reason.c_str());
}

// Only called for something that is not a regular file, so the last case covers any kind not named
// above.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Device and inode identify a file whatever its name. This is how a rename or replacement between
// an open and a stat is detected.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The journal's directory, for making a rename durable.
std::string DirectoryOf(const std::string& path) {
  // "/a/b.journal" gives "/a", "/x.journal" gives "/" and "x.journal" gives ".".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A short write continues from where it stopped and EINTR is retried. A zero or negative result
// without EINTR gives false.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// At most limit + 1 bytes, so a file that grew past the limit is seen.
bool ReadBounded(int fd, std::string* text) {
  char chunk[1024];
  // A file of exactly 4096 bytes is read to its end and succeeds. Any longer one pushes the size
  // past the limit, the loop ends and the read counts as failed.
  while (text->size() <= JOURNAL_SIZE_LIMIT) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text->append(chunk, static_cast<std::size_t>(got));
  }
  return false;
}

// errno is cleared first so an ERANGE from strtoll is seen. "60" gives 60. "60 " and "x" fail
// because end stops at a character that is not the terminator.
bool ParseInt32(const std::string& text, std::int32_t* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace

std::string RefreshJournalPath() { return platform::ResolveInWindowsDirectory(REFRESH_JOURNAL_NAME); }

std::string JournalText(const RefreshTrial& trial) {
  return "previous=" + std::to_string(trial.previous) + "\ntried=" + std::to_string(trial.tried) + "\n";
}

// "previous=60\ntried=75\n" gives {60, 75}. Lines without '=' and other keys are skipped, and a
// repeated key keeps its last value. One bad number rejects the whole text.
std::optional<RefreshTrial> ParseJournal(const std::string& text) {
  RefreshTrial trial;
  bool hasPrevious = false, hasTried = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    std::int32_t value = 0;
    if (key != "previous" && key != "tried") continue;
    if (!ParseInt32(line.substr(equals + 1), &value)) return std::nullopt;
    (key == "previous" ? trial.previous : trial.tried) = value;
    (key == "previous" ? hasPrevious : hasTried) = true;
  }
  if (!hasPrevious || !hasTried) return std::nullopt;
  return trial;
}

// The file stays on disk. Once unlocked, the next Claim reports it as Orphaned.
RefreshJournal::~RefreshJournal() {
  if (fd_ >= 0) ::close(fd_);
}

// The fail lambda formats errno before its close and unlink can change it, then removes the
// half-made ".new" file.
bool RefreshJournal::Begin(const RefreshTrial& trial, std::string* error) {
  const std::string path = RefreshJournalPath();
  const std::string fresh = path + ".new";
  const auto fail = [&](const std::string& file, int fd) {
    *error = file + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(fresh.c_str());
    return false;
  };
  // A leftover of a panel that died while writing goes first; what cannot
  // be removed (a directory) makes the write fail below.
  ::unlink(fresh.c_str());
  // O_EXCL and O_NOFOLLOW make the open fail, rather than write through, when a file or symlink
  // already sits at ".new".
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  if (fd < 0) {
    *error = fresh + ": " + std::strerror(errno);
    return false;
  }
  // Locked before it takes the name, so no moment shows it unowned.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(fresh, fd);
  // The text is synced before the rename, so after a crash the name never shows an incomplete
  // journal.
  if (!WriteAll(fd, JournalText(trial)) || ::fsync(fd) != 0) return fail(fresh, fd);
  // The rename replaces any previous journal in one step. A journal this object held before stays
  // locked through fd_ until it is closed below.
  if (::rename(fresh.c_str(), path.c_str()) != 0) return fail(path, fd);
  // Syncing the directory is best effort; its failure does not undo a journal already in place.
  const int directory = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  // The previously held journal is closed only after success, so on failure it stays held.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  trial_ = trial;
  return true;
}

RefreshJournal::Found RefreshJournal::Claim() {
  const std::string path = RefreshJournalPath();
  // A panel may remove or replace the journal between our open and our
  // lock; then look again, a few times at most.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // O_NONBLOCK keeps the open from waiting on a FIFO put in the journal's place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT) return Found::None;
      ReportUnusable(path, std::string("cannot be opened: ") + std::strerror(errno));
      return Found::Unusable;
    }
    struct stat opened {};
    std::string problem;
    if (::fstat(fd, &opened) != 0) {
      problem = std::string("cannot be examined: ") + std::strerror(errno);
    } else if (!S_ISREG(opened.st_mode)) {
      problem = std::string("is ") + KindOf(opened.st_mode) + ", not a regular file";
    } else if (opened.st_size > static_cast<off_t>(JOURNAL_SIZE_LIMIT)) {
      problem = "is larger than " + std::to_string(JOURNAL_SIZE_LIMIT) + " bytes";
    }
    if (!problem.empty()) {
      ::close(fd);
      ReportUnusable(path, problem);
      return Found::Unusable;
    }
    // flock conflicts between separate opens even within one process, so a journal this panel
    // holds through another object reports Live here too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int lockError = errno;
      ::close(fd);
      if (lockError == EWOULDBLOCK) return Found::Live;
      ReportUnusable(path, std::string("cannot be locked: ") + std::strerror(lockError));
      return Found::Unusable;
    }
    struct stat named {};
    // After locking, the name must still refer to the opened file; otherwise it was removed or
    // replaced, and the next attempt looks again.
    if (::stat(path.c_str(), &named) != 0 || !SameFile(opened, named)) {
      ::close(fd);
      continue;
    }
    std::string text;
    if (!ReadBounded(fd, &text)) {
      ::close(fd);
      ReportUnusable(path, "cannot be read whole within " + std::to_string(JOURNAL_SIZE_LIMIT) + " bytes");
      return Found::Unusable;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    // Malformed text leaves trial_ empty but the journal is still held as Orphaned, so the caller
    // can remove it.
    trial_ = ParseJournal(text);
    return Found::Orphaned;
  }
  return Found::None;
}

void RefreshJournal::Remove() {
  if (fd_ < 0) return;
  const std::string path = RefreshJournalPath();
  struct stat held {}, named {};
  // The name is unlinked only while it still refers to the held file, so a journal another panel
  // renamed in meanwhile survives.
  if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(held, named))
    ::unlink(path.c_str());
  ::close(fd_);
  fd_ = -1;
  trial_.reset();
}

}  // namespace vrtpanel
