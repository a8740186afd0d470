#include "platform/base/Profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WindowsDirectory.h"

namespace platform {

namespace {

constexpr std::size_t npos = std::string::npos;

// A profile file as its lines, without line ends; the file's own line end
// (CR LF or LF) is kept for writing it back.
struct IniText {
  std::vector<std::string> lines;
  bool crlf = false;
};

enum class ReadResult { Read, Missing, Failed };

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool SectionHeader(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  line.remove_prefix(1);
  const std::size_t close = line.find(']');
  name = Trim(close == npos ? line : line.substr(0, close));
  return true;
}

// A key line is "key = value"; comments (';') and lines without '=' are
// kept but are not keys.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '[') return false;
  const std::size_t equals = line.find('=');
  if (equals == npos) return false;
  key = Trim(line.substr(0, equals));
  value = Trim(line.substr(equals + 1));
  return !key.empty();
}

// Settings files are small; anything bigger is not one (a link to a device
// that never ends, a log named by mistake) and would only eat memory.
constexpr off_t SIZE_LIMIT = 16 * 1024 * 1024;

// A profile file that exists but cannot be used is said once per file and
// reason on standard error; the callers then go on with their defaults, as
// for a missing file, and writes to it are refused.
void ReportUnusable(const std::string& path, const std::string& reason) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard lock(mutex);
  if (!reported.insert(path + '\n' + reason).second) return;
  std::fprintf(stderr, "%s: %s; its settings are not used\n", path.c_str(), reason.c_str());
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Only regular files are read: the open does not wait (a FIFO without a
// writer would block it), and the kind is checked before the first read.
ReadResult ReadIni(const std::string& path, IniText& ini) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    ReportUnusable(path, std::string("cannot be opened: ") + std::strerror(errno));
    return ReadResult::Failed;
  }
  struct stat status {};
  std::string problem;
  if (::fstat(fd, &status) != 0) {
    problem = std::string("cannot be examined: ") + std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    problem = std::string("is ") + KindOf(status.st_mode) + ", not a regular file";
  } else if (status.st_size > SIZE_LIMIT) {
    problem = "is larger than 16 MiB, too large for a settings file";
  }
  std::string content;
  char chunk[8192];
  while (problem.empty()) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = std::string("cannot be read: ") + std::strerror(errno);
    } else if (got == 0) {
      break;
    } else if (content.size() + static_cast<std::size_t>(got) > static_cast<std::size_t>(SIZE_LIMIT)) {
      problem = "is larger than 16 MiB, too large for a settings file";
    } else {
      content.append(chunk, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (!problem.empty()) {
    ReportUnusable(path, problem);
    return ReadResult::Failed;
  }
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      ini.crlf = true;
    }
    ini.lines.push_back(std::move(line));
    start = end + 1;
  }
  return ReadResult::Read;
}

std::size_t FindSection(const IniText& ini, std::string_view section) {
  for (std::size_t i = 0; i < ini.lines.size(); ++i) {
    std::string_view name;
    if (SectionHeader(ini.lines[i], name) && SameName(name, section)) return i;
  }
  return npos;
}

// The line after the section's last line (the next header or the end).
std::size_t SectionEnd(const IniText& ini, std::size_t header) {
  for (std::size_t i = header + 1; i < ini.lines.size(); ++i) {
    std::string_view name;
    if (SectionHeader(ini.lines[i], name)) return i;
  }
  return ini.lines.size();
}

std::size_t FindKey(const IniText& ini, std::size_t header, std::string_view key) {
  const std::size_t end = SectionEnd(ini, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    std::string_view name;
    std::string_view value;
    if (KeyLine(ini.lines[i], name, value) && SameName(name, key)) return i;
  }
  return npos;
}

// A value in matching quotes is given without them.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool LookUp(const char* section, const char* key, const char* file, std::string& value) {
  if (section == nullptr || key == nullptr || file == nullptr) return false;
  IniText ini;
  if (ReadIni(ResolveInWindowsDirectory(file), ini) != ReadResult::Read) return false;
  const std::size_t header = FindSection(ini, Trim(section));
  if (header == npos) return false;
  const std::size_t line = FindKey(ini, header, Trim(key));
  if (line == npos) return false;
  std::string_view name;
  std::string_view text;
  KeyLine(ini.lines[line], name, text);
  value = std::string(Unquoted(text));
  return true;
}

