// Fuzz target: the 20 exports of libZolVrtHW.so, called as a careless or
// hostile capture driver would call them. Each input is a short program of
// export calls with arguments drawn from the input (exports_seeds.py beside
// this file writes the kept seeds and documents the encoding):
//
//  - every address handed over lies in memory below 4 GiB that the harness
//    owns (destinations fenced by an inaccessible page right after the
//    frame, headers, frames and tables), or is 0, or ends past 4 GiB so the
//    library must refuse it. The harness never hands over memory it does not
//    own: an overrun of a fence is the library writing past a frame;
//  - the board's callbacks run a small script from the input on the thread
//    that delivers (stream requests, Fini), so the library is called back
//    from inside its own notifications;
//  - a few calls may run on a second thread against the calls that follow;
//  - the documented answers that cannot depend on timing are checked, and
//    each buffer header comes back at most once per time it was queued.
//
// Speed. The library is initialised once per process and put back into one
// known state after every input (the stream ended, a standard and format
// set, the settings restored), so an input needs no Init. The board's field
// clock does not run: the harness stops its engine thread and makes fields
// itself, only while a call waits for one (a waiting grab) or when the
// input asks for fields, paced by the field service's status call. The
// capture core's settle waits (500 ms after stopping acquisition, 50 ms when
// the picture output stops, 10 ms to freeze) wait for hardware that here
// makes no field unless asked, so the harness replaces the platform's Sleep
// with one that returns at once (ZOL_FUZZ_REAL_SLEEP=1 restores it, to
// replay an input at the real pace). A waiting grab that gets no frame gives
// up after 5 ms ([Driver] GrabTimeoutMs). The board itself is built without
// sanitizers and coverage (CMakeLists.txt beside this file).

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/RegisterFile.h"
#include "board/include/ZolKsCallbacks.h"
#include "driver_support/include/ZolVrtHW.h"
#include "driver_support/include/ZolVrtHWLoader.hpp"
#include "platform/base/Threads.h"

