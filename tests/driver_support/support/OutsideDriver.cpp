#include "tests/driver_support/support/OutsideDriver.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <fstream>

namespace outside {

namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) ADD_FAILURE() << "libZolVrtHW.so: no " << name;
  return function != nullptr;
}

Library* Load() {
  // RTLD_LOCAL: nothing of the library leaks into the test's namespace; the
  // callbacks are found through the handle, which searches the board's
  // library among the dependencies.
  void* handle = dlopen(ZOLVRTHW_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ADD_FAILURE() << "dlopen: " << dlerror();
    return nullptr;
  }
  static Library library;
  bool ok = Resolve(handle, "Init", library.Init) && Resolve(handle, "Fini", library.Fini) &&
            Resolve(handle, "GetInputFormat", library.GetInputFormat) &&
            Resolve(handle, "SetVideoInput", library.SetVideoInput) &&
            Resolve(handle, "OverlayEnable", library.OverlayEnable) &&
            Resolve(handle, "SetPanAndScroll", library.SetPanAndScroll) &&
            Resolve(handle, "SetVideoAttribute", library.SetVideoAttribute) &&
            Resolve(handle, "SetVideoSource", library.SetVideoSource) &&
            Resolve(handle, "SetVideoPixelFormat", library.SetVideoPixelFormat) &&
            Resolve(handle, "SetVideoStandard", library.SetVideoStandard) &&
            Resolve(handle, "SetColorKey", library.SetColorKey) &&
            Resolve(handle, "SetVerticalFilter", library.SetVerticalFilter) &&
            Resolve(handle, "SetOverlayWindowHandle", library.SetOverlayWindowHandle) &&
            Resolve(handle, "SetInputFormat", library.SetInputFormat) &&
            Resolve(handle, "SetTranslationTables", library.SetTranslationTables) &&
            Resolve(handle, "GrabFrame", library.GrabFrame) &&
            Resolve(handle, "StreamCaptureRequest", library.StreamCaptureRequest) &&
            Resolve(handle, "SetTVParam", library.SetTVParam) &&
            Resolve(handle, "GetTVParam", library.GetTVParam) &&
            Resolve(handle, "GetTVErrString", library.GetTVErrString) &&
            Resolve(handle, "ZolKsSetNotifyCallback", library.SetNotifyCallback) &&
            Resolve(handle, "ZolKsSetSignalCallback", library.SetSignalCallback);
  return ok ? &library : nullptr;
}

}  // namespace

const Library* Library::Get() {
  static Library* library = Load();
  if (library == nullptr) ADD_FAILURE() << "libZolVrtHW.so could not be used";
  return library;
}

FlatBlock::FlatBlock(std::size_t bytes) : size_(bytes) {
  void* memory = mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (memory == MAP_FAILED) {
    ADD_FAILURE() << "no memory below 4 GiB for " << bytes << " bytes";
    size_ = 0;
    return;
  }
  data_ = static_cast<std::uint8_t*>(memory);
}

FlatBlock::~FlatBlock() {
  if (data_ != nullptr) munmap(data_, size_ == 0 ? 1 : size_);
}

std::uint32_t FlatBlock::Address() const {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data_));
}

void FlatBlock::Fill(std::uint8_t value) {
  if (data_ != nullptr) std::memset(data_, value, size_);
}

Buffer::Buffer(std::uint32_t user, std::size_t frameBytes) : Frame(frameBytes) {
  SetWord(ZOLVRTHW_HEADER_USER, user);
  SetWord(ZOLVRTHW_HEADER_DATA, Frame.Address());
}

std::uint32_t Buffer::Word(std::uint32_t offset) const {
  std::uint32_t value = 0;
  std::memcpy(&value, Header.Data() + offset, sizeof value);
  return value;
}

void Buffer::SetWord(std::uint32_t offset, std::uint32_t value) {
  std::memcpy(Header.Data() + offset, &value, sizeof value);
}

Deliveries::Deliveries(const Library& library) : library_(library) {
  library_.SetNotifyCallback(&OnNotify, this);
  library_.SetSignalCallback(&OnSignal, this);
}

Deliveries::~Deliveries() {
  library_.SetNotifyCallback(nullptr, nullptr);
  library_.SetSignalCallback(nullptr, nullptr);
}

void Deliveries::OnNotify(std::uint32_t target, std::uint32_t value, void* context) {
  auto* self = static_cast<Deliveries*>(context);
  std::lock_guard lock(self->mutex_);
  self->notifications_.emplace_back(target, value);
  self->changed_.notify_all();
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
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return notifications_.size() >= count; });
}

bool Deliveries::WaitForSignals(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return signals_.size() >= count; });
}

void OutsideDriverTest::SetUp() {
  Lib = Library::Get();
  ASSERT_NE(Lib, nullptr);
  ASSERT_FALSE(Directory.Path().empty());
  // Field events, not the polling timer: the board's default.
  WriteSettings("");
}

void OutsideDriverTest::TearDown() {
  if (Lib != nullptr) Lib->Fini(0);
}

void OutsideDriverTest::WriteSettings(const std::string& zolsim, const std::string& ruk) {
  std::ofstream(Directory.File("zolsim.ini")) << zolsim;
  std::ofstream(Directory.File("ruk.ini")) << ruk;
}

void OutsideDriverTest::InitOrFail() { ASSERT_EQ(Lib->Init(0), ZOLVRTHW_INIT_READY); }

}  // namespace outside
