/*
 * Provides the simulated display used by the panel's tests. The constructor first points the
 * driver's escape log at escapes.log, then writes the caller's keys to zolsim.ini, and finally
 * makes the board and the driver reread their settings. TakeEscapes rereads that log from the
 * start on each call and returns only the lines past those already handed out. BoardControlLine
 * builds the expected prefix of one logged line.
 */
#include "tests/display_panel/support/SimulatedDisplay.h"

#include <fstream>

#include "board/Board.h"
#include "platform/base/Profile.h"

namespace paneltest {

// Each entry must hold at least three strings (section, key, value).
SimulatedDisplay::SimulatedDisplay(const std::vector<std::vector<std::string>>& keys) {
  platform::WritePrivateProfileString("Display", "EscapeLog", "escapes.log", "zolsim.ini");
  for (const auto& k : keys) platform::WritePrivateProfileString(k[0].c_str(), k[1].c_str(), k[2].c_str(), "zolsim.ini");
  board::Board::Instance().ReloadSettings();
  board::Board::Instance().Display().ReloadDriverState();
}

std::vector<std::string> SimulatedDisplay::TakeEscapes() {
  std::ifstream file(directory_.File("escapes.log"));
  std::vector<std::string> lines;
  std::string line;
  // If the log does not exist yet, the loop does not run, and the result is empty with taken_
  // unchanged.
  for (std::size_t i = 0; std::getline(file, line); ++i)
    if (i >= taken_) lines.push_back(line);
  // Advances by the number of lines returned, so with 5 lines and taken_ 3, two are returned and
  // taken_ becomes 5.
  taken_ += lines.size();
  return lines;
}

std::string BoardControlLine(unsigned function, unsigned operation, int value, int inSize) {
  return "21078 function=" + std::to_string(function) + " operation=" + std::to_string(operation) +
         " value=" + std::to_string(value) + " in=" + std::to_string(inSize);
}

}  // namespace paneltest