// The platform's Sleep, replaced for the whole process (the executable's
// definition comes first in the dynamic lookup; the link exports it).
namespace platform {
void Sleep(DWORD milliseconds) {
  static const bool real = [] {
    const char* value = std::getenv("ZOL_FUZZ_REAL_SLEEP");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  // Not even a yield: on a loaded machine a yield can give the processor
  // away for milliseconds, and nothing here needs the time.
  if (real && milliseconds != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
}  // namespace platform

namespace {

using zolvrthw::FlatBlock;

constexpr std::size_t MAX_OPS = 48;
constexpr int MAX_CALLBACK_ACTIONS = 16;
constexpr int MAX_CALLBACK_DEPTH = 2;
// Fields per input, all ways of making them together: a field (the board
// renders and scales a whole picture) costs more than most calls, and eight
// frames reach every state of a stream.
constexpr int MAX_FIELDS = 16;
constexpr int HEADERS = 8;
constexpr std::size_t HEADER_SLOT = 64;
// The largest picture the board captures (800 x 576) in the widest format
// (3 bytes a pixel): a buffer's frame is never smaller, so it holds every
// frame of a size the library should accept, whatever the order of calls.
constexpr std::size_t LARGEST_FRAME_BYTES = 800 * 576 * 3;
// A format whose frame is this big is far beyond any board; the library
// must refuse it.
constexpr std::uint64_t IMPOSSIBLE_FRAME_BYTES = 16u << 20;
constexpr std::size_t SPARE_BLOCKS = 4;
constexpr std::size_t TABLE_BYTES = 65536;  // the 16-bit table: 32768 words
constexpr std::size_t TABLE_SLACK = 256;
constexpr std::uint32_t NOTIFY_TARGET = 0x7A01;
// Small enough that the capture buffer comes from the allocator's cached
// classes rather than a fresh mapping every time.
constexpr std::uint32_t BASE_WIDTH = 160;
constexpr std::uint32_t BASE_HEIGHT = 120;
constexpr std::uint32_t BASE_FORMAT = ZOLVRTHW_FORMAT_UYVY;
constexpr int GRAB_TIMEOUT_MS = 5;
constexpr auto STATUS_WAIT = std::chrono::milliseconds(5);

[[noreturn]] void Fail(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("exports_fuzz: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
  std::fflush(stderr);
  __builtin_trap();
}

// ZOL_FUZZ_TRACE=1: every call with its time on standard error, to see
// where a slow input spends it.
bool Tracing() {
  static const bool tracing = [] {
    const char* value = std::getenv("ZOL_FUZZ_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return tracing;
}

class Traced {
 public:
  explicit Traced(const char* what, int kind = -1) : what_(what), kind_(kind) {}
  ~Traced() {
    if (!Tracing()) return;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    std::fprintf(stderr, "exports_fuzz: %s %d: %lld us (%lld us on this thread)\n", what_, kind_,
                 static_cast<long long>(us),
                 static_cast<long long>(ThreadMicroseconds() - cpuStart_));
  }

 private:
  static long long ThreadMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  }

  const char* what_;
  int kind_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  long long cpuStart_ = Tracing() ? ThreadMicroseconds() : 0;
};

// ZOL_FUZZ_AVOID: call patterns to leave out, comma-separated, so that a
// run can look past a fault that is known and being mended (never for the
// runs that count):
//   init-twice     Init while initialised
//   callback-stop  StreamStop, StreamReset, StreamFini or Fini from a callback
//   double-add     adding a header the library holds
//   parallel       calls on a second thread (they run in turn instead)
//   past-4g        addresses whose end passes 4 GiB (0 instead)
//   large-sizes    SetInputFormat and SetVideoInput beyond 800 x 576
//   stream-grab    waiting grabs once the input has initialised a stream
enum Avoided : unsigned {
  AvoidInitTwice = 1, AvoidCallbackStop = 2, AvoidDoubleAdd = 4, AvoidParallel = 8,
  AvoidPast4G = 16, AvoidLargeSizes = 32, AvoidStreamGrab = 64,
};

bool Avoid(Avoided pattern) {
  static const unsigned avoided = [] {
    const char* value = std::getenv("ZOL_FUZZ_AVOID");
    const std::string list = value != nullptr ? std::string(",") + value + "," : "";
    unsigned mask = 0;
    const std::pair<const char*, Avoided> NAMES[] = {
        {"init-twice", AvoidInitTwice},  {"callback-stop", AvoidCallbackStop},
        {"double-add", AvoidDoubleAdd},  {"parallel", AvoidParallel},
        {"past-4g", AvoidPast4G},        {"large-sizes", AvoidLargeSizes},
        {"stream-grab", AvoidStreamGrab}};
    for (const auto& [name, bit] : NAMES)
      if (list.find(std::string(",") + name + ",") != std::string::npos) mask |= bit;
    return mask;
  }();
  return (avoided & pattern) != 0;
}

// An address whose end passes 4 GiB, or 0 where those are left out.
std::uint32_t Past4G(std::uint32_t address) { return Avoid(AvoidPast4G) ? 0 : address; }

bool Large(std::uint32_t width, std::uint32_t height) {
  return Avoid(AvoidLargeSizes) && (width > 800 || height > 576);
}

std::size_t PageSize() {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t RoundUp(std::size_t bytes) {
  const std::size_t page = PageSize();
  return (bytes + page - 1) / page * page;
}

// Flat memory ending in an inaccessible page: Fence() is the first byte no
// one may touch. Kept for the life of the process where the library may
// hold its address.
class FencedBlock {
 public:
  FencedBlock() = default;
  explicit FencedBlock(std::size_t usable)
      : block_(RoundUp(std::max<std::size_t>(usable, 1)) + PageSize()) {
    if (block_.Data() == nullptr) Fail("no flat memory for %zu bytes", usable);
    if (::mprotect(Fence(), PageSize(), PROT_NONE) != 0) Fail("cannot fence flat memory");
  }
  std::uint8_t* Data() const { return block_.Data(); }
  std::uint8_t* Fence() const { return block_.Data() + block_.Size() - PageSize(); }
  std::size_t Usable() const { return block_.Size() - PageSize(); }

 private:
  FlatBlock block_;
};

std::uint32_t Flat(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

// The bytes a grab writes for a format (the library's rows have no padding).
std::uint64_t FrameBytes(std::uint32_t width, std::uint32_t height, std::uint32_t code) {
  const std::uint64_t w = width, h = height, pixels = w * h;
  switch (code) {
    case 0:
    case 3:
      return pixels;
    case 1:
    case 6:
    case 7:
    case 8:
      return 2 * pixels;
    case 2:
      return 3 * pixels;
    case 5:
      return pixels + pixels / 16 + (w / 4) * (h / 4);
    default:
      return 0;
  }
}

bool TooSmall(std::uint32_t width, std::uint32_t height) { return width < 4 || height < 2; }

// The input, read front to back; past its end every value is 0.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian, low byte first (the operands of | are not sequenced).
  std::uint16_t U16() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
  }

  // A size or count: mostly the values where limits lie, else any.
  std::uint32_t Size() {
    static constexpr std::uint32_t VALUES[] = {
        0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 31, 33, 64, 100, 160, 176, 239, 240, 241, 287, 288, 289,
        320, 352, 479, 480, 481, 575, 576, 577, 639, 640, 641, 720, 767, 768, 799, 800, 801, 1024,
        2048, 4096, 65535, 65536, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    const std::uint8_t choice = Byte();
    switch (choice >> 6) {
      case 2:
        return U16();
      case 3:
        return U32();
      default:
        return VALUES[choice % std::size(VALUES)];
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

enum Op : std::uint8_t {
  OpInit, OpFini, OpGetInputFormat, OpSetVideoInput, OpOverlayEnable, OpSetPanAndScroll,
  OpSetVideoAttribute, OpSetVideoSource, OpSetVideoPixelFormat, OpSetVideoStandard, OpSetColorKey,
  OpSetVerticalFilter, OpSetOverlayWindowHandle, OpSetInputFormat, OpSetTranslationTables,
  OpGrabFrame, OpStream, OpSetTVParam, OpGetTVParam, OpGetTVErrString,
  OpFields,     // make 1 to 8 fields now
  OpPump,       // make fields in the background while the next calls run
  OpParallel,   // run the next 1 to 3 calls on a second thread
  OpCallbacks,  // remove or set the board's two callbacks
  OpCount
};

// The opcode byte (mod 32). Init and Fini get one value each, away from 0
// and 0xFF (the commonest bytes): every input that runs them costs a new
// Init at its end (threads, surfaces, settings files read), which is worth
// exploring but not in every other input. The calls with the most paths get
// several.
Op OpOf(std::uint8_t byte) {
  static constexpr Op TABLE[32] = {
      OpGetInputFormat, OpSetVideoInput, OpOverlayEnable, OpSetPanAndScroll, OpSetVideoAttribute,
      OpSetVideoSource, OpSetVideoPixelFormat, OpSetVideoStandard, OpSetColorKey,
      OpSetVerticalFilter, OpSetOverlayWindowHandle, OpSetInputFormat, OpSetTranslationTables,
      OpGrabFrame, OpStream, OpSetTVParam, OpGetTVParam, OpGetTVErrString, OpFields, OpPump,
      OpParallel, OpInit, OpCallbacks, OpSetInputFormat, OpGrabFrame, OpGrabFrame, OpFini,
      OpStream, OpStream, OpStream, OpStream, OpFields};
  return TABLE[byte % 32];
}

// One call with its arguments, read whole before it runs (a call handed to
// the second thread takes its arguments with it).
struct Call {
  Op Kind = OpInit;
  std::array<std::uint32_t, 6> Args{};
};

Call ReadCall(Reader& in) {
  Call call;
  call.Kind = OpOf(in.Byte());
  auto& a = call.Args;
  switch (call.Kind) {
    case OpSetVideoInput:
      a = {in.Size(), in.Size(), in.U32(), in.U32(), in.U32(), in.U32()};
      break;
    case OpSetInputFormat:
      a[0] = in.Size();
      a[1] = in.Size();
      a[2] = in.Byte();
      if (a[2] >= 16) a[2] = in.U32();
      break;
    case OpSetPanAndScroll:
      for (int i = 0; i < 4; ++i)
        a[i] = static_cast<std::uint32_t>(static_cast<std::int16_t>(in.U16()));
      break;
    case OpSetVideoAttribute:
    case OpSetTVParam:
      a[0] = in.Byte();
      a[1] = (a[0] & 0x80) ? in.U32() : in.U16();
      a[0] &= 0x7F;
      break;
    case OpSetColorKey:
      a[0] = in.U32();
      break;
    case OpSetOverlayWindowHandle:
      a[0] = in.U16();
      break;
    case OpSetTranslationTables:
    case OpGrabFrame:
      a = {in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.U16(), 0};
      break;
    case OpStream:
      a[0] = in.Byte();
      a[1] = in.Byte();
      a[2] = in.Byte();
      a[3] = in.Size();
      a[4] = in.U32();
      break;
    case OpInit:
    case OpFini:
    case OpGetInputFormat:
    case OpGetTVErrString:
      break;
    default:
      a[0] = in.Byte();
      break;
  }
  return call;
}

// What the harness believes of the library: whether it is initialised, and
// the format whose frames a grab writes. Certain only while calls run one
// at a time; once two threads (or a callback's Fini) may have raced, the
// answers are not checked and destinations are sized for the largest frame
// seen.
enum class Readiness { Empty, Ready, Unknown };

// What an input changed, so that only that is put back after it.
enum Touched : unsigned {
  TouchedStandard = 1, TouchedFormat = 2, TouchedOverlay = 4, TouchedTables = 8,
  TouchedTv = 16, TouchedAttributes = 32, TouchedAll = 63,
};

struct Header {
  std::uint8_t* Address = nullptr;
  FencedBlock Frame;  // its frame memory, replaced only while Ours
  std::uint32_t User = 0;
  bool Ours = true;           // not handed to the library, or handed back
  std::uint32_t Adds = 0;     // accepted this input
  std::uint32_t Returns = 0;  // handed back this input (notified or taken)
};

class Harness {
 public:
  void Start();
  void RunInput(const std::uint8_t* data, std::size_t size);
  void Finish();

  // The board's callbacks.
  void Notified(std::uint32_t value);
  void CallbackAction();

 private:
  void Execute(const Call& call);
  void ExecuteStream(const Call& call);
  void Grab(const Call& call);
  void AddBuffer(std::uint8_t headerChoice, std::uint8_t dataChoice, std::uint8_t flags);
  std::uint64_t DestinationBytes();
  std::uint32_t Destination(std::uint8_t choice, FencedBlock& fenced);
  FencedBlock TakeBlock(std::size_t bytes);
  void GiveBack(FencedBlock block);
  std::uint32_t TableAddress(std::uint8_t choice, std::uint8_t offset);
  void NoteFormat(std::uint32_t width, std::uint32_t height, std::uint32_t code,
                  std::uint32_t answer);
  void NoteReturned(std::uint32_t user);
  bool Certain() const { return !concurrent_.load() && readiness_.load() != Readiness::Unknown; }
  bool KnownEmpty() const { return Certain() && readiness_.load() == Readiness::Empty; }
  void Expect(bool ok, const char* what, std::uint32_t answer);
  void Touch(unsigned what) {
    std::lock_guard lock(mutex_);
    touched_ |= what;
  }

  // Fields by hand.
  void RunFields(int count);
  void PumpMain();
  void StartPump(int fields);
  void StopPump();
  void InitLibrary();
  void StopEngine();

  // Back to the known state after an input.
  void Settle();
  void Restore();
  void Reinitialise();

  zolvrthw::Library lib_;
  std::filesystem::path directory_;

  FencedBlock headerBlock_;
  FencedBlock tables_;
  std::mutex blocksMutex_;
  std::vector<FencedBlock> spare_;  // grab destinations not in use

  std::mutex mutex_;  // guards headers_, the format and the flags below; never held across a call
  Header headers_[HEADERS];
  std::uint32_t generation_ = 0;
  std::uint64_t frameBytes_ = 0;  // of the format in force, when exact
  bool frameExact_ = true;
  std::uint64_t largestFrame_ = 0;  // of any format this input
  unsigned touched_ = TouchedAll;   // what Restore must put back

  std::atomic<Readiness> readiness_{Readiness::Empty};
  std::atomic<bool> concurrent_{false};
  std::atomic<bool> streamed_{false};  // a stream was initialised this input

  // The callback script of this input.
  std::array<std::array<std::uint8_t, 3>, MAX_CALLBACK_ACTIONS> script_{};
  std::atomic<int> scriptLength_{0};
  std::atomic<int> scriptNext_{0};
  std::atomic<bool> actionsOn_{false};

  // The field pump.
  std::mutex engineMutex_;  // one field at a time, and none while Init starts the engine
  std::thread pump_;
  std::mutex pumpMutex_;
  std::condition_variable pumpWake_;
  int pumpDemand_ = 0;  // >0: fields to make; -1: until told to stop
  bool pumpQuit_ = false;
  bool pumpIdle_ = true;
  std::condition_variable pumpIdleChanged_;
  std::atomic<int> fieldsLeft_{0};
};

Harness TheHarness;
thread_local int CallbackDepth = 0;

void OnNotify(std::uint32_t, std::uint32_t value, void*) {
  TheHarness.Notified(value);
  TheHarness.CallbackAction();
}

void OnSignal(std::uint32_t, void*) { TheHarness.CallbackAction(); }

void Harness::Start() {
  // A private Windows directory, on tmpfs where there is one: the library
  // writes "ruk.ini" at every Fini, and a write there is made durable.
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "zolfuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    Fail("cannot make a Windows directory in %s", base.c_str());
  directory_ = pattern;
  ::setenv("ZOL_WINDIR", directory_.c_str(), 1);
  std::ofstream(directory_ / "zolsim.ini") << "[Driver]\nGrabTimeoutMs=" << GRAB_TIMEOUT_MS << "\n";

  std::string error;
  const char* path = std::getenv("ZOL_FUZZ_LIBRARY");
  if (!lib_.Load(path != nullptr ? path : ZOLVRTHW_PATH, error)) Fail("%s", error.c_str());

  headerBlock_ = FencedBlock(HEADERS * HEADER_SLOT);
  tables_ = FencedBlock(TABLE_BYTES + TABLE_SLACK);
  for (std::size_t i = 0; i < tables_.Usable(); ++i)
    tables_.Data()[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  for (int i = 0; i < HEADERS; ++i) headers_[i].Address = headerBlock_.Data() + i * HEADER_SLOT;

  lib_.SetNotifyCallback(&OnNotify, nullptr);
  lib_.SetSignalCallback(&OnSignal, nullptr);
  pump_ = std::thread([this] { PumpMain(); });
  Reinitialise();
  Restore();
}

// At exit the library is finished as a driver would finish it, so its
// threads are gone before the process tears down the board under them. A
// Fini that does not return is a hang like any other (no input's timeout
// covers it here).
void Harness::Finish() {
  {
    std::lock_guard lock(pumpMutex_);
    pumpQuit_ = true;
  }
  pumpWake_.notify_all();
  if (pump_.joinable()) pump_.join();
  actionsOn_ = false;
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread finishing([&] {
    if (readiness_.load() != Readiness::Empty) {
      lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0);
      lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0);
      lib_.Fini(0);
    }
    std::lock_guard lock(doneMutex);
    done = true;
    doneChanged.notify_all();
  });
  {
    std::unique_lock lock(doneMutex);
    if (!doneChanged.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
      std::fputs("exports_fuzz: Fini at exit did not return within 30 s\n", stderr);
      std::_Exit(1);
    }
  }
  finishing.join();
  lib_.SetNotifyCallback(nullptr, nullptr);
  lib_.SetSignalCallback(nullptr, nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void Harness::StopEngine() {
  // Init opened the kernel device, which starts the board's field clock;
  // the harness makes the fields itself.
  board::Board::Instance().Engine().Stop();
}

void Harness::InitLibrary() {
  std::lock_guard engine(engineMutex_);
  const std::uint32_t answer = lib_.Init(0);
  StopEngine();
  const Readiness before = readiness_.load();
  if (concurrent_.load()) {
    // A Fini on the other thread may have come before or after this Init.
    readiness_ = Readiness::Unknown;
  } else if (answer == ZOLVRTHW_INIT_READY) {
    readiness_ = Readiness::Ready;
  } else if (before != Readiness::Empty) {
    readiness_ = Readiness::Unknown;  // refused because initialised, or worse
  }
  std::lock_guard lock(mutex_);
  touched_ = TouchedAll;
  frameExact_ = answer == ZOLVRTHW_INIT_READY && before == Readiness::Empty;
  if (frameExact_) frameBytes_ = 0;
}

void Harness::Reinitialise() {
  if (readiness_.load() != Readiness::Empty) {
    lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0);
    lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0);
    lib_.Fini(0);
  }
  readiness_ = Readiness::Empty;
  InitLibrary();
  if (readiness_.load() != Readiness::Ready) Fail("Init after Fini does not answer 0");
}

// The field service takes each field's status first; the next field waits
// for that, so none is lost while the harness makes them faster than real
// time. Without acquisition running nothing is signalled and nothing waits.
void Harness::RunFields(int count) {
  board::Board& board = board::Board::Instance();
  for (int i = 0; i < count && fieldsLeft_.fetch_sub(1) > 0; ++i) {
    std::lock_guard engine(engineMutex_);
    const std::uint64_t queries = board.Engine().StatusQueries();
    const bool signalled = board.Engine().HasFieldEvent() &&
                           (board.Registers().Read32(board::REG_FIELD_STATUS) &
                            (board::STATUS_ENABLE_PARITY0 | board::STATUS_ENABLE_PARITY1)) != 0;
    {
      const Traced field("field", signalled);
      board.Engine().RunField();
    }
    if (!signalled) continue;
    const Traced status("status", 0);
    const auto until = std::chrono::steady_clock::now() + STATUS_WAIT;
    while (board.Engine().StatusQueries() == queries && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }
}

void Harness::PumpMain() {
  std::unique_lock lock(pumpMutex_);
  for (;;) {
    pumpIdle_ = true;
    pumpIdleChanged_.notify_all();
    pumpWake_.wait(lock, [this] { return pumpQuit_ || pumpDemand_ != 0; });
    if (pumpQuit_) return;
    pumpIdle_ = false;
    while (pumpDemand_ != 0 && !pumpQuit_ && fieldsLeft_.load() > 0) {
      if (pumpDemand_ > 0) --pumpDemand_;
      lock.unlock();
      RunFields(1);
      lock.lock();
    }
    pumpDemand_ = 0;
  }
}

void Harness::StartPump(int fields) {
  {
    std::lock_guard lock(pumpMutex_);
    pumpDemand_ = fields;
  }
  pumpWake_.notify_all();
}

void Harness::StopPump() {
  std::unique_lock lock(pumpMutex_);
  pumpDemand_ = 0;
  pumpIdleChanged_.wait(lock, [this] { return pumpIdle_; });
}

void Harness::Expect(bool ok, const char* what, std::uint32_t answer) {
  if (!ok) Fail("%s answered %u (0x%08X)", what, answer, answer);
}

void Harness::NoteFormat(std::uint32_t width, std::uint32_t height, std::uint32_t code,
                         std::uint32_t answer) {
  if (TooSmall(width, height)) return;  // changes nothing, whatever it answers
  const std::uint64_t bytes = code == ZOLVRTHW_FORMAT_REFUSED ? 0 : FrameBytes(width, height, code);
  std::lock_guard lock(mutex_);
  largestFrame_ = std::max(largestFrame_, bytes);
  if (answer == ZOLVRTHW_FORMAT_DONE && !concurrent_.load()) {
    if (bytes > IMPOSSIBLE_FRAME_BYTES)
      Fail("SetInputFormat(%u, %u, %u) accepted a frame of %llu bytes, beyond any board", width,
           height, code, static_cast<unsigned long long>(bytes));
    frameBytes_ = bytes;
    frameExact_ = true;
  } else {
    // Refused, or refused after the change took effect, or raced: either
    // format may be in force.
    frameBytes_ = std::max(frameBytes_, bytes);
    frameExact_ = false;
  }
}

// The bytes a grab may write: the frame of the format in force, or where
// that is not certain, the largest frame seen. While calls run on two
// threads, a format the other thread sets can take effect between sizing
// the destination and the grab, before the harness has noted it.
std::uint64_t Harness::DestinationBytes() {
  std::lock_guard lock(mutex_);
  if (frameExact_ && !concurrent_.load()) return frameBytes_;
  return std::max<std::uint64_t>({frameBytes_, largestFrame_, LARGEST_FRAME_BYTES});
}

// Where a grab goes: address 0, a place whose end passes 4 GiB (the library
// must refuse both), or memory for exactly the frame, 0 to 3 bytes off
// alignment, its end at a fence, so a single byte too many is caught.
std::uint32_t Harness::Destination(std::uint8_t choice, FencedBlock& fenced) {
  switch (choice & 3) {
    case 0:
      return 0;
    case 1:
      return Past4G(0xFFFFFFF9u + (choice >> 2) % 7);
    default: {
      const std::uint64_t bytes = DestinationBytes();
      if (bytes > IMPOSSIBLE_FRAME_BYTES) return 0;
      const std::size_t misalign = (choice >> 2) % 4;
      fenced = TakeBlock(static_cast<std::size_t>(bytes) + misalign);
      return Flat(fenced.Fence() - bytes - misalign);
    }
  }
}

// Destinations are placed against the fence, so any block at least as big
// serves; a few are kept for the next grabs (a new mapping costs a page
// fault per page on its first frame).
FencedBlock Harness::TakeBlock(std::size_t bytes) {
  {
    std::lock_guard lock(blocksMutex_);
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it)
      if (it->Usable() >= bytes && (best == spare_.end() || it->Usable() < best->Usable()))
        best = it;
    if (best != spare_.end()) {
      FencedBlock block = std::move(*best);
      spare_.erase(best);
      return block;
    }
  }
  return FencedBlock(bytes);
}

void Harness::GiveBack(FencedBlock block) {
  if (block.Data() == nullptr) return;
  std::lock_guard lock(blocksMutex_);
  spare_.push_back(std::move(block));
  if (spare_.size() > SPARE_BLOCKS) spare_.erase(spare_.begin());
}

std::uint32_t Harness::TableAddress(std::uint8_t choice, std::uint8_t offset) {
  switch (choice & 3) {
    case 0:
      return 0;
    case 1:
      return Past4G(0xFFFFFF01u + offset);  // even a 256-entry table would end past 4 GiB
    default:
      return Flat(tables_.Data() + offset);
  }
}

void Harness::Grab(const Call& call) {
  static constexpr std::uint32_t WAITS[] = {0, 1, 0x80000000u, 0};
  std::uint32_t wait = WAITS[call.Args[1] & 3];
  if (streamed_.load() && Avoid(AvoidStreamGrab)) wait = 0;
  FencedBlock fenced;
  const std::uint32_t destination = Destination(static_cast<std::uint8_t>(call.Args[0]), fenced);
  if (wait != 0) StartPump(-1);
  const std::uint32_t answer = lib_.GrabFrame(destination, wait);
  if (wait != 0) StopPump();
  GiveBack(std::move(fenced));
  if (KnownEmpty()) Expect(answer == ZOLVRTHW_GRAB_NO_FORMAT, "GrabFrame before Init", answer);
  if (destination == 0 || destination >= 0xFFFFFFF9u)
    Expect(answer != ZOLVRTHW_GRAB_DONE, "GrabFrame into no memory", answer);
}

void Harness::NoteReturned(std::uint32_t user) {
  if (user == 0) return;  // a frame that found no buffer
  std::lock_guard lock(mutex_);
  for (Header& header : headers_) {
    if (header.User != user) continue;
    ++header.Returns;
    header.Ours = true;
    if (header.Returns > header.Adds)
      Fail("buffer header %u came back %u times after %u accepted adds", user, header.Returns,
           header.Adds);
    return;
  }
}

void Harness::Notified(std::uint32_t value) { NoteReturned(value); }

// A header of the harness, filled in while it is the harness's; one the
// library holds is handed over again as it is (the library must refuse
// it). Or address 0, or one whose 40 bytes end past 4 GiB.
void Harness::AddBuffer(std::uint8_t headerChoice, std::uint8_t dataChoice, std::uint8_t flags) {
  std::uint32_t address = 0;
  Header* header = nullptr;
  switch (headerChoice >> 5) {
    case 6:
      address = Past4G(0xFFFFFFD9u + (headerChoice & 0x1F));
      break;
    case 7:
      address = 0;
      break;
    default: {
      std::lock_guard lock(mutex_);
      header = &headers_[headerChoice % HEADERS];
      if (!header->Ours && Avoid(AvoidDoubleAdd)) return;
      if (header->Ours) {
        const std::size_t slot = static_cast<std::size_t>(header - headers_);
        header->Address = headerBlock_.Data() + slot * HEADER_SLOT + (headerChoice >> 3) % 4;
        header->User = (generation_ << 8) | static_cast<std::uint32_t>(slot + 1);
        std::memset(header->Address, 0, ZOLVRTHW_HEADER_SIZE);
        auto put = [&](std::uint32_t offset, std::uint32_t value) {
          std::memcpy(header->Address + offset, &value, sizeof value);
        };
        put(ZOLVRTHW_HEADER_USER, header->User);
        // Its frame: none, one ending past 4 GiB, or its own memory for the
        // largest frame (or the format's, if larger), 0 to 3 bytes off.
        std::uint32_t data = 0;
        if ((dataChoice & 3) == 1) {
          data = Past4G(0xFFFFFFF9u + (dataChoice >> 2) % 7);
        } else if ((dataChoice & 3) != 0) {
          const std::uint64_t bytes = std::max<std::uint64_t>(
              frameExact_ ? frameBytes_ : std::max(frameBytes_, largestFrame_),
              LARGEST_FRAME_BYTES);
          if (bytes <= IMPOSSIBLE_FRAME_BYTES) {
            if (header->Frame.Data() == nullptr || header->Frame.Usable() < bytes + 3)
              header->Frame = FencedBlock(static_cast<std::size_t>(bytes) + 3);
            data = Flat(header->Frame.Data() + (dataChoice >> 2) % 4);
          }
        }
        put(ZOLVRTHW_HEADER_DATA, data);
        // Bits the library owns (done, queued) set by a careless driver too.
        put(ZOLVRTHW_HEADER_FLAGS, flags & 0x0F);
      }
      address = Flat(header->Address);
      break;
    }
  }
  const std::uint32_t answer = lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_ADD_BUFFER, address);
  if (address == 0 || address >= 0xFFFFFFD9u)
    Expect(answer != 0, "StreamAddBuffer of a header outside flat memory", answer);
  if (header != nullptr && answer == 0) {
    std::lock_guard lock(mutex_);
    ++header->Adds;
    header->Ours = false;
  }
}

void Harness::ExecuteStream(const Call& call) {
  const std::uint32_t code = call.Args[0] % 12;
  switch (code) {
    case ZOLVRTHW_STREAM_ADD_BUFFER:
      AddBuffer(static_cast<std::uint8_t>(call.Args[1]), static_cast<std::uint8_t>(call.Args[2]),
                static_cast<std::uint8_t>(call.Args[4]));
      return;
    case 11: {
      const std::uint32_t unknown = std::max<std::uint32_t>(11, call.Args[3]);
      const std::uint32_t answer = lib_.StreamCaptureRequest(unknown, call.Args[4]);
      Expect(answer == ZOLVRTHW_STREAM_REFUSED, "an unknown stream request", answer);
      return;
    }
    default:
      break;
  }
  const bool empty = KnownEmpty();
  std::uint32_t argument = call.Args[4];
  if (code == ZOLVRTHW_STREAM_INIT) {
    static constexpr std::uint32_t INTERVALS[] = {0, 1, 16683, 33367, 40000, 1000000, 0xFFFFFFFF};
    if (call.Args[1] < 7 * 32) argument = INTERVALS[call.Args[1] % 7];
  } else if (code == ZOLVRTHW_STREAM_SET_NOTIFY_TARGET && (call.Args[1] & 1)) {
    argument = NOTIFY_TARGET;
  }
  if (code == ZOLVRTHW_STREAM_INIT) streamed_ = true;
  const std::uint32_t answer = lib_.StreamCaptureRequest(code, argument);
  if (code == ZOLVRTHW_STREAM_TAKE_BUFFER && !empty) NoteReturned(answer);
  if (empty) Expect(answer == ZOLVRTHW_STREAM_REFUSED, "a stream request before Init", answer);
}

void Harness::Execute(const Call& call) {
  const Traced traced("call", call.Kind);
  const auto& a = call.Args;
  const bool empty = KnownEmpty();
  switch (call.Kind) {
    case OpInit:
      if (Avoid(AvoidInitTwice) && readiness_.load() != Readiness::Empty) return;
      InitLibrary();
      return;
    case OpFini: {
      const std::uint32_t answer = lib_.Fini(0);
      if (answer == 1 && CallbackDepth == 0 && !concurrent_.load()) {
        readiness_ = Readiness::Empty;
      } else {
        readiness_ = Readiness::Unknown;
      }
      std::lock_guard lock(mutex_);
      touched_ = TouchedAll;
      frameExact_ = false;
      return;
    }
    case OpGetInputFormat:
      Expect(lib_.GetInputFormat() == ZOLVRTHW_FOURCC_UYVY, "GetInputFormat",
             lib_.GetInputFormat());
      return;
    case OpSetVideoInput: {
      Touch(TouchedFormat);
      if (Large(a[0], a[1])) return;
      const std::uint32_t answer = lib_.SetVideoInput(a[0], a[1], a[2], a[3], a[4], a[5]);
      if (empty) Expect(answer == 0, "SetVideoInput before Init", answer);
      return;
    }
    case OpOverlayEnable: {
      static constexpr std::uint32_t VALUES[] = {0, 1, 5, 0xFFFFFFFF};
      Touch(TouchedOverlay);
      const std::uint32_t answer = lib_.OverlayEnable(VALUES[a[0] % 4]);
      if (empty) Expect(answer == 0, "OverlayEnable before Init", answer);
      return;
    }
    case OpSetPanAndScroll: {
      Touch(TouchedOverlay);
      const std::uint32_t answer = lib_.SetPanAndScroll(a[0], a[1], a[2], a[3]);
      if (empty) Expect(answer == 0, "SetPanAndScroll before Init", answer);
      return;
    }
    case OpSetVideoAttribute:
      Touch(TouchedAttributes);
      lib_.SetVideoAttribute(a[0] < 8 ? a[0] : a[0] * 0x01010101u, a[1]);
      return;
    case OpSetVideoSource: {
      Touch(TouchedTv);
      const std::uint32_t answer = lib_.SetVideoSource(a[0] < 128 ? a[0] % 6 : a[0] * 0x01000001u);
      if (empty) Expect(answer == 0, "SetVideoSource before Init", answer);
      return;
    }
    case OpSetVideoPixelFormat: {
      const std::uint32_t code = a[0] < 128 ? a[0] % 3 : a[0] << 24;
      const std::uint32_t answer = lib_.SetVideoPixelFormat(code);
      Expect(answer == (code == 0 ? 0u : 4u), "SetVideoPixelFormat", answer);
      return;
    }
    case OpSetVideoStandard: {
      Touch(TouchedStandard | TouchedFormat);
      const std::uint32_t answer = lib_.SetVideoStandard(a[0] < 128 ? a[0] % 12 : a[0] << 24);
      if (empty) Expect(answer == 0, "SetVideoStandard before Init", answer);
      return;
    }
    case OpSetColorKey: {
      Touch(TouchedOverlay);
      const std::uint32_t answer = lib_.SetColorKey(a[0]);
      if (empty) Expect(answer == 0, "SetColorKey before Init", answer);
      return;
    }
    case OpSetVerticalFilter: {
      const std::uint32_t on = a[0] < 128 ? a[0] % 3 : a[0] << 24;
      Touch(TouchedOverlay);
      const std::uint32_t answer = lib_.SetVerticalFilter(on, a[0]);
      if (empty || on > 1) Expect(answer == 0, "SetVerticalFilter", answer);
      return;
    }
    case OpSetOverlayWindowHandle:
      Touch(TouchedOverlay);
      Expect(lib_.SetOverlayWindowHandle(a[0]) == 1, "SetOverlayWindowHandle", 0);
      return;
    case OpSetInputFormat: {
      Touch(TouchedFormat);
      if (Large(a[0], a[1])) return;
      const std::uint32_t answer = lib_.SetInputFormat(a[0], a[1], a[2]);
      if (empty) Expect(answer == ZOLVRTHW_NOT_INITIALISED, "SetInputFormat before Init", answer);
      NoteFormat(a[0], a[1], a[2], answer);
      return;
    }
    case OpSetTranslationTables: {
      Touch(TouchedTables);
      const std::uint32_t mode = a[2] < 192 ? a[2] % 3 : a[4];
      const std::uint32_t answer = lib_.SetTranslationTables(
          TableAddress(static_cast<std::uint8_t>(a[0]), static_cast<std::uint8_t>(a[3])),
          TableAddress(static_cast<std::uint8_t>(a[1]), static_cast<std::uint8_t>(a[3] ^ a[4])),
          mode);
      if (empty)
        Expect(answer == ZOLVRTHW_NOT_INITIALISED, "SetTranslationTables before Init", answer);
      return;
    }
    case OpGrabFrame:
      Grab(call);
      return;
    case OpStream:
      ExecuteStream(call);
      return;
    case OpSetTVParam: {
      const std::uint32_t type = a[0] < 16 ? a[0] % 8 : a[0] << 25;
      Touch(type <= 2 ? TouchedTv : TouchedAttributes);
      const std::int32_t answer = lib_.SetTVParam(type, a[1]);
      if (type < 1 || type > 6)
        Expect(answer == ZOLVRTHW_TV_UNKNOWN_TYPE, "SetTVParam",
               static_cast<std::uint32_t>(answer));
      return;
    }
    case OpGetTVParam: {
      const std::uint32_t type = a[0] < 128 ? a[0] % 8 : a[0] << 24;
      const std::int32_t answer = lib_.GetTVParam(type);
      if (type < 1 || type > 6)
        Expect(answer == ZOLVRTHW_TV_UNKNOWN_TYPE, "GetTVParam",
               static_cast<std::uint32_t>(answer));
      return;
    }
    case OpGetTVErrString: {
      const std::uint32_t address = lib_.GetTVErrString();
      if (address == 0) return;  // no flat memory for the text
      const char* text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address));
      if (::strnlen(text, 256) == 256) Fail("GetTVErrString's text has no end");
      return;
    }
    case OpFields:
      RunFields(1 + static_cast<int>(a[0] % 8));
      return;
    case OpPump:
      if (a[0] % 4 == 0) {
        StopPump();
      } else {
        StartPump(4 + static_cast<int>(a[0] % 29));
      }
      return;
    case OpCallbacks:
      lib_.SetNotifyCallback((a[0] & 1) ? &OnNotify : nullptr, nullptr);
      lib_.SetSignalCallback((a[0] & 2) ? &OnSignal : nullptr, nullptr);
      return;
    case OpParallel:
    case OpCount:
      return;
  }
}

// A script step on the thread that delivers: stream requests (one header
// handed back again among them), a grab, or Fini. At most two deep, so a
// reset from inside a reset's notification is tried but not forever.
void Harness::CallbackAction() {
  if (!actionsOn_.load() || CallbackDepth >= MAX_CALLBACK_DEPTH) return;
  const int step = scriptNext_.fetch_add(1);
  if (step >= scriptLength_.load()) return;
  const auto& action = script_[static_cast<std::size_t>(step)];
  ++CallbackDepth;
  switch (action[0] % 12) {
    case 0:
      break;
    case 1:
      AddBuffer(action[1], action[2], 0);
      break;
    case 2:
      NoteReturned(lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_TAKE_BUFFER, 0));
      break;
    case 3:
      lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_GET_POSITION, 0);
      break;
    case 4:
      if (!Avoid(AvoidCallbackStop)) lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_STOP, 0);
      break;
    case 5:
      if (!Avoid(AvoidCallbackStop)) lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0);
      break;
    case 6:
      if (!Avoid(AvoidCallbackStop)) lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0);
      break;
    case 7:
      lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_START, 0);
      break;
    case 8:
      lib_.StreamCaptureRequest(
          (action[1] & 1) ? ZOLVRTHW_STREAM_SET_SIGNAL : ZOLVRTHW_STREAM_SET_NOTIFY_TARGET,
          (action[1] & 2) ? NOTIFY_TARGET : action[2]);
      break;
    case 9:
      streamed_ = true;
      lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_INIT, action[1] * 1000u);
      break;
    case 10: {
      FencedBlock fenced;
      lib_.GrabFrame(Destination(action[1], fenced), 0);
      GiveBack(std::move(fenced));
      break;
    }
    case 11: {
      if (Avoid(AvoidCallbackStop)) break;
      Call fini;
      fini.Kind = OpFini;
      Execute(fini);
      break;
    }
  }
  --CallbackDepth;
}

