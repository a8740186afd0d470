// displaycpl: the Display control panel. See --help.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/displaycpl/ControlPanel.h"
#include "zoltv/Version.h"

namespace {

// Printed for --help only; errors go through Usage.
constexpr const char* USAGE =
    "Usage: displaycpl [OPTIONS] [ACTION...]\n"
    "Opens \"Display Properties\": a Settings page with the display mode and refresh\n"
    "setting, and the pages of every extension. Without a script the sheet waits for\n"
    "the user (a display is needed); with one, its actions run in order, every\n"
    "message box is printed as it opens, the sheet is closed with Cancel unless the\n"
    "script closed it, and the display driver's state is printed at the end.\n"
    "\n"
    "Options:\n"
    "  --script FILE     run the actions of FILE, one per line ('-': standard input)\n"
    "  --extension PATH  load the extension PATH (repeatable; default:\n"
    "                    libvrtpanel.so in the lib directory beside the program)\n"
    "  --no-extensions   the Settings page only\n"
    "  --headless        no window, even where a display is reachable\n"
    "  --help            this text\n"
    "  --version         the program's version\n"
    "Each ACTION argument is one action, e.g. displaycpl 'click 1006' apply 'answer yes'.\n"
    "\n"
    "Actions:\n"
    "  click ID          click control ID of the current page\n"
    "  type ID TEXT      set the text of control ID\n"
    "  page N            switch to page N (0: Settings, then the extensions' pages)\n"
    "  apply | ok | cancel       press the sheet's button\n"
    "  answer yes|no|ok|cancel   answer the open (or next) message box\n"
    "  timeout           let the open (or next) message box close by itself\n"
    "  wait MS           let MS milliseconds pass\n"
    "  layout            print the current page's controls and their rectangles\n"
    "  screenshot FILE   save a PNG of the sheet (needs a display)\n"
    "  state             print the display driver's state\n"
    "A box the script does not answer gets its default button.\n"
    "\n"
    "Exit status: 0 done, 1 an action failed or there is no display, 2 bad usage.\n";

// Bad usage: one line on standard error and exit status 2.
int Usage(const std::string& error) {
  std::fprintf(stderr, "displaycpl: %s (see --help)\n", error.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  displaycpl::Options options;
  bool defaultExtension = true;
  int at = 1;
  // Options are read only while arguments start with "--"; the first other argument and all after
  // it are actions, so an option after an action is parsed as an action.
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    const std::string option = argv[at];
    const bool hasValue = at + 1 < argc;
    // --help and --version exit at once, even after other options.
    if (option == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (option == "--version") {
      zoltv::PrintVersion("displaycpl");
      return 0;
    } else if (option == "--headless") {
      options.present = false;
    } else if (option == "--no-extensions") {
      defaultExtension = false;
    } else if (option == "--extension" && hasValue) {
      options.extensions.push_back(argv[++at]);
      // Any --extension turns off the default extension.
      defaultExtension = false;
    } else if (option == "--script" && hasValue) {
      const std::string name = argv[++at];
      std::stringstream text;
      // "-" reads the script from standard input; several --script options append their actions in
      // order.
      if (name == "-") {
        text << std::cin.rdbuf();
      } else {
        std::ifstream file(name);
        if (!file) return Usage("cannot read the script " + name);
        text << file.rdbuf();
      }
      std::string error;
      if (!displaycpl::ParseScript(text.str(), name, options.actions, error)) return Usage(error);
      options.scripted = true;
    } else {
      const bool needsValue = option == "--extension" || option == "--script";
      return Usage(needsValue ? option + " needs a value" : "unknown option " + option);
    }
  }
  // Each remaining argument is one action split on whitespace, e.g. 'answer yes' gives two words;
  // an empty argument fails as an unknown action.
  for (; at < argc; ++at) {
    std::istringstream split(argv[at]);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    displaycpl::Action action;
    std::string error;
    if (!displaycpl::ParseAction(words, action, error)) return Usage(error);
    options.actions.push_back(action);
    options.scripted = true;
  }
  // The default extension is added only when neither --extension nor --no-extensions was given.
  if (defaultExtension) options.extensions.push_back(displaycpl::DefaultExtension());
  return displaycpl::Run(options);
}
