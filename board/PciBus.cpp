/*
 * Answers the PCI BIOS installation check and the device search from the board settings, which are
 * read afresh on each call. When PciLog is non-empty, each call appends one probe line to that
 * file. Both calls build the line before deciding whether to fill their outputs, so failed probes
 * are logged just like successful ones. AppendProbe opens, checks, writes and closes the file for
 * each line, and on failure warns on stderr once per resolved path.
 */
#include "board/PciBus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "board/Board.h"
#include "platform/base/WindowsDirectory.h"

namespace board {

namespace {

// One line per call, in one write, so the lines of several callers never
// interleave. Only a regular file (or a new one) is appended to: a FIFO
// named by mistake would block the caller.
void AppendProbe(const std::string& file, const char* line) {
  // The configured name is resolved inside the Windows directory before opening.
  const std::string path = platform::ResolveInWindowsDirectory(file.c_str());
  // O_APPEND puts each write at the current end of file. With O_NONBLOCK, opening a FIFO that has
  // no reader fails instead of blocking.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  struct stat status {};
  const std::size_t length = std::strlen(line);
  // The write counts only if the file is regular and the whole line went out in one write; a short
  // write counts as a failure.
  const bool written = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       ::write(fd, line, length) == static_cast<ssize_t>(length);
  // The descriptor is closed whether or not the write succeeded.
  if (fd >= 0) ::close(fd);
  if (written) return;
  // Shared by all callers for the process's lifetime; the set gains one entry per distinct failing
  // path.
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard lock(mutex);
  // insert reports false for a path already warned about, so each path prints at most one message.
  if (reported.insert(path).second)
    std::fprintf(stderr, "PCI bus: cannot append to the probe log %s\n", path.c_str());
}

}  // namespace

bool PciBus::BiosPresent(platform::DWORD* signature, platform::BYTE* mechanisms, platform::BYTE* major, platform::BYTE* minor,
                         platform::BYTE* lastBus) {
  // A copy is taken, so the answer and the log line agree even if the settings change meanwhile.
  const BoardSettings settings = board_.Settings();
  char line[64];
  if (settings.PciBios) {
    std::snprintf(line, sizeof line, "B101 bios=present signature=0x%08X\n", settings.PciSignature);
  } else {
    std::snprintf(line, sizeof line, "B101 bios=absent\n");
  }
  if (!settings.PciLog.empty()) AppendProbe(settings.PciLog, line);
  // Without a BIOS, the output pointers are left untouched.
  if (!settings.PciBios) return false;
  *signature = settings.PciSignature;
  *mechanisms = 0x01;  // configuration mechanism #1
  *major = 2;
  *minor = 0x10;
  *lastBus = PCI_CHIP_BUS;
  // The answer is mechanism #1, version 2.10 (major 2, minor 0x10), and last bus 1.
  return true;
}

bool PciBus::FindDevice(platform::WORD vendor, platform::WORD device, platform::WORD index, platform::BYTE* bus,
                        platform::BYTE* deviceFunction) {
  const BoardSettings settings = board_.Settings();
  const int chip = settings.PciDevice;
  // There is only one chip, so index 0 finds it and any higher index does not. PciDevice 0 means
  // no chip, so every search fails.
  const bool found = settings.PciBios && chip != 0 && vendor == PCI_VENDOR_DEVUVE && device == chip && index == 0;
  char line[96];
  // used is the prefix length, and the outcome is written directly after it in the same buffer.
  int used = std::snprintf(line, sizeof line, "B102 vendor=0x%04X device=0x%04X index=%u ", vendor, device,
                           static_cast<unsigned>(index));
  if (found) {
    std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "found bus=%u devfn=0x%02X\n",
                  static_cast<unsigned>(PCI_CHIP_BUS), static_cast<unsigned>(PCI_CHIP_DEVICE_FUNCTION));
  } else {
    std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "not-found\n");
  }
  if (!settings.PciLog.empty()) AppendProbe(settings.PciLog, line);
  // On a miss, bus and deviceFunction are left untouched.
  if (!found) return false;
  *bus = PCI_CHIP_BUS;
  *deviceFunction = PCI_CHIP_DEVICE_FUNCTION;
  return true;
}

}  // namespace board