// The stream ended and every header handed back, whatever the input did.
void Harness::Settle() {
  const Traced traced("settle");
  StopPump();
  actionsOn_ = false;
  lib_.SetNotifyCallback(&OnNotify, nullptr);
  lib_.SetSignalCallback(&OnSignal, nullptr);
  if (readiness_.load() == Readiness::Unknown) Reinitialise();
  if (readiness_.load() == Readiness::Empty) return;
  lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, NOTIFY_TARGET);
  lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_RESET, 0);
  const std::uint32_t left = lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_TAKE_BUFFER, 0);
  if (left != 0) Fail("StreamReset left header %u queued", left);
  lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_FINI, 0);
}

// The known state every input starts from: initialised, NTSC, 160 x 120
// UYVY, acquisition running, overlay off, default settings, notifications
// to the harness's target.
void Harness::Restore() {
  const Traced traced("restore");
  if (readiness_.load() != Readiness::Ready) Reinitialise();
  unsigned touched;
  {
    std::lock_guard lock(mutex_);
    touched = touched_;
  }
  if (touched & TouchedStandard) lib_.SetVideoStandard(1);
  if (touched & TouchedFormat) {
    if (lib_.SetInputFormat(BASE_WIDTH, BASE_HEIGHT, BASE_FORMAT) != ZOLVRTHW_FORMAT_DONE) {
      Reinitialise();
      lib_.SetVideoStandard(1);
      const std::uint32_t answer = lib_.SetInputFormat(BASE_WIDTH, BASE_HEIGHT, BASE_FORMAT);
      Expect(answer == ZOLVRTHW_FORMAT_DONE, "SetInputFormat(160, 120, UYVY) after Fini and Init",
             answer);
      touched = TouchedAll;
    }
  }
  if (touched & TouchedOverlay) {
    lib_.OverlayEnable(0);
    lib_.SetPanAndScroll(0, 0, 0, 0);
    lib_.SetColorKey(0);
    lib_.SetVerticalFilter(0, 0);
    lib_.SetOverlayWindowHandle(0);
  }
  if (touched & TouchedTables) lib_.SetTranslationTables(0, 0, ZOLVRTHW_LUMA_ONLY);
  if (touched & TouchedTv) {
    lib_.SetTVParam(ZOLVRTHW_TV_SOURCE, ZOLVRTHW_TV_SOURCE_COMPOSITE);
    lib_.SetTVParam(ZOLVRTHW_TV_CHANNEL, 0);
  }
  if (touched & TouchedAttributes) {
    for (std::uint32_t type = 3; type <= 6; ++type) lib_.SetTVParam(type, 128);
    for (std::uint32_t attribute = 1; attribute <= 4; ++attribute)
      lib_.SetVideoAttribute(attribute, 128);
  }
  lib_.StreamCaptureRequest(ZOLVRTHW_STREAM_SET_NOTIFY_TARGET, NOTIFY_TARGET);
  std::lock_guard lock(mutex_);
  touched_ = 0;
  frameBytes_ = largestFrame_ = FrameBytes(BASE_WIDTH, BASE_HEIGHT, BASE_FORMAT);
  frameExact_ = true;
  ++generation_;
  // The board keeps what it was told for tests to look at; a fuzzing run
  // would only pile it up.
  board::Board::Instance().GetDecoder().ClearCalls();
  board::Board::Instance().Device().ClearRecordedCalls();
  board::Board::Instance().Reinsertion().Clear();
  for (Header& header : headers_) {
    header.User = header.Adds = header.Returns = 0;
    header.Ours = true;
  }
}

