/*
 * Turns script text and command-line word groups into Action values. ParseScript splits the text
 * into lines and each line into whitespace-separated words, skips blank and comment lines, and
 * hands the words to ParseAction. ParseAction looks the first word up in VERBS, checks the
 * argument count and parses numbers within fixed ranges. Errors are written by ParseAction and
 * prefixed with the script name and line number by ParseScript.
 */
#include "hosts/displaycpl/Script.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "platform/base/MessageBox.h"

namespace displaycpl {
namespace {

// Accepts a whole decimal word (strtol also takes a leading sign) within low..high; trailing
// characters, overflow or an empty word fail and leave value unchanged.
bool ParseNumber(const std::string& word, long low, long high, int& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

struct Verb {
  const char* name;
  Action::Kind kind;
  int arguments;  // -1: one number then the rest as text
};

// Each name appears once, so at most one entry matches; the lookup does not stop at a match.
constexpr Verb VERBS[] = {
    {"click", Action::Kind::Click, 1},   {"type", Action::Kind::Type, -1},
    {"page", Action::Kind::Page, 1},     {"apply", Action::Kind::Apply, 0},
    {"ok", Action::Kind::Ok, 0},         {"cancel", Action::Kind::Cancel, 0},
    {"answer", Action::Kind::Answer, 1}, {"timeout", Action::Kind::Timeout, 0},
    {"wait", Action::Kind::Wait, 1},     {"layout", Action::Kind::Layout, 0},
    {"screenshot", Action::Kind::Screenshot, 1}, {"state", Action::Kind::State, 0},
};

}  // namespace

bool ParseAction(const std::vector<std::string>& words, Action& action, std::string& error) {
  // Reset first so number and text never carry over from an earlier action; source is the words
  // joined by single spaces, whatever spacing they had.
  action = Action{};
  for (const std::string& word : words) action.source += (action.source.empty() ? "" : " ") + word;
  const Verb* verb = nullptr;
  for (const Verb& v : VERBS)
    if (!words.empty() && words[0] == v.name) verb = &v;
  if (verb == nullptr) {
    error = "unknown action '" + (words.empty() ? std::string() : words[0]) + "'";
    return false;
  }
  action.kind = verb->kind;
  // words cannot be empty here, since an empty list finds no verb, so the subtraction does not
  // wrap.
  const std::size_t given = words.size() - 1;
  if ((verb->arguments >= 0 && given != static_cast<std::size_t>(verb->arguments)) ||
      (verb->arguments < 0 && given < 1)) {
    error = "'" + action.source + "': wrong number of arguments";
    return false;
  }
  switch (action.kind) {
    case Action::Kind::Click:
    case Action::Kind::Type:
      if (!ParseNumber(words[1], 0, 0xFFFF, action.number)) {
        error = "'" + action.source + "': control id is not a number";
        return false;
      }
      // Words after the id are rejoined with single spaces; "type 5" alone gives empty text, and
      // for click the count check leaves no words.
      for (std::size_t i = 2; i < words.size(); ++i)
        action.text += (i > 2 ? " " : "") + words[i];
      return true;
    case Action::Kind::Page:
      // Whether the page exists is checked only when the action runs.
      if (!ParseNumber(words[1], 0, 99, action.number)) {
        error = "'" + action.source + "': page is not a number";
        return false;
      }
      return true;
    case Action::Kind::Wait:
      // At most 600000 ms, ten minutes.
      if (!ParseNumber(words[1], 0, 600000, action.number)) {
        error = "'" + action.source + "': not a time in milliseconds";
        return false;
      }
      return true;
    case Action::Kind::Answer: {
      const std::pair<const char*, int> answers[] = {{"yes", platform::IDYES},
                                                     {"no", platform::IDNO},
                                                     {"ok", platform::IDOK},
                                                     {"cancel", platform::IDCANCEL}};
      for (const auto& [name, id] : answers)
        if (words[1] == name) action.number = id;
      // number is still 0 from the reset when no name matched.
      if (action.number == 0) {
        error = "'" + action.source + "': answer yes, no, ok or cancel";
        return false;
      }
      return true;
    }
    case Action::Kind::Screenshot:
      action.text = words[1];
      return true;
    default:
      return true;
  }
}

bool ParseScript(const std::string& text, const std::string& name, std::vector<Action>& actions,
                 std::string& error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    // Only a first word starting with '#' marks a comment; skipped lines still count toward the
    // line number in messages.
    if (words.empty() || words[0][0] == '#') continue;
    Action action;
    if (!ParseAction(words, action, error)) {
      // Actions from earlier lines stay appended when a later line fails.
      error = name + ":" + std::to_string(number) + ": " + error;
      return false;
    }
    actions.push_back(action);
  }
  return true;
}

}  // namespace displaycpl
