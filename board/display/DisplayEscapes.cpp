// The display controller's driver face: the escapes of board/DisplayEscapes.h
// over a state kept in the driver's own settings file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "board/Board.h"
#include "board/display/DisplayController.h"
#include "platform/base/Profile.h"
#include "platform/base/WindowsDirectory.h"

namespace board {

std::int32_t DisplayDriverState::CurrentRefresh() const {
  auto it = Refresh.find(Mode);
  return it == Refresh.end() ? RATE_DEFAULT : it->second;
}

struct DisplayController::Driver {
  std::mutex mutex;
  bool loaded = false;
  DisplayDriverState state;
};

namespace {

constexpr const char* DRIVER_SECTION = "Driver";
constexpr const char* REFRESH_SECTION = "Refresh";

std::uint32_t Word(const void* record, int index) {
  std::uint32_t word = 0;
  std::memcpy(&word, static_cast<const std::uint8_t*>(record) + 4 * index, 4);
  return word;
}

void PutWord(void* record, int index, std::uint32_t word) {
  std::memcpy(static_cast<std::uint8_t*>(record) + 4 * index, &word, 4);
}

std::array<std::uint32_t, GAMMA_RAMP_ENTRIES> IdentityRamp() {
  std::array<std::uint32_t, GAMMA_RAMP_ENTRIES> ramp{};
  for (std::uint32_t i = 0; i < ramp.size(); ++i) ramp[i] = i | i << 8 | i << 16;
  return ramp;
}

// Complaints about the driver's files go to standard error once each, so a
// read-only directory does not flood it.
void ReportOnce(const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard lock(mutex);
  if (reported.insert(text).second) std::fprintf(stderr, "display driver: %s\n", text.c_str());
}

std::string ReadKey(const char* section, const char* key) {
  char buffer[4096] = {};
  platform::GetPrivateProfileString(section, key, "", buffer, sizeof buffer, DRIVER_STATE_FILE);
  return buffer;
}

void WriteKey(const char* section, const std::string& key, const std::string& value) {
  if (!platform::WritePrivateProfileString(section, key.c_str(), value.c_str(),
                                           DRIVER_STATE_FILE)) {
    ReportOnce("cannot write " + platform::ResolveInWindowsDirectory(DRIVER_STATE_FILE));
  }
}

// A number as the driver wrote it; false for anything else, which leaves
// the value at its default (a damaged file costs that value only).
bool ParseNumber(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

std::string Hex(const std::uint32_t* words, std::size_t count, int digits) {
  std::string text;
  char word[16];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(word, sizeof word, "%s%0*X", i == 0 ? "" : " ", digits, words[i]);
    text += word;
  }
  return text;
}

// Space-separated hexadecimal numbers; false unless there are exactly count
// of them, each within limit.
template <class T, std::size_t N>
bool ParseHex(const std::string& text, std::array<T, N>& out, unsigned long long limit) {
  std::array<T, N> values{};
  const char* at = text.c_str();
  for (std::size_t i = 0; i < N; ++i) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(at, &end, 16);
    if (end == at || value > limit) return false;
    values[i] = static_cast<T>(value);
    at = end;
  }
  while (*at == ' ') ++at;
  if (*at != '\0') return false;
  out = values;
  return true;
}

void Load(DisplayDriverState& state) {
  long long number = 0;
  if (ParseNumber(ReadKey(DRIVER_SECTION, "Gamma"), number) && number > 0 && number <= 0xFFFF)
    state.Gamma = static_cast<std::uint32_t>(number);
  state.Ramp = IdentityRamp();
  ParseHex(ReadKey(DRIVER_SECTION, "Ramp"), state.Ramp, 0xFFFFFFFFull);
  if (ParseNumber(ReadKey(DRIVER_SECTION, "Switches"), number) && number >= 0 && number <= 0xFFFF)
    state.Switches = static_cast<std::uint32_t>(number);
  state.TvSettingsReceived =
      ParseHex(ReadKey(DRIVER_SECTION, "TvSettings"), state.TvSettings, 0xFFull);
  char keys[8192] = {};
  const platform::DWORD length = platform::GetPrivateProfileString(REFRESH_SECTION, nullptr, "", keys,
                                                         sizeof keys, DRIVER_STATE_FILE);
  for (const char* key = keys; key < keys + length && *key != '\0'; key += std::strlen(key) + 1) {
    if (ParseNumber(ReadKey(REFRESH_SECTION, key), number) && number >= RATE_OPTIMAL &&
        number <= 1000) {
      state.Refresh[key] = static_cast<std::int32_t>(number);
    }
  }
}

bool IsSwitch(std::uint32_t function) {
  return function == BC_BILINEAR_ON || function == BC_BILINEAR_AUTO ||
         function == BC_FLIP_NO_VSYNC || function == BC_MIPMAP;
}

// Whether the driver changes to a setting: Default and Optimal always; a
// rate in Hz unless the settings refuse it or the mode's mask leaves it out.
bool Accepts(const BoardSettings& settings, std::int32_t setting) {
  if (setting == RATE_DEFAULT || setting == RATE_OPTIMAL) return true;
  if (setting < 0) return false;
  const auto& refused = settings.RefuseRates;
  if (std::find(refused.begin(), refused.end(), setting) != refused.end()) return false;
  // A mask of 0 means the driver cannot tell, as the page reads it.
  const int mask = settings.RateMask == 0 ? 0xFF : settings.RateMask;
  for (std::size_t bit = 0; bit < MASK_RATES.size(); ++bit)
    if (MASK_RATES[bit] == setting) return (mask >> bit & 1) != 0;
  return true;
}

// One escape as the log shows it.
struct LogLine {
  int code = 0;
  bool record = false;  // function, operation and value were read
  std::uint32_t function = 0;
  std::uint32_t operation = 0;
  std::uint32_t value = 0;
  int inSize = 0;
  bool answered = false;  // a reply word was written
  std::int32_t answer = 0;
  int result = 0;
};

void AppendLog(const std::string& file, const LogLine& line) {
  char text[160];
  char fields[96] = "function=- operation=- value=-";
  if (line.record) {
    std::snprintf(fields, sizeof fields, "function=%u operation=%u value=%d", line.function,
                  line.operation, static_cast<std::int32_t>(line.value));
  }
  char answer[32];
  std::snprintf(answer, sizeof answer, "%d", line.answered ? line.answer : line.result);
  std::snprintf(text, sizeof text, "%d %s in=%d answer=%s\n", line.code, fields, line.inSize,
                line.result < 0 ? "error" : answer);
  const std::string path = platform::ResolveInWindowsDirectory(file.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  // One write per line: lines of several writers never interleave.
  const std::size_t length = std::strlen(text);
  if (fd < 0 || ::write(fd, text, length) != static_cast<ssize_t>(length))
    ReportOnce("cannot append to the escape log " + path);
  if (fd >= 0) ::close(fd);
}

}  // namespace

std::shared_ptr<DisplayController::Driver> DisplayController::MakeDriver() {
  return std::make_shared<Driver>();
}

DisplayDriverState DisplayController::DriverState() {
  std::lock_guard lock(driver_->mutex);
  if (!driver_->loaded) {
    Load(driver_->state);
    driver_->loaded = true;
  }
  return driver_->state;
}

void DisplayController::SetDesktopMode(int width, int height, int bits) {
  std::lock_guard lock(driver_->mutex);
  driver_->state.Mode =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits);
}

