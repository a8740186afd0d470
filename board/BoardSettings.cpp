/*
 * Reads the board's settings from SETTINGS_FILE through the platform's profile calls and parses
 * the display-mode list. Each key starts from its default, mostly the field's initial value in
 * BoardSettings, and keeps that default when the key is absent, unparseable or out of range. Bad
 * values are written to stderr, each only once per process, through static sets guarded by
 * mutexes. Load reads the sections in a fixed order, and TeletextLines relies on it because its
 * upper bound uses TeletextFirstLine, which is read just before.
 */
#include "board/BoardSettings.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "platform/base/Profile.h"

namespace board {

namespace {

// Passed as the profile default so that an absent key can be told apart from a key that is
// present; text equal to it counts as absent.
constexpr const char* MISSING = "\x01";

// A decimal (or 0x-prefixed hexadecimal) integer with optional sign and
// surrounding blanks, nothing else. A leading zero is still decimal: 010 is
// ten, as a user writing it means.
bool ParseInteger(const std::string& text, long long& value) {
  // For example, " -0x1F " gives -31 and "010" gives 10, while "+ 5", "0x" and "12ab" all fail.
  const char* begin = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  // Empty or all-blank text is not a number.
  if (*begin == '\0') return false;
  const char* digits = begin + (*begin == '-' || *begin == '+' ? 1 : 0);
  const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  // strtoll takes its own sign and blanks; the digits must follow at once.
  if (!std::isxdigit(static_cast<unsigned char>(digits[hex ? 2 : 0]))) return false;
  char* end = nullptr;
  // errno is cleared so that an ERANGE seen below comes from this strtoll call alone.
  errno = 0;
  value = std::strtoll(begin, &end, hex ? 16 : 10);
  // A value outside long long fails instead of being clamped.
  if (end == begin || errno == ERANGE) return false;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  // Only trailing blanks may follow the digits; any other character rejects the whole text.
  return *end == '\0';
}

// A bad value is reported once per key and value, so reloading a broken file
// does not repeat the same complaint.
void ReportOnce(const char* section, const char* key, const std::string& value, long long used) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  // The newlines keep different section, key and value triples from joining into the same id.
  const std::string id = std::string(section) + '\n' + key + '\n' + value;
  std::lock_guard lock(mutex);
  if (!reported.insert(id).second) return;
  std::fprintf(stderr, "%s: [%s] %s=%s is not valid; using %lld\n", SETTINGS_FILE, section, key,
               value.c_str(), used);
}

// Gets a key from a section as an integer in [low, high]. An absent key returns def silently; text
// that does not parse or is out of range is reported once and also returns def.
long long Read(const char* section, const char* key, long long def, long long low, long long high) {
  char buffer[128] = {};
  platform::GetPrivateProfileString(section, key, MISSING, buffer, sizeof buffer, SETTINGS_FILE);
  const std::string text = buffer;
  if (text == MISSING) return def;
  long long value = 0;
  // Bounds are inclusive: with low 0 and high 1, only 0 and 1 are kept, and "2" or "yes" fall back
  // to def.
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
  // Kind is compared in lower case, so "Y4M" counts as "y4m". "pattern" leaves Source as it was,
  // and any other word is reported once and leaves it unchanged too.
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
  // File is read whatever Kind says, so a file name stays recorded even with the pattern source.
  platform::GetPrivateProfileString("Source", "File", "", buffer, sizeof buffer, SETTINGS_FILE);
  settings.SourceFile = buffer;
}

std::uint32_t ReadResult(const char* key, std::uint32_t def) {
  // Any value from 0 to 0xFFFFFFFF passes, so every unsigned 32-bit result code can be configured;
  // negative numbers are reported.
  return static_cast<std::uint32_t>(Read("Display", key, def, 0, 0xFFFFFFFFll));
}

void ReadDisplayScanout(BoardSettings& settings) {
  char buffer[4096] = {};
  platform::GetPrivateProfileString("Display", "Modes", MISSING, buffer, sizeof buffer,
                                    SETTINGS_FILE);
  std::vector<platform::DisplayMode> modes;
  // DisplayModes is replaced only when Modes is present and parses as a whole; otherwise the modes
  // already in settings stay.
  if (std::string(buffer) != MISSING) {
    if (BoardSettings::ParseDisplayModes(buffer, modes)) {
      settings.DisplayModes = modes;
    } else {
      ReportOnce("Display", "Modes", buffer, 0);
    }
  }
  settings.CooperativeLevelResult = ReadResult("CooperativeLevelResult", 0);
  settings.DisplayModeResult = ReadResult("DisplayModeResult", 0);
  // -1 is the default, and the range runs from -1 to 1 << 20.
  settings.FailSurface = static_cast<int>(Read("Display", "FailSurface", -1, -1, 1 << 20));
  // The default here is the value already in settings, so an absent key keeps BoardSettings' own
  // result code.
  settings.SurfaceResult = ReadResult("SurfaceResult", settings.SurfaceResult);
  settings.FailLock = static_cast<int>(Read("Display", "FailLock", -1, -1, 1 << 20));
  settings.LockResult = ReadResult("LockResult", settings.LockResult);
  platform::GetPrivateProfileString("Display", "ScanoutLog", "", buffer, sizeof buffer,
                                    SETTINGS_FILE);
  settings.ScanoutLog = buffer;
}

void ReadInputs(BoardSettings& settings) {
  // Keys are Pin1 to PinN; an absent key means "any", and the value is compared in lower case.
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
      // Reported once per key and value, so the same bad word on two pins gives two messages; the
      // pin is then treated as any.
      if (reported.insert(key + '\n' + value).second)
        std::fprintf(stderr,
                     "%s: [Inputs] %s=%s is not valid (any, composite, svideo or none); using any\n",
                     SETTINGS_FILE, key.c_str(), buffer);
    }
    settings.Pins[pin - 1] = signal;
  }
  settings.FreeRun = Read("Inputs", "FreeRun", settings.FreeRun ? 1 : 0, 0, 1) != 0;
  // TunerPin must name an existing pin, from 1 to INPUT_PINS.
  settings.TunerPin = static_cast<int>(
      Read("Inputs", "TunerPin", settings.TunerPin, 1, BoardSettings::INPUT_PINS));
}

