// The display controller's driver face: the escapes of board/DisplayEscapes.h
// over a state kept in the driver's own settings file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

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
  const std::uint32_t mask = settings.RateMask == 0 ? 0xFF : settings.RateMask;
  for (std::size_t bit = 0; bit < MASK_RATES.size(); ++bit)
    if (MASK_RATES[bit] == setting) return (mask >> bit & 1) != 0;
  return true;
}

// The setting a change to wanted leaves in force.
std::int32_t SettingAfterChange(const BoardSettings& settings, std::int32_t current,
                                std::int32_t wanted) {
  for (const auto& [asked, settled] : settings.SettleRates)
    if (asked == wanted) return settled;
  return Accepts(settings, wanted) ? wanted : current;
}

std::string Hex8(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

// Why a board-control request is not one the driver's contract allows, or
// empty when it is: sizes, the table-size word, function and operation, the
// value word and the short form's data word, each as the contract states.
std::string MalformedBoardControl(const void* in, int inSize, const void* out, int outSize) {
  if (in == nullptr || (inSize != BOARD_CONTROL_SHORT_SIZE && inSize != BOARD_CONTROL_GAMMA_SIZE))
    return "a request of " + std::to_string(inSize) + " bytes (20 or 1040)";
  if (out == nullptr || outSize != BOARD_CONTROL_REPLY_SIZE)
    return "a reply buffer of " + std::to_string(outSize) + " bytes (8)";
  const std::uint32_t function = Word(in, 0), operation = Word(in, 1), value = Word(in, 2);
  if (Word(in, 3) != GAMMA_RAMP_ENTRIES) return "table size word " + std::to_string(Word(in, 3)) + " (256)";
  const bool known =
      function == BC_IDENTIFY ||
      (IsSwitch(function) && (operation == BC_OP_QUERY || operation == BC_OP_CHANGE)) ||
      (function == BC_GAMMA && (operation == BC_OP_QUERY || operation == BC_OP_CHANGE)) ||
      (function == BC_REFRESH &&
       (operation == BC_OP_QUERY || operation == BC_OP_CHANGE || operation == BC_OP_RATE_MASK));
  if (!known) return "no function " + std::to_string(function) + " with operation " + std::to_string(operation);
  const bool gammaChange = function == BC_GAMMA && operation == BC_OP_CHANGE;
  if (gammaChange && inSize != BOARD_CONTROL_GAMMA_SIZE)
    return "a gamma change of 20 bytes, without its ramp (1040)";
  if (!gammaChange && inSize != BOARD_CONTROL_SHORT_SIZE)
    return "1040 bytes for function " + std::to_string(function) + " operation " +
           std::to_string(operation) + ", which carries no ramp (20)";
  const bool takesValue = gammaChange || (function == BC_REFRESH && operation == BC_OP_CHANGE);
  if (!takesValue && value != 0) return "value word " + std::to_string(value) + " (0)";
  if (!gammaChange && Word(in, 4) != 0) return "data word " + Hex8(Word(in, 4)) + " (0)";
  return {};
}

// Why the driver will not take a gamma change, or empty: gamma 0 has no
// ramp, and the ramp must be the one of the gamma it is sent with.
std::string RefusedGamma(const void* in) {
  const std::uint32_t tenths = Word(in, 2);
  if (tenths == 0) return "gamma 0";
  const GammaRamp expected = GammaRampOf(tenths);
  for (int i = 0; i < GAMMA_RAMP_ENTRIES; ++i) {
    const std::uint32_t entry = Word(in, 4 + i);
    if (entry != expected[static_cast<std::size_t>(i)]) {
      char text[128];
      std::snprintf(text, sizeof text, "ramp entry %d is 0x%08X, 0x%08X for gamma %u", i, entry,
                    expected[static_cast<std::size_t>(i)], tenths);
      return text;
    }
  }
  return {};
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
  std::string refused;  // why the record was refused
};

void AppendLog(const std::string& file, const LogLine& line) {
  char fields[96] = "function=- operation=- value=-";
  if (line.record) {
    std::snprintf(fields, sizeof fields, "function=%u operation=%u value=%d", line.function,
                  line.operation, static_cast<std::int32_t>(line.value));
  }
  char answer[32];
  std::snprintf(answer, sizeof answer, "%d", line.answered ? line.answer : line.result);
  char head[192];
  std::snprintf(head, sizeof head, "%d %s in=%d answer=%s", line.code, fields, line.inSize,
                line.result < 0 ? "error" : answer);
  std::string text = head;
  if (!line.refused.empty()) text += " refused=" + line.refused;
  text += '\n';
  const std::string path = platform::ResolveInWindowsDirectory(file.c_str());
  // Only a regular file (or a new one) is appended to: a FIFO named by
  // mistake would block the driver.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  struct stat status {};
  // One write per line: lines of several writers never interleave.
  const bool written = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!written) ReportOnce("cannot append to the escape log " + path);
  if (fd >= 0) ::close(fd);
}

// What identifies the state file's content: a writer replaces the file, so
// another inode, size or time means another process has written it.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity StateFileIdentity() {
  FileIdentity identity;
  struct stat status {};
  const std::string path = platform::ResolveInWindowsDirectory(DRIVER_STATE_FILE);
  if (::stat(path.c_str(), &status) != 0) return identity;
  identity.exists = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return identity;
}

