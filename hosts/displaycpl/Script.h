#pragma once
// displaycpl's script: one action per line (or per command-line word group),
// run in order against the open property sheet.
//
//   click ID          click control ID of the current page (a button is
//                     pressed; another control takes the focus)
//   type ID TEXT      set the text of control ID (an edit reports the change)
//   page N            switch to page N (0 is "Settings", extensions follow)
//   apply | ok | cancel   press the sheet's button
//   answer yes|no|ok|cancel  answer the message box that is open (or the
//                     next one to open)
//   timeout           leave the open (or next) message box until it closes
//                     by itself
//   wait MS           let MS milliseconds pass
//   layout            print the current page's controls with their rectangles
//   screenshot FILE   save a PNG of the sheet (only with a display)
//   state             print the display driver's state now
//
// Blank lines and lines starting with '#' are skipped.

#include <string>
#include <vector>

namespace displaycpl {

struct Action {
  enum class Kind { Click, Type, Page, Apply, Ok, Cancel, Answer, Timeout, Wait, Layout, Screenshot, State };
  Kind kind = Kind::State;
  int number = 0;    // control id, page index, milliseconds or answer (IDYES...)
  std::string text;  // typed text or file name
  std::string source;  // the action as written, for messages
};

// One action from its words; false with error set for a bad one.
bool ParseAction(const std::vector<std::string>& words, Action& action, std::string& error);
// A whole script; error names the line ("script.txt:3: ...").
bool ParseScript(const std::string& text, const std::string& name, std::vector<Action>& actions,
                 std::string& error);

}  // namespace displaycpl
