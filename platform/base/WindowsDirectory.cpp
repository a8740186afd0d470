/*
 * Picks a per-user configuration directory from environment variables, tries to create it, and
 * hands it back as a string, as a copy into a caller's buffer, or as the base for bare file names.
 * Every call reads the environment again.
 */
#include "platform/base/WindowsDirectory.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// An unset variable and one set to an empty string both come back empty, so callers fall through
// to the next choice in either case.
std::string NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

// The environment is read on every call: tests point ZOL_WINDIR at a fresh
// directory per case, and nothing may keep the previous one.
std::string WindowsDirectory() {
  std::string directory = NonEmptyEnvironment("ZOL_WINDIR");
  if (directory.empty()) {
    const std::string config = NonEmptyEnvironment("XDG_CONFIG_HOME");
    if (!config.empty()) {
      directory = config + "/zoltv";
    } else {
      const std::string home = NonEmptyEnvironment("HOME");
      directory = (home.empty() ? std::string(".") : home) + "/.config/zoltv";
    }
  }
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  // The error_code form never throws; if creation fails, the path is still returned.
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  return directory;
}

UINT GetWindowsDirectory(char* buffer, UINT size) {
  const std::string directory = WindowsDirectory();
  const UINT length = static_cast<UINT>(directory.size());
  // The copy needs room for the terminator: for a 20-character directory, size must be at least
  // 21, and a smaller size or a null buffer answers 21.
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, directory.c_str(), length + 1);
  return length;
}

std::string ResolveInWindowsDirectory(const char* fileName) {
  if (fileName == nullptr) return std::string();
  // Any slash counts as a directory, so a relative "sub/x.ini" stays relative to the working
  // directory.
  if (std::strchr(fileName, '/') != nullptr) return fileName;
  return WindowsDirectory() + "/" + fileName;
}

}  // namespace platform