void DisplayController::ReloadDriverState() {
  std::lock_guard lock(driver_->mutex);
  const std::string mode = driver_->state.Mode;
  driver_->state = DisplayDriverState{};
  driver_->state.Mode = mode;
  driver_->loaded = false;
}

int DisplayController::Escape(int code, const void* in, int inSize, void* out, int outSize) {
  const BoardSettings settings = board_.Settings();
  Driver& driver = *driver_;
  std::lock_guard lock(driver.mutex);
  if (!driver.loaded) {
    Load(driver.state);
    driver.loaded = true;
  }
  DisplayDriverState& state = driver.state;
  LogLine line;
  line.code = code;
  line.inSize = inSize;
  const bool input = in != nullptr && inSize >= 0;

  switch (code) {
    case ESC_BOARD_CONTROL: {
      // The request and its full reply, or nothing is done.
      if (!input || inSize < BOARD_CONTROL_SHORT_SIZE || out == nullptr ||
          outSize < BOARD_CONTROL_REPLY_SIZE) {
        line.result = -1;
        break;
      }
      line.record = true;
      line.function = Word(in, 0);
      line.operation = Word(in, 1);
      line.value = Word(in, 2);
      std::uint32_t answer = 0;
      line.result = 1;
      if (line.function == BC_IDENTIFY) {
        if (settings.Identify && line.operation == DRIVER_IDENTIFICATION) answer = line.operation;
      } else if (line.function == BC_REFRESH && line.operation == BC_OP_QUERY) {
        answer = static_cast<std::uint32_t>(state.CurrentRefresh());
      } else if (line.function == BC_REFRESH && line.operation == BC_OP_RATE_MASK) {
        answer = static_cast<std::uint32_t>(settings.RateMask);
      } else if (line.function == BC_REFRESH && line.operation == BC_OP_CHANGE) {
        const auto wanted = static_cast<std::int32_t>(line.value);
        if (Accepts(settings, wanted) && wanted != state.CurrentRefresh()) {
          state.Refresh[state.Mode] = wanted;
          WriteKey(REFRESH_SECTION, state.Mode, std::to_string(wanted));
        }
        answer = static_cast<std::uint32_t>(state.CurrentRefresh());
      } else if (line.function == BC_GAMMA && line.operation == BC_OP_QUERY) {
        answer = state.Gamma;
      } else if (line.function == BC_GAMMA && line.operation == BC_OP_CHANGE) {
        // A change carries its ramp; one without it cannot be taken.
        if (!settings.RefuseGamma && line.value != 0 && inSize >= BOARD_CONTROL_GAMMA_SIZE) {
          state.Gamma = line.value;
          for (int i = 0; i < GAMMA_RAMP_ENTRIES; ++i) state.Ramp[i] = Word(in, 4 + i);
          WriteKey(DRIVER_SECTION, "Gamma", std::to_string(state.Gamma));
          WriteKey(DRIVER_SECTION, "Ramp", Hex(state.Ramp.data(), state.Ramp.size(), 8));
          answer = 1;
        }
      } else if (IsSwitch(line.function) && line.operation == BC_OP_QUERY) {
        answer = (state.Switches & line.function) != 0 ? 1 : 0;
      } else if (IsSwitch(line.function) && line.operation == BC_OP_CHANGE) {
        state.Switches ^= line.function;
        WriteKey(DRIVER_SECTION, "Switches", std::to_string(state.Switches));
        answer = (state.Switches & line.function) != 0 ? 1 : 0;
      } else {
        line.result = -1;  // no such function or operation: the reply stays as it was
        break;
      }
      PutWord(out, 0, answer);
      PutWord(out, 1, 0);
      line.answered = true;
      line.answer = static_cast<std::int32_t>(answer);
      break;
    }
    case ESC_TV_SETTINGS: {
      if (!input || inSize != TV_SETTINGS_SIZE) {
        line.result = -1;
        break;
      }
      std::memcpy(state.TvSettings.data(), in, TV_SETTINGS_SIZE);
      state.TvSettingsReceived = true;
      std::uint32_t bytes[TV_SETTINGS_SIZE];
      for (int i = 0; i < TV_SETTINGS_SIZE; ++i) bytes[i] = state.TvSettings[i];
      WriteKey(DRIVER_SECTION, "TvSettings", Hex(bytes, TV_SETTINGS_SIZE, 2));
      line.result = 1;
      break;
    }
    case ESC_TV_ENCODER:
      if (out != nullptr && outSize >= 1) *static_cast<std::uint8_t*>(out) = settings.TvEncoder;
      line.result = settings.TvEncoder;
      break;
    default:
      line.result = 0;  // not this driver's escape
      break;
  }
  if (!settings.EscapeLog.empty()) AppendLog(settings.EscapeLog, line);
  return line.result;
}

}  // namespace board
