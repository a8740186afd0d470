#include "board/BoardSettings.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/Profile.h"

namespace board {

namespace {

constexpr const char* MISSING = "\x01";

// A decimal (or 0x-prefixed hexadecimal) integer with optional sign and
// surrounding blanks, nothing else.
bool ParseInteger(const std::string& text, long long& value) {
  const char* begin = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  if (*begin == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(begin, &end, 0);
  if (end == begin || errno == ERANGE) return false;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == '\0';
}

// A bad value is reported once per key and value, so reloading a broken file
// does not repeat the same complaint.
void ReportOnce(const char* section, const char* key, const std::string& value, long long used) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  const std::string id = std::string(section) + '\n' + key + '\n' + value;
  std::lock_guard lock(mutex);
  if (!reported.insert(id).second) return;
  std::fprintf(stderr, "%s: [%s] %s=%s is not valid; using %lld\n", SETTINGS_FILE, section, key,
               value.c_str(), used);
}

long long Read(const char* section, const char* key, long long def, long long low, long long high) {
  char buffer[128] = {};
  platform::GetPrivateProfileString(section, key, MISSING, buffer, sizeof buffer, SETTINGS_FILE);
  const std::string text = buffer;
  if (text == MISSING) return def;
  long long value = 0;
  if (!ParseInteger(text, value) || value < low || value > high) {
    ReportOnce(section, key, text, def);
    return def;
  }
  return value;
}

void ReadSource(BoardSettings& settings) {
  char buffer[4096] = {};
  platform::GetPrivateProfileString("Source", "Kind", "pattern", buffer, sizeof buffer,
                                    SETTINGS_FILE);
  std::string kind = buffer;
  for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (kind == "y4m") {
    settings.Source = BoardSettings::SourceKind::Y4m;
  } else if (kind != "pattern") {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(kind).second)
      std::fprintf(stderr, "%s: [Source] Kind=%s is not valid (pattern or y4m); using pattern\n",
                   SETTINGS_FILE, buffer);
  }
  platform::GetPrivateProfileString("Source", "File", "", buffer, sizeof buffer, SETTINGS_FILE);
  settings.SourceFile = buffer;
}

void ReadInputs(BoardSettings& settings) {
  for (int pin = 1; pin <= BoardSettings::INPUT_PINS; ++pin) {
    const std::string key = "Pin" + std::to_string(pin);
    char buffer[64] = {};
    platform::GetPrivateProfileString("Inputs", key.c_str(), "any", buffer, sizeof buffer,
                                      SETTINGS_FILE);
    std::string value = buffer;
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    BoardSettings::PinSignal signal = BoardSettings::PinSignal::Any;
    if (value == "composite") {
      signal = BoardSettings::PinSignal::Composite;
    } else if (value == "svideo") {
      signal = BoardSettings::PinSignal::SVideo;
    } else if (value == "none") {
      signal = BoardSettings::PinSignal::None;
    } else if (value != "any") {
      static std::mutex mutex;
      static std::set<std::string> reported;
      std::lock_guard lock(mutex);
      if (reported.insert(key + '\n' + value).second)
        std::fprintf(stderr,
                     "%s: [Inputs] %s=%s is not valid (any, composite, svideo or none); using any\n",
                     SETTINGS_FILE, key.c_str(), buffer);
    }
    settings.Pins[pin - 1] = signal;
  }
}

bool ReadSwitch(const char* key, bool def) { return Read("Board", key, def ? 1 : 0, 0, 1) != 0; }

}  // namespace

BoardSettings BoardSettings::Load() {
  BoardSettings settings;
  settings.Present = ReadSwitch("Present", settings.Present);
  settings.KernelDevice = ReadSwitch("KernelDevice", settings.KernelDevice);
  settings.Interrupts = ReadSwitch("Interrupts", settings.Interrupts);
  settings.DecoderOpenResult =
      static_cast<int>(Read("Board", "DecoderOpenResult", settings.DecoderOpenResult, 0, 0xFFFF));
  settings.VideoMemory = static_cast<std::uint32_t>(
      Read("Board", "VideoMemory", settings.VideoMemory, VIDEO_MEMORY_MIN, VIDEO_MEMORY_MAX));
  settings.Reinsertion = ReadSwitch("Reinsertion", settings.Reinsertion);
  settings.ReinsertionOn = ReadSwitch("ReinsertionOn", settings.ReinsertionOn);
  settings.FourccBlit = ReadSwitch("FourccBlit", settings.FourccBlit);
  // Losing every field would leave no field to find the loss, so the
  // smallest useful period is 2.
  const long long lose = Read("Faults", "LoseFieldEvery", settings.LoseFieldEvery, 0, 1 << 30);
  if (lose == 1) {
    ReportOnce("Faults", "LoseFieldEvery", "1", 0);
    settings.LoseFieldEvery = 0;
  } else {
    settings.LoseFieldEvery = static_cast<int>(lose);
  }
  const auto every = [](const char* key) {
    return static_cast<int>(Read("Faults", key, 0, 0, 1 << 30));
  };
  settings.VbiCounterJumpEvery = every("VbiCounterJumpEvery");
  settings.VbiLineNumberErrorEvery = every("VbiLineNumberErrorEvery");
  settings.VbiOverwriteEvery = every("VbiOverwriteEvery");
  settings.FramingError1BitEvery = every("FramingError1BitEvery");
  settings.FramingErrorMultiBitEvery = every("FramingErrorMultiBitEvery");
  settings.BlitBusyEvery = every("BlitBusyEvery");
  settings.ReinsertionToggleEvery = every("ReinsertionToggleEvery");
  ReadInputs(settings);
  settings.TeletextFirstLine =
      static_cast<int>(Read("Vbi", "TeletextFirstLine", settings.TeletextFirstLine, 0, 15));
  settings.VbiFirstField = static_cast<int>(Read("Vbi", "FirstField", 0, 0, 1));
  settings.TeletextLines = static_cast<int>(
      Read("Vbi", "TeletextLines", settings.TeletextLines, 0, 16 - settings.TeletextFirstLine));
  ReadSource(settings);
  return settings;
}

}  // namespace board