void ReadLostFieldReport(BoardSettings& settings) {
  char buffer[64] = {};
  platform::GetPrivateProfileString("Faults", "LostFieldReport", "both", buffer, sizeof buffer,
                                    SETTINGS_FILE);
  std::string value = buffer;
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  using Form = BoardSettings::LostFieldForm;
  if (value == "both") {
    settings.LostFieldReport = Form::Both;
  } else if (value == "bit0") {
    settings.LostFieldReport = Form::Bit0;
  } else if (value == "flags") {
    settings.LostFieldReport = Form::Flags;
  } else {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(value).second)
      std::fprintf(stderr,
                   "%s: [Faults] LostFieldReport=%s is not valid (both, bit0 or flags); using both\n",
                   SETTINGS_FILE, buffer);
    settings.LostFieldReport = Form::Both;
  }
}

// A 0 or 1 switch in [Board]; any other value is reported and gives def.
bool ReadSwitch(const char* key, bool def) { return Read("Board", key, def ? 1 : 0, 0, 1) != 0; }

std::string ReadText(const char* section, const char* key) {
  char buffer[4096] = {};
  platform::GetPrivateProfileString(section, key, "", buffer, sizeof buffer, SETTINGS_FILE);
  return buffer;
}

// Rates in Hz separated by commas or blanks; a word that is not a rate is
// reported and left out, the others are kept.
std::vector<int> ReadRateList(const char* section, const char* key) {
  const std::string text = ReadText(section, key);
  std::vector<int> rates;
  std::string word;
  // Running one position past the end with a virtual comma flushes the last word. For example,
  // "60, 75 x 0" keeps 60 and 75 and reports "x" and "0".
  for (std::size_t at = 0; at <= text.size(); ++at) {
    const char c = at < text.size() ? text[at] : ',';
    if (c != ',' && !std::isspace(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    // Separators in a row yield empty words, which are skipped without a report.
    if (word.empty()) continue;
    long long rate = 0;
    if (ParseInteger(word, rate) && rate > 0 && rate <= 1000) {
      rates.push_back(static_cast<int>(rate));
    } else {
      static std::mutex mutex;
      static std::set<std::string> reported;
      std::lock_guard lock(mutex);
      if (reported.insert(word).second)
        std::fprintf(stderr, "%s: [%s] %s: %s is not a rate in Hz; left out\n", SETTINGS_FILE,
                     section, key, word.c_str());
    }
    word.clear();
  }
  return rates;
}

// A refresh setting as the driver knows them: -1 Optimal, 0 Default, else Hz.
bool ParseSetting(const std::string& text, int& setting) {
  long long value = 0;
  // Values from -1 to 1000 pass, so "-1:0" is a valid pair.
  if (!ParseInteger(text, value) || value < -1 || value > 1000) return false;
  setting = static_cast<int>(value);
  return true;
}

// "ASKED:SETTLED" pairs separated by commas or blanks; a pair that is not
// two settings is reported and left out.
std::vector<std::pair<int, int>> ReadSettleRates() {
  const std::string text = ReadText("Display", "SettleRates");
  std::vector<std::pair<int, int>> pairs;
  std::string word;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    const char c = at < text.size() ? text[at] : ',';
    if (c != ',' && !std::isspace(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    // Only the first colon splits a word: "75:60" gives (75, 60), "75" has no colon, and "75:60:1"
    // leaves "60:1" as the settled half, which does not parse, so both are reported.
    const std::size_t colon = word.find(':');
    int asked = 0, settled = 0;
    if (colon != std::string::npos && ParseSetting(word.substr(0, colon), asked) &&
        ParseSetting(word.substr(colon + 1), settled)) {
      pairs.emplace_back(asked, settled);
    } else {
      static std::mutex mutex;
      static std::set<std::string> reported;
      std::lock_guard lock(mutex);
      if (reported.insert(word).second)
        std::fprintf(stderr,
                     "%s: [Display] SettleRates: %s is not ASKED:SETTLED (settings -1 to 1000); "
                     "left out\n",
                     SETTINGS_FILE, word.c_str());
    }
    word.clear();
  }
  return pairs;
}

void ReadDisplayDriver(BoardSettings& settings) {
  // Every default here is the field's current value, so absent keys leave BoardSettings' initial
  // values unchanged.
  settings.Identify = Read("Display", "Identify", settings.Identify ? 1 : 0, 0, 1) != 0;
  settings.RateMask =
      static_cast<std::uint32_t>(Read("Display", "RateMask", settings.RateMask, 0, 0xFFFFFFFFll));
  settings.RefuseRates = ReadRateList("Display", "RefuseRates");
  settings.SettleRates = ReadSettleRates();
  settings.RefuseGamma = Read("Display", "RefuseGamma", settings.RefuseGamma ? 1 : 0, 0, 1) != 0;
  settings.TvEncoder = static_cast<int>(Read("Display", "TvEncoder", settings.TvEncoder, 0, 0xFF));
  settings.EscapeLog = ReadText("Display", "EscapeLog");
}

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
  settings.DirectDraw = ReadSwitch("DirectDraw", settings.DirectDraw);
  settings.PciDevice = static_cast<int>(Read("Board", "PciDevice", settings.PciDevice, 0, 0xFFFF));
  settings.PciBios = ReadSwitch("PciBios", settings.PciBios);
  settings.PciSignature = static_cast<std::uint32_t>(
      Read("Board", "PciSignature", settings.PciSignature, 0, 0xFFFFFFFFll));
  settings.PciLog = ReadText("Board", "PciLog");
  ReadDisplayDriver(settings);
  // Losing every field would leave no field to find the loss, so the
  // smallest useful period is 2.
  const long long lose = Read("Faults", "LoseFieldEvery", settings.LoseFieldEvery, 0, 1 << 30);
  // A period of 1 is reported with 0 as the value used, and 0 is stored.
  if (lose == 1) {
    ReportOnce("Faults", "LoseFieldEvery", "1", 0);
    settings.LoseFieldEvery = 0;
  } else {
    settings.LoseFieldEvery = static_cast<int>(lose);
  }
  // The other fault periods default to 0 and accept values from 0 to 1 << 30.
  const auto every = [](const char* key) {
    return static_cast<int>(Read("Faults", key, 0, 0, 1 << 30));
  };
  settings.VbiCounterJumpEvery = every("VbiCounterJumpEvery");
  settings.VbiLineNumberErrorEvery = every("VbiLineNumberErrorEvery");
  settings.VbiOverwriteEvery = every("VbiOverwriteEvery");
  settings.FramingError1BitEvery = every("FramingError1BitEvery");
  settings.FramingErrorMultiBitEvery = every("FramingErrorMultiBitEvery");
  settings.BlitBusyEvery = every("BlitBusyEvery");
  settings.NotifyBufferLostEvery = every("NotifyBufferLostEvery");
  settings.ReinsertionToggleEvery = every("ReinsertionToggleEvery");
  ReadLostFieldReport(settings);
  ReadInputs(settings);
  // TeletextFirstLine must be read before TeletextLines. For example, with a first line of 10,
  // TeletextLines may range from 0 to 6, and a value of 8 is reported and replaced by the default.
  settings.TeletextFirstLine =
      static_cast<int>(Read("Vbi", "TeletextFirstLine", settings.TeletextFirstLine, 0, 15));
  // Unlike the keys around it, the default is the literal 0, not the field's current value.
  settings.VbiFirstField = static_cast<int>(Read("Vbi", "FirstField", 0, 0, 1));
  settings.TeletextLines = static_cast<int>(
      Read("Vbi", "TeletextLines", settings.TeletextLines, 0, 16 - settings.TeletextFirstLine));
  ReadSource(settings);
  ReadDisplayScanout(settings);
  return settings;
}

std::vector<platform::DisplayMode> BoardSettings::DefaultDisplayModes() {
  // What a board of this class offers: each size at 8, 16 and 32 bits, each
  // at the refresh rates of common monitors.
  struct Size { platform::DWORD Width, Height; std::vector<platform::DWORD> Rates; };
  // There are 15 size and rate pairs at each of three depths, giving 45 modes ordered by depth,
  // then size, then rate; the first is 640 x 480 x 8 at 60 Hz.
  const Size sizes[] = {{640, 480, {60, 72, 75, 85}},
                        {800, 600, {56, 60, 72, 75, 85}},
                        {1024, 768, {60, 70, 75, 85}},
                        {1280, 1024, {60, 75}}};
  std::vector<platform::DisplayMode> modes;
  for (platform::DWORD bits : {8u, 16u, 32u}) {
    for (const Size& size : sizes) {
      for (platform::DWORD rate : size.Rates) modes.push_back({size.Width, size.Height, bits, rate});
    }
  }
  return modes;
}

// Parses entries of the form WIDTHxHEIGHTxBITS@RATE separated by commas. Success needs every entry
// to be valid and at least one mode; on failure, modes may still hold the entries parsed before
// the bad one.
bool BoardSettings::ParseDisplayModes(const std::string& text,
                                      std::vector<platform::DisplayMode>& modes) {
  modes.clear();
  std::size_t start = 0;
  // When no comma is left, end is text.size(), so the last entry is handled and start moves past
  // the end. A trailing comma, or empty text, leaves an empty entry that fails.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    std::string entry = text.substr(start, end - start);
    entry.erase(0, entry.find_first_not_of(" \t"));
    // An entry made only of blanks ends up empty here and then fails the scan.
    entry.erase(entry.find_last_not_of(" \t") + 1);
    unsigned width = 0, height = 0, bits = 0, rate = 0;
    int used = 0;
    // %n must cover the whole trimmed entry, so trailing text fails it. Width and height must lie
    // in 1 to 4096, bits must be 8, 16 or 32, and the rate must lie in 1 to 400; "800x600x16@75"
    // passes.
    if (std::sscanf(entry.c_str(), "%ux%ux%u@%u%n", &width, &height, &bits, &rate, &used) != 4 ||
        used != static_cast<int>(entry.size()) || width == 0 || height == 0 || width > 4096 ||
        height > 4096 || (bits != 8 && bits != 16 && bits != 32) || rate == 0 || rate > 400) {
      return false;
    }
    modes.push_back({width, height, bits, rate});
    start = end + 1;
  }
  return !modes.empty();
}

}  // namespace board
