#pragma once
// Typing as a keyboard does, through PostKeystroke: each chord's modifiers go
// down first and come up last, its key goes down and up in between, with
// the character the key types.

#include <string>

#include "platform/ui/Messages.h"

namespace uitest {

// A script of chords separated by spaces: "Alt+I f Up Return", "Shift+Tab",
// "Ctrl+C", "Alt" (alone), "F10", "3". Key names: Return, Esc, Tab, Up,
// Down, Left, Right, Home, End, Space, Back, Delete, F1..F12; a single
// letter or digit types itself (a lower-case letter, Shift makes it upper).
void Type(platform::HWND window, const std::string& script);
// Every key still held goes up (as the keyboard would report it).
void ReleaseAllKeys(platform::HWND window);

}  // namespace uitest
