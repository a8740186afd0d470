#pragma once
// The simulated board's display driver and PCI bus for the panel's tests:
// a fresh Windows directory with zolsim.ini keys, the driver's escapes
// logged to a file, and that log read back line by line.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempWindowsDirectory.h"

namespace paneltest {

class SimulatedDisplay {
 public:
  // keys: {section, key, value} written to zolsim.ini before the board and
  // the driver read their settings again.
  explicit SimulatedDisplay(const std::vector<std::vector<std::string>>& keys = {});
  // Escape log lines since the last call ("21078 function=273 operation=1 ...").
  std::vector<std::string> TakeEscapes();
  const zoltest::TempWindowsDirectory& Directory() const { return directory_; }

 private:
  zoltest::TempWindowsDirectory directory_;
  std::size_t taken_ = 0;
};

// "21078 function=F operation=O value=V in=N", the start of a log line.
std::string BoardControlLine(unsigned function, unsigned operation, int value, int inSize);

}  // namespace paneltest
