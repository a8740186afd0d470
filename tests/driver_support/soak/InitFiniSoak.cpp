// init-fini-soak: an outside driver that loads libZolVrtHW.so and runs Init,
// a short stream and Fini over and over, printing the process's resident
// memory, open descriptors and threads before the first cycle and after the
// last (and every --every cycles). Run by scripts/soak-init-fini.sh.
//
// Exit status: 0 when every call answered as it must, 1 when one did not
// (the cycle and the call are printed), 2 for a bad command line.

#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "driver_support/include/ZolVrtHWLoader.hpp"

namespace {

constexpr std::uint32_t WIDTH = 160;
constexpr std::uint32_t HEIGHT = 120;
// 160 x 120 pixels at 2 bytes each in UYVY: 38400 bytes per frame buffer.
constexpr std::uint32_t FRAME_BYTES = WIDTH * HEIGHT * 2;
// StreamInit is given two of these, 2 x 16683 = 33366 microseconds.
constexpr std::uint32_t NTSC_FIELD_US = 16683;
// The number of notifications a cycle waits for before it stops the stream.
constexpr int FRAMES = 3;

// Set only by the signal handler. The loop checks it before each cycle, so SIGINT or SIGTERM ends
// the run after the current cycle, and the end figures are still printed.
std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested = true; }

// Skips every name that starts with '.', which includes "." and "..". Answers 0 when the directory
// cannot be opened.
std::size_t Entries(const char* directory) {
  std::size_t count = 0;
  if (DIR* dir = opendir(directory)) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

std::size_t ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoul(line.c_str() + 6, nullptr, 10);
  return 0;
}

void PrintFigures(const char* when, int cycle) {
  // The listing of /proc/self/fd holds one descriptor of its own.
  std::printf("%-6s cycle %5d  resident %7zu kB  descriptors %3zu  threads %3zu\n", when, cycle,
              ResidentKb(), Entries("/proc/self/fd") - 1, Entries("/proc/self/task"));
  // Flushed at once, so each line reaches the script while the run is still going.
  std::fflush(stdout);
}

// Counts notify callbacks so that Cycle's thread can wait for deliveries that arrive on the
// library's thread. Cycle clears the callback before this object goes out of scope.
struct Notifications {
  std::mutex Mutex;
  std::condition_variable Arrived;
  int Count = 0;
  static void OnNotify(std::uint32_t, std::uint32_t, void* context) {
    // context is the Notifications given to SetNotifyCallback; the target and the value are
    // ignored.
    auto* self = static_cast<Notifications*>(context);
    std::lock_guard lock(self->Mutex);
    ++self->Count;
    self->Arrived.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock lock(Mutex);
    // True once count is reached; false if it is not reached within 5 seconds.
    return Arrived.wait_for(lock, std::chrono::seconds(5), [&] { return Count >= count; });
  }
};