void Harness::RunInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const int actions = in.Byte() % (MAX_CALLBACK_ACTIONS + 1);
  for (int i = 0; i < actions; ++i)
    script_[static_cast<std::size_t>(i)] = {in.Byte(), in.Byte(), in.Byte()};
  scriptLength_ = actions;
  scriptNext_ = 0;
  fieldsLeft_ = MAX_FIELDS;
  concurrent_ = false;
  streamed_ = false;
  actionsOn_ = true;

  std::thread second;
  for (std::size_t done = 0; done < MAX_OPS && !in.Empty(); ++done) {
    const Call call = ReadCall(in);
    if (call.Kind != OpParallel || Avoid(AvoidParallel)) {
      Execute(call);
      continue;
    }
    if (second.joinable()) second.join();
    std::vector<Call> calls;
    for (std::uint32_t i = 0; i <= call.Args[0] % 3 && !in.Empty(); ++i) {
      calls.push_back(ReadCall(in));
      if (calls.back().Kind == OpParallel) calls.pop_back();
    }
    concurrent_ = true;
    second = std::thread([this, calls] {
      for (const Call& queued : calls) Execute(queued);
    });
  }
  if (second.joinable()) second.join();
  concurrent_ = false;
  Settle();
  Restore();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHarness.Start();
  std::atexit([] { TheHarness.Finish(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TheHarness.RunInput(data, size);
  return 0;
}