// Names, each followed by a terminator; the list as a whole gets one more.
std::string ListNames(const IniText& ini, const char* section) {
  std::string list;
  if (section == nullptr) {
    for (const std::string& line : ini.lines) {
      std::string_view name;
      if (SectionHeader(line, name)) list.append(name).push_back('\0');
    }
    return list;
  }
  const std::size_t header = FindSection(ini, Trim(section));
  if (header == npos) return list;
  const std::size_t end = SectionEnd(ini, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    std::string_view name;
    std::string_view value;
    if (KeyLine(ini.lines[i], name, value)) list.append(name).push_back('\0');
  }
  return list;
}

// A list that does not fit is cut, and ends in two terminators.
DWORD CopyList(const std::string& list, char* out, DWORD size) {
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    if (list.empty() && size >= 2) out[1] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

DWORD CopyValue(std::string_view value, char* out, DWORD size) {
  const std::size_t length = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(out, value.data(), length);
  out[length] = '\0';
  return static_cast<DWORD>(length);
}

// Writers inside the process take the mutex, writers in other processes
// the lock file beside the profile file (the file itself is replaced by
// rename, so it cannot carry the lock).
std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The file a write replaces: the target of a symbolic link (the link
// stays a link), else the path itself. A dangling link names the file to
// create.
std::string WriteTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::string next(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), next.data(), next.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= next.size()) return path;
    next.resize(static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return path;
}

// An unnamed file in the directory, given the name temporary once its
// content is durable; -1 where the file system has no unnamed files. A
// writer killed while writing then leaves nothing behind.
int WriteUnnamed(const std::string& directory, const std::string& temporary, mode_t mode,
                 const std::string& content) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  bool ok = WriteAll(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  if (ok) {
    ::unlink(temporary.c_str());
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    ok = ::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0 ||
         ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  const bool closed = ::close(fd) == 0;
  if (ok && closed) return 1;
  if (!ok) return -1;
  ::unlink(temporary.c_str());
  return 0;
}

// Write the new content under a temporary name beside the old file, make it
// durable, then rename it over the old one: a reader sees the old file or
// the new one, never a part. The temporary name is fixed and only used under
// the writers' lock, so a writer killed between naming and renaming leaves
// one file that the next writer replaces.
LONG ReplaceFile(const std::string& path, const IniText& ini) {
  const char* end = ini.crlf ? "\r\n" : "\n";
  std::string content;
  for (const std::string& line : ini.lines) content.append(line).append(end);

  mode_t mode = 0644;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

  const std::string directory = DirectoryOf(path);
  const std::string temporary = path + ".new";
  int written = WriteUnnamed(directory, temporary, mode, content);
  if (written < 0) {
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    const bool ok = WriteAll(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && ok ? 1 : 0;
  }
  if (written != 1 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return ERROR_CANTWRITE;
  }
  const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd >= 0) {
    ::fsync(directoryFd);
    ::close(directoryFd);
  }
  return ERROR_SUCCESS;
}

bool RemoveSection(IniText& ini, std::string_view section) {
  bool changed = false;
  for (std::size_t header = FindSection(ini, section); header != npos;
       header = FindSection(ini, section)) {
    const std::size_t end = SectionEnd(ini, header);
    ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(header),
                    ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
    changed = true;
  }
  return changed;
}

bool RemoveKey(IniText& ini, std::string_view section, std::string_view key) {
  const std::size_t header = FindSection(ini, section);
  if (header == npos) return false;
  const std::size_t line = FindKey(ini, header, key);
  if (line == npos) return false;
  ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(line));
  return true;
}

// Replaces the key's line in place, or adds the key after the section's
// last key, or adds the section at the end of the file.
bool SetKey(IniText& ini, std::string_view section, std::string_view key, std::string_view value) {
  const std::size_t header = FindSection(ini, section);
  if (header == npos) {
    if (!ini.lines.empty() && !Trim(ini.lines.back()).empty()) ini.lines.emplace_back();
    ini.lines.push_back("[" + std::string(section) + "]");
    ini.lines.push_back(std::string(key) + "=" + std::string(value));
    return true;
  }
  const std::size_t line = FindKey(ini, header, key);
  if (line != npos) {
    std::string_view name;
    std::string_view old;
    KeyLine(ini.lines[line], name, old);
    std::string replacement = std::string(name) + "=" + std::string(value);
    if (replacement == ini.lines[line]) return false;
    ini.lines[line] = std::move(replacement);
    return true;
  }
  std::size_t insertAt = header + 1;
  const std::size_t end = SectionEnd(ini, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    std::string_view name;
    std::string_view old;
    if (KeyLine(ini.lines[i], name, old)) insertAt = i + 1;
  }
  ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   std::string(key) + "=" + std::string(value));
  return true;
}