// One cycle; the name of the call that answered wrongly, or null.
const char* Cycle(const zolvrthw::Library& lib, zolvrthw::FlatBlock (&headers)[2],
                  zolvrthw::FlatBlock (&frames)[2]) {
  // Until the callback is set, a wrong answer returns at once.
  if (lib.Init(0) != ZOLVRTHW_INIT_READY) return "Init";
  if (lib.SetVideoStandard(1) != 1) return "SetVideoStandard";
  if (lib.SetInputFormat(WIDTH, HEIGHT, ZOLVRTHW_FORMAT_UYVY) != 0) return "SetInputFormat";
  Notifications notifications;
  // The callback is set before StreamInit, so every delivery of the stream is counted.
  lib.SetNotifyCallback(&Notifications::OnNotify, &notifications);
  const auto request = [&lib](std::uint32_t code, std::uint32_t argument = 0) {
    return lib.StreamCaptureRequest(code, argument);
  };
  // From here a failure is only recorded, so the callback is still cleared and Fini still runs.
  const char* failed = nullptr;
  if (request(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, 1) != 0) failed = "StreamSetNotifyTarget";
  else if (request(ZOLVRTHW_STREAM_INIT, 2 * NTSC_FIELD_US) != 0) failed = "StreamInit";
  // Both headers and frames are reused every cycle. Each header is zeroed, given user word k + 1
  // (1, then 2) and pointed at its frame's address below 4 GiB.
  for (int k = 0; k < 2 && failed == nullptr; ++k) {
    headers[k].Fill(0);
    headers[k].SetWord(ZOLVRTHW_HEADER_USER, std::uint32_t(k + 1));
    headers[k].SetWord(ZOLVRTHW_HEADER_DATA, frames[k].Address());
    if (request(ZOLVRTHW_STREAM_ADD_BUFFER, headers[k].Address()) != 0) failed = "StreamAddBuffer";
  }
  if (failed == nullptr && request(ZOLVRTHW_STREAM_START) != 0) failed = "StreamStart";
  // Fewer than FRAMES notifications within 5 s is reported as "a delivery".
  if (failed == nullptr && !notifications.WaitFor(FRAMES)) failed = "a delivery";
  if (failed == nullptr && request(ZOLVRTHW_STREAM_STOP) != 0) failed = "StreamStop";
  if (failed == nullptr && request(ZOLVRTHW_STREAM_RESET) != 0) failed = "StreamReset";
  if (failed == nullptr && request(ZOLVRTHW_STREAM_FINI) != 0) failed = "StreamFini";
  // Cleared before Fini and before the local notifications is destroyed on return.
  lib.SetNotifyCallback(nullptr, nullptr);
  // A wrong Fini is named only when nothing failed earlier, so the first failure is the one
  // reported.
  if (lib.Fini(0) != 1 && failed == nullptr) failed = "Fini";
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 1000;
  int every = 0;
  std::string library = ZOLVRTHW_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::printf(
          "usage: init-fini-soak [--cycles N] [--every N] [--library PATH]\n"
          "Loads libZolVrtHW.so as a capture driver does and runs N cycles (default 1000)\n"
          "of Init, a %d-frame stream into two buffers and Fini, printing resident\n"
          "memory, open descriptors and threads before the first cycle and after the\n"
          "last (and every N cycles with --every). The simulated board's settings come\n"
          "from the Windows directory ($ZOL_WINDIR). Exit 0: every call answered as it\n"
          "must; 1: one did not; 2: bad command line.\n",
          FRAMES);
      return 0;
    }
    // An option without a following value falls through to the unknown-argument error and exit 2.
    if ((arg == "--cycles" || arg == "--every" || arg == "--library") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--library") {
        library = value;
        continue;
      }
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      // Rejects an empty value, trailing characters (for "12x", end stops at 'x'), negatives and
      // anything above 10,000,000.
      if (end == value.c_str() || *end != '\0' || number < 0 || number > 10000000) {
        std::fprintf(stderr, "init-fini-soak: %s needs a whole number, not \"%s\"\n",
                     arg.c_str(), value.c_str());
        return 2;
      }
      (arg == "--cycles" ? cycles : every) = static_cast<int>(number);
      continue;
    }
    std::fprintf(stderr, "init-fini-soak: unknown argument \"%s\" (try --help)\n", arg.c_str());
    return 2;
  }
  // Lets an interrupted run finish its cycle and print its figures.
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  zolvrthw::Library lib;
  std::string error;
  if (!lib.Load(library, error)) {
    std::fprintf(stderr, "init-fini-soak: %s\n", error.c_str());
    return 1;
  }
  // The buffers are allocated once for the whole run, so the growth the figures show across cycles
  // is not this driver's allocations.
  zolvrthw::FlatBlock headers[2] = {zolvrthw::FlatBlock(ZOLVRTHW_HEADER_SIZE),
                                    zolvrthw::FlatBlock(ZOLVRTHW_HEADER_SIZE)};
  zolvrthw::FlatBlock frames[2] = {zolvrthw::FlatBlock(FRAME_BYTES), zolvrthw::FlatBlock(FRAME_BYTES)};
  for (int k = 0; k < 2; ++k) {
    // A null Data means no memory could be had below 4 GiB.
    if (headers[k].Data() == nullptr || frames[k].Data() == nullptr) {
      std::fprintf(stderr, "init-fini-soak: no memory below 4 GiB\n");
      return 1;
    }
  }
  // The first cycle loads what stays loaded for the process's life (the
  // board, the libraries the library loads); the figures start after it.
  if (const char* failed = Cycle(lib, headers, frames)) {
    std::fprintf(stderr, "init-fini-soak: cycle 0: %s answered wrongly\n", failed);
    return 1;
  }
  PrintFigures("start", 0);
  int cycle = 1;
  // Counting starts at 1 because cycle 0 was the warm-up. On leaving the loop, cycle is one past
  // the last completed cycle.
  for (; cycle <= cycles && !stopRequested; ++cycle) {
    if (const char* failed = Cycle(lib, headers, frames)) {
      std::fprintf(stderr, "init-fini-soak: cycle %d: %s answered wrongly\n", cycle, failed);
      return 1;
    }
    // The last cycle is skipped because "end" prints it: --cycles 10 --every 5 prints "after" 5
    // and "end" 10.
    if (every > 0 && cycle % every == 0 && cycle < cycles) PrintFigures("after", cycle);
  }
  // After a signal this is the last cycle that completed.
  PrintFigures("end", cycle - 1);
  return 0;
}
