/*
 * Test support for using the library exactly as an outside driver does. The library is loaded once
 * per process and shared by every test. FlatBlock and Buffer hold memory below 4 GiB and fail the
 * test when there is none, and a Buffer pairs a header with its frame. Deliveries records what the
 * notify and signal callbacks hand back. OutsideDriverTest ties these together: SetUp takes the
 * shared library and writes the settings into a fresh Windows directory before a test calls Init,
 * and TearDown calls Fini whatever the test did.
 */
#include "tests/driver_support/support/OutsideDriver.h"

#include <chrono>
#include <fstream>

namespace outside {

const Library* LoadedLibrary() {
  static const Library* library = [] () -> const Library* {
    // Static, so the pointer handed out stays valid for the life of the process.
    static Library loaded;
    std::string error;
    if (loaded.Load(ZOLVRTHW_PATH, error)) return &loaded;
    ADD_FAILURE() << error;
    return nullptr;
  }();
  if (library == nullptr) ADD_FAILURE() << "libZolVrtHW.so could not be used";
  return library;
}

FlatBlock::FlatBlock(std::size_t bytes) : zolvrthw::FlatBlock(bytes) {
  if (Data() == nullptr) ADD_FAILURE() << "no memory below 4 GiB for " << bytes << " bytes";
}

// Header is declared before Frame and is built first, so both blocks exist before the user word
// and the frame's flat address are written into the header.
Buffer::Buffer(std::uint32_t user, std::size_t frameBytes) : Frame(frameBytes) {
  SetWord(ZOLVRTHW_HEADER_USER, user);
  SetWord(ZOLVRTHW_HEADER_DATA, Frame.Address());
}

std::uint32_t Buffer::Word(std::uint32_t offset) const { return Header.Word(offset); }

void Buffer::SetWord(std::uint32_t offset, std::uint32_t value) { Header.SetWord(offset, value); }

Deliveries::Deliveries(const Library& library) : library_(library) {
  // This object is the context of both callbacks, and the destructor clears them, so the library
  // is not left calling a destroyed object.
  library_.SetNotifyCallback(&OnNotify, this);
  library_.SetSignalCallback(&OnSignal, this);
}

Deliveries::~Deliveries() {
  library_.SetNotifyCallback(nullptr, nullptr);
  library_.SetSignalCallback(nullptr, nullptr);
}

void Deliveries::OnNotify(std::uint32_t target, std::uint32_t value, void* context) {
  auto* self = static_cast<Deliveries*>(context);
  std::function<void(std::uint32_t)> handler;
  {
    std::lock_guard lock(self->mutex_);
    self->notifications_.emplace_back(target, value);
    self->changed_.notify_all();
    // Copying the handler under the lock lets SetHandler on another thread replace handler_ while
    // the copy is still running.
    handler = self->handler_;
  }
  if (handler) handler(value);
}

void Deliveries::SetHandler(std::function<void(std::uint32_t value)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void Deliveries::OnSignal(std::uint32_t value, void* context) {
  auto* self = static_cast<Deliveries*>(context);
  std::lock_guard lock(self->mutex_);
  self->signals_.push_back(value);
  self->changed_.notify_all();
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Deliveries::Notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<std::uint32_t> Deliveries::Signals() const {
  std::lock_guard lock(mutex_);
  return signals_;
}

bool Deliveries::WaitForNotifications(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  // Both callbacks wake changed_, so the predicate keeps a signal from ending a wait for
  // notifications, and the other way round.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return notifications_.size() >= count; });
}

bool Deliveries::WaitForSignals(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return signals_.size() >= count; });
}

void OutsideDriverTest::SetUp() {
  Lib = LoadedLibrary();
  ASSERT_NE(Lib, nullptr);
  // An empty path means the temporary Windows directory could not be made.
  ASSERT_FALSE(Directory.Path().empty());
  // Field events, not the polling timer: the board's default.
  WriteSettings("");
}

void OutsideDriverTest::TearDown() {
  // Lib is null only when SetUp failed; otherwise Fini runs even if the test never called Init.
  if (Lib != nullptr) Lib->Fini(0);
}

void OutsideDriverTest::WriteSettings(const std::string& zolsim, const std::string& ruk) {
  // Each stream is a temporary that is flushed and closed at the end of its statement, so the file
  // is complete before Init reads it. For example, zolsim "" gives
  // "\n[Driver]\nGrabTimeoutMs=300\n" in a non-instrumented build.
  std::ofstream(Directory.File("zolsim.ini"))
      << zolsim
      << (RealGrabTimeout ? std::string()
                          : "\n[Driver]\nGrabTimeoutMs=" + std::to_string(SHORT_GRAB_TIMEOUT_MS) + "\n");
  std::ofstream(Directory.File("ruk.ini")) << ruk;
}

void OutsideDriverTest::InitOrFail() { ASSERT_EQ(Lib->Init(0), ZOLVRTHW_INIT_READY); }

}  // namespace outside
