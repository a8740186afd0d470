#pragma once
// The "Windows directory": $ZOL_WINDIR, else $XDG_CONFIG_HOME/zoltv, else
// ~/.config/zoltv. It holds "ruk.ini", the registry database and the board
// simulation's "zolsim.ini". Created on first use.

#include <string>

#include "platform/base/Types.h"

namespace platform {

std::string WindowsDirectory();
// Copies the directory into buffer; returns its length, or the size needed
// (including the terminator) when the buffer is too small.
UINT GetWindowsDirectory(char* buffer, UINT size);
// A file name without directory resolved into the Windows directory; a path
// with a directory is returned unchanged.
std::string ResolveInWindowsDirectory(const char* fileName);

}  // namespace platform
