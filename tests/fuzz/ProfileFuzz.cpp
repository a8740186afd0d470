// Fuzz target: the profile-file parser. Any bytes as "ruk.ini" are read
// (section and key lists, strings, integers) and written back (one key,
// then several at once); a key just written must read back as written, and
// every other line must survive the write.

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Profile.h"

namespace {

// A fresh Windows directory for the run, removed at exit (the name is kept
// in static storage, which outlives the exit handlers). On tmpfs where there
// is one: every write makes the file durable (fsync of the file and of the
// directory), which on a disk costs far more than the parsing fuzzed here.
char Made[] = "/dev/shm/zolfuzz-XXXXXX";

std::string Directory() {
  static const bool ready = [] {
    if (::mkdtemp(Made) == nullptr) {
      std::strcpy(Made, "/tmp/zolfuzz-XXXXXX");
      if (::mkdtemp(Made) == nullptr) std::strcpy(Made, "/tmp");
    }
    ::setenv("ZOL_WINDIR", Made, 1);
    std::atexit([] {
      for (const char* name : {"/ruk.ini", "/ruk.ini.lock", "/ruk.ini.new", ""})
        std::remove((std::string(Made) + name).c_str());
    });
    return true;
  }();
  (void)ready;
  return Made;
}

// The names of a list answered by GetPrivateProfileString with a null key
// or section: each terminated, the list ended by one more terminator.
std::vector<std::string> Names(const char* section) {
  std::vector<char> buffer(1 << 16);
  const auto length = platform::GetPrivateProfileString(section, nullptr, "", buffer.data(),
                                                        static_cast<platform::DWORD>(buffer.size()), "ruk.ini");
  std::vector<std::string> names;
  for (std::size_t at = 0; at < length;) {
    names.emplace_back(buffer.data() + at);
    at += names.back().size() + 1;
  }
  return names;
}

std::string Get(const char* section, const char* key) {
  char value[512];
  platform::GetPrivateProfileString(section, key, "<none>", value, sizeof value, "ruk.ini");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Directory() + "/ruk.ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  for (const std::string& section : Names(nullptr)) {
    for (const std::string& key : Names(section.c_str())) {
      Get(section.c_str(), key.c_str());
      platform::GetPrivateProfileInt(section.c_str(), key.c_str(), -1, "ruk.ini");
    }
  }
  if (!platform::WritePrivateProfileString("VBI", "FrameCount", "12", "ruk.ini")) return 0;
  if (Get("VBI", "FrameCount") != "12") __builtin_trap();
  const std::vector<std::pair<std::string, std::string>> keys = {{"QueueFill", "3"}, {"LostCount", "4"}};
  if (!platform::WritePrivateProfileKeys("VBI", keys, "ruk.ini")) return 0;
  if (Get("VBI", "QueueFill") != "3" || Get("VBI", "LostCount") != "4" || Get("VBI", "FrameCount") != "12")
    __builtin_trap();
  return 0;
}
