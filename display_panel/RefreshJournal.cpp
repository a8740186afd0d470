#include "display_panel/RefreshJournal.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/WindowsDirectory.h"

namespace vrtpanel {

std::string RefreshJournalPath() { return platform::ResolveInWindowsDirectory(REFRESH_JOURNAL_NAME); }

bool WriteRefreshJournal(const RefreshTrial& trial) {
  std::string path = RefreshJournalPath();
  std::string fresh = path + ".new";
  {
    std::ofstream file(fresh, std::ios::trunc);
    file << "previous=" << trial.previous << "\ntried=" << trial.tried << "\nprocess=" << trial.process
         << "\n";
    file.flush();
    if (!file) {
      std::remove(fresh.c_str());
      return false;
    }
  }
  return std::rename(fresh.c_str(), path.c_str()) == 0;
}

std::optional<RefreshTrial> ReadRefreshJournal() {
  std::ifstream file(RefreshJournalPath());
  if (!file) return std::nullopt;
  RefreshTrial trial;
  bool hasPrevious = false, hasTried = false;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string key;
    std::int32_t value = 0;
    if (!std::getline(fields, key, '=') || !(fields >> value)) continue;
    if (key == "previous") trial.previous = value, hasPrevious = true;
    if (key == "tried") trial.tried = value, hasTried = true;
    if (key == "process") trial.process = value;
  }
  if (!hasPrevious || !hasTried) return std::nullopt;
  return trial;
}

void RemoveRefreshJournal() { std::remove(RefreshJournalPath().c_str()); }

}  // namespace vrtpanel