// The driver is one for the whole machine: processes that reach it take
// this lock around each escape, so a read, change and write of its state is
// never interleaved with another's. It is a file of its own, beside the
// state file whose writes take a lock of their own.
class MachineLock {
 public:
  MachineLock() {
    const std::string path = platform::ResolveInWindowsDirectory(DRIVER_LOCK_FILE);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) {
      ReportOnce("cannot open its lock " + path + "; processes are not kept apart");
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

GammaRamp GammaRampOf(std::uint32_t tenths) {
  GammaRamp ramp{};
  const double exponent = 1.0 / (tenths * 0.1);
  for (std::uint32_t i = 0; i < GAMMA_RAMP_ENTRIES; ++i) {
    const auto level = static_cast<std::uint32_t>(255.0 * std::pow(i * (1.0 / 255.0), exponent));
    ramp[i] = level | level << 8 | level << 16;
  }
  return ramp;
}

struct DisplayController::Driver {
  std::mutex mutex;
  bool loaded = false;
  FileIdentity seen;  // the state file as last read or written here
  DisplayDriverState state;

  // The state as the file holds it now; read again only when another
  // process (or a restart) has changed the file since, so a change this
  // process could not write is not lost.
  void Refresh() {
    const FileIdentity now = StateFileIdentity();
    if (loaded && now == seen) return;
    const std::string mode = state.Mode;
    state = DisplayDriverState{};
    state.Mode = mode;
    Load(state);
    seen = now;
    loaded = true;
  }

  void Write(const char* section, const std::vector<std::pair<std::string, std::string>>& keys) {
    if (!platform::WritePrivateProfileKeys(section, keys, DRIVER_STATE_FILE))
      ReportOnce("cannot write " + platform::ResolveInWindowsDirectory(DRIVER_STATE_FILE));
    seen = StateFileIdentity();
  }
};

std::shared_ptr<DisplayController::Driver> DisplayController::MakeDriver() {
  return std::make_shared<Driver>();
}

DisplayDriverState DisplayController::DriverState() {
  std::lock_guard lock(driver_->mutex);
  MachineLock machine;
  driver_->Refresh();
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
  MachineLock machine;
  driver.Refresh();
  DisplayDriverState& state = driver.state;
  LogLine line;
  line.code = code;
  line.inSize = inSize;

  switch (code) {
    case ESC_BOARD_CONTROL: {
      line.refused = MalformedBoardControl(in, inSize, out, outSize);
      if (!line.refused.empty()) {
        // Not a request of this driver: it answers nothing.
        if (in != nullptr && (inSize == BOARD_CONTROL_SHORT_SIZE || inSize == BOARD_CONTROL_GAMMA_SIZE)) {
          line.record = true;
          line.function = Word(in, 0);
          line.operation = Word(in, 1);
          line.value = Word(in, 2);
        }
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
        answer = settings.RateMask;
      } else if (line.function == BC_REFRESH && line.operation == BC_OP_CHANGE) {
        const std::int32_t next = SettingAfterChange(settings, state.CurrentRefresh(),
                                                     static_cast<std::int32_t>(line.value));
        if (next != state.CurrentRefresh()) {
          state.Refresh[state.Mode] = next;
          driver.Write(REFRESH_SECTION, {{state.Mode, std::to_string(next)}});
        }
        answer = static_cast<std::uint32_t>(state.CurrentRefresh());
      } else if (line.function == BC_GAMMA && line.operation == BC_OP_QUERY) {
        answer = state.Gamma;
      } else if (line.function == BC_GAMMA) {
        // A ramp that is not its gamma's is refused as a gamma the driver
        // will not take: the change is answered 0.
        line.refused = RefusedGamma(in);
        if (line.refused.empty() && !settings.RefuseGamma) {
          state.Gamma = line.value;
          for (int i = 0; i < GAMMA_RAMP_ENTRIES; ++i) state.Ramp[static_cast<std::size_t>(i)] = Word(in, 4 + i);
          driver.Write(DRIVER_SECTION, {{"Gamma", std::to_string(state.Gamma)},
                                        {"Ramp", Hex(state.Ramp.data(), state.Ramp.size(), 8)}});
          answer = 1;
        }
      } else if (line.operation == BC_OP_QUERY) {
        answer = (state.Switches & line.function) != 0 ? 1 : 0;
      } else {
        state.Switches ^= line.function;
        driver.Write(DRIVER_SECTION, {{"Switches", std::to_string(state.Switches)}});
        answer = (state.Switches & line.function) != 0 ? 1 : 0;
      }
      PutWord(out, 0, answer);
      PutWord(out, 1, 0);
      line.answered = true;
      line.answer = static_cast<std::int32_t>(answer);
      break;
    }
    case ESC_TV_SETTINGS: {
      if (in == nullptr || inSize != TV_SETTINGS_SIZE) {
        line.refused = "a record of " + std::to_string(inSize) + " bytes (16)";
      } else if (out != nullptr || outSize != 0) {
        line.refused = "an output buffer of " + std::to_string(outSize) + " bytes; the escape answers none";
      }
      if (!line.refused.empty()) {
        line.result = -1;
        break;
      }
      std::memcpy(state.TvSettings.data(), in, TV_SETTINGS_SIZE);
      state.TvSettingsReceived = true;
      std::uint32_t bytes[TV_SETTINGS_SIZE];
      for (int i = 0; i < TV_SETTINGS_SIZE; ++i) bytes[i] = state.TvSettings[static_cast<std::size_t>(i)];
      driver.Write(DRIVER_SECTION, {{"TvSettings", Hex(bytes, TV_SETTINGS_SIZE, 2)}});
      line.result = 1;
      break;
    }
    case ESC_TV_ENCODER:
      if (in != nullptr || inSize != 0) {
        line.refused = "an input of " + std::to_string(inSize) + " bytes; the escape takes none";
      } else if (out == nullptr || outSize != 1) {
        line.refused = "an output buffer of " + std::to_string(outSize) + " bytes (1)";
      }
      if (!line.refused.empty()) {
        line.result = -1;
        break;
      }
      *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(settings.TvEncoder);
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