// A line break inside a name or value would turn into lines of their own.
bool FitsOnOneLine(const char* text) {
  return text == nullptr || std::strpbrk(text, "\r\n") == nullptr;
}

}  // namespace

UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  std::string value;
  if (!LookUp(section, key, file, value)) return static_cast<UINT>(def);
  std::string_view text = Trim(value);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  UINT number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10u + static_cast<UINT>(c - '0');
  }
  return negative ? 0u - number : number;
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              DWORD size, const char* file) {
  if (out == nullptr || size == 0) return 0;
  if (file == nullptr) {
    out[0] = '\0';
    return 0;
  }
  if (section == nullptr || key == nullptr) {
    IniText ini;
    ReadIni(ResolveInWindowsDirectory(file), ini);
    return CopyList(ListNames(ini, section), out, size);
  }
  std::string value;
  if (LookUp(section, key, file, value)) return CopyValue(value, out, size);
  // The default loses its trailing blanks, as the documented call does.
  std::string_view fallback = def != nullptr ? def : "";
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
  return CopyValue(fallback, out, size);
}

namespace {

// Reads the file under both locks, lets change edit its lines and, when it
// changed anything, replaces the file once.
BOOL UpdateFile(const char* file, const std::function<bool(IniText&)>& change) {
  const std::string path = WriteTarget(ResolveInWindowsDirectory(file));
  IniText ini;
  // Nothing is created beside a file that is not a settings file (no lock
  // file next to a device): the read says what is wrong, the write fails.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    ReadIni(path, ini);
    SetLastError(ERROR_CANTREAD);
    return FALSE;
  }
  std::lock_guard processLock(WriteMutex());
  FileLock fileLock(path);
  if (!fileLock.Held()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const ReadResult read = ReadIni(path, ini);
  if (read == ReadResult::Failed) {
    SetLastError(ERROR_CANTREAD);
    return FALSE;
  }
  if (!change(ini)) return TRUE;
  const LONG result = ReplaceFile(path, ini);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (section == nullptr && key == nullptr && value == nullptr) return TRUE;  // a cache flush
  if (section == nullptr || file == nullptr || !FitsOnOneLine(section) || !FitsOnOneLine(key) ||
      !FitsOnOneLine(value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return UpdateFile(file, [&](IniText& ini) {
    if (key == nullptr) return RemoveSection(ini, Trim(section));
    if (value == nullptr) return RemoveKey(ini, Trim(section), Trim(key));
    return SetKey(ini, Trim(section), Trim(key), value);
  });
}

BOOL WritePrivateProfileKeys(const char* section,
                             const std::vector<std::pair<std::string, std::string>>& keys,
                             const char* file) {
  bool valid = section != nullptr && file != nullptr && FitsOnOneLine(section);
  for (const auto& [key, value] : keys) {
    valid = valid && !Trim(key).empty() && FitsOnOneLine(key.c_str()) && FitsOnOneLine(value.c_str());
  }
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return UpdateFile(file, [&](IniText& ini) {
    bool changed = false;
    for (const auto& [key, value] : keys) changed = SetKey(ini, Trim(section), Trim(key), value) || changed;
    return changed;
  });
}

}  // namespace platform
