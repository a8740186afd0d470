/*
 * Turns a script of chords into posted keystrokes. Type splits the script on whitespace, Chord
 * splits each chord on '+', and KeyOf maps each name to a virtual key. Every posted key carries
 * the modifier flags currently held and the character that CharacterOf derives. Modifiers go down
 * in order, the last part goes down and up, and then the modifiers come up in reverse order, so
 * held always matches what is pressed. ReleaseAllKeys posts a key-up for each key that
 * GetAsyncKeyState reports as down.
 */
#include "tests/platform/ui/support/Keys.h"

#include <cctype>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace uitest {
namespace {

using namespace platform;

WPARAM KeyOf(const std::string& name) {
  static const std::map<std::string, WPARAM> named = {
      {"Return", VK_RETURN}, {"Esc", VK_ESCAPE}, {"Tab", VK_TAB},       {"Up", VK_UP},
      {"Down", VK_DOWN},     {"Left", VK_LEFT},  {"Right", VK_RIGHT},   {"Home", VK_HOME},
      {"End", VK_END},       {"Space", VK_SPACE}, {"Back", VK_BACK},    {"Delete", VK_DELETE},
      {"Alt", VK_MENU},      {"Shift", VK_SHIFT}, {"Ctrl", VK_CONTROL}};
  if (auto it = named.find(name); it != named.end()) return it->second;
  // "F10" gives VK_F1 + 10 - 1. stoi reads the digits after 'F', so any 'F' followed by a number
  // is accepted.
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    return VK_F1 + std::stoi(name.substr(1)) - 1;
  }
  // A lone letter or digit uses its upper-case character as the key code, so "f" and "F" name the
  // same key.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(name[0])));
  }
  throw std::invalid_argument("no key named " + name);
}

UINT FlagOf(WPARAM modifier) {
  // Any key other than Shift or Ctrl is taken as Alt.
  return modifier == VK_SHIFT ? KEYSTROKE_SHIFT : modifier == VK_CONTROL ? KEYSTROKE_CONTROL : KEYSTROKE_ALT;
}

WPARAM CharacterOf(WPARAM key, UINT held) {
  if (key == VK_BACK) return 0x08;
  if (key == VK_SPACE) return ' ';
  const bool letter = key >= 'A' && key <= 'Z';
  // Ctrl with a letter gives control codes 1 to 26, so Ctrl+C gives 3. Ctrl with Alt, or Ctrl with
  // a non-letter, types nothing.
  if (held & KEYSTROKE_CONTROL) return letter && !(held & KEYSTROKE_ALT) ? key - 'A' + 1 : 0;
  if (letter) return (held & KEYSTROKE_SHIFT) ? key : key - 'A' + 'a';
  if (key >= '0' && key <= '9') return key;
  return 0;
}

void Chord(HWND window, const std::string& chord) {
  std::vector<std::string> parts;
  std::stringstream split(chord);
  for (std::string part; std::getline(split, part, '+');) parts.push_back(part);
  UINT held = 0;
  std::vector<WPARAM> modifiers;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const WPARAM modifier = KeyOf(parts[i]);
    PostKeystroke(window, modifier, held, 0);
    held |= FlagOf(modifier);
    modifiers.push_back(modifier);
  }
  const WPARAM key = KeyOf(parts.back());
  // A chord made of a single modifier types no character, and its key-up carries that modifier's
  // own flag.
  const bool modifierAlone = key == VK_MENU || key == VK_SHIFT || key == VK_CONTROL;
  PostKeystroke(window, key, held, modifierAlone ? 0 : CharacterOf(key, held));
  PostKeystroke(window, key, held | KEYSTROKE_UP | (modifierAlone ? FlagOf(key) : 0), 0);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    PostKeystroke(window, *it, held | KEYSTROKE_UP, 0);
    held &= ~FlagOf(*it);
  }
}

}  // namespace

void Type(HWND window, const std::string& script) {
  std::stringstream chords(script);
  for (std::string chord; chords >> chord;) Chord(window, chord);
}

void ReleaseAllKeys(HWND window) {
  for (int key = 1; key < 256; ++key) {
    // A negative result means the high bit is set, that is, the key is down.
    if (GetAsyncKeyState(key) < 0) PostKeystroke(window, WPARAM(key), KEYSTROKE_UP, 0);
  }
}

}  // namespace uitest
