/*
 * Loads the board library by path and fills VrtLibrary's function pointers by name. FlatBlock owns
 * a private anonymous mapping placed low enough that its address fits in 32 bits, so that address
 * can be handed to the library as a plain word. Word and SetWord read and write 32-bit values at
 * byte offsets inside that block. FlatBlock is move-only: a move leaves the source empty, so each
 * mapping is unmapped exactly once.
 */
#include "hosts/zolcap/VrtDriver.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <cstring>
#include <filesystem>
#include <utility>

namespace zolcap {

namespace {

// On a missing name, `function` is left null and `error` names the symbol.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function != nullptr) return true;
  error = std::string("the library has no ") + name;
  return false;
}

// If /proc/self/exe cannot be read, the error is dropped and the empty path gives the relative
// "lib/libZolVrtHW.so".
std::string BesideTool() {
  std::error_code ignored;
  const auto tool = std::filesystem::read_symlink("/proc/self/exe", ignored);
  return (tool.parent_path().parent_path() / "lib" / "libZolVrtHW.so").string();
}

}  // namespace

bool VrtLibrary::Load(const std::string& path, std::string& error) {
  Path = path.empty() ? BesideTool() : path;
  // RTLD_NOW makes unresolved symbols inside the library fail here instead of at the first call.
  Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) {
    const char* why = dlerror();
    error = "cannot load " + Path + (why != nullptr ? std::string(": ") + why : std::string());
    return false;
  }
  // The && chain stops at the first missing export, so `error` names that one and the pointers
  // after it stay null.
  return Resolve(Handle, "Init", Init, error) && Resolve(Handle, "Fini", Fini, error) &&
         Resolve(Handle, "SetVideoStandard", SetVideoStandard, error) &&
         Resolve(Handle, "SetInputFormat", SetInputFormat, error) &&
         Resolve(Handle, "SetTranslationTables", SetTranslationTables, error) &&
         Resolve(Handle, "GrabFrame", GrabFrame, error) &&
         Resolve(Handle, "StreamCaptureRequest", StreamCaptureRequest, error) &&
         Resolve(Handle, "SetTVParam", SetTVParam, error) &&
         Resolve(Handle, "GetTVParam", GetTVParam, error) &&
         Resolve(Handle, "ZolKsSetNotifyCallback", SetNotifyCallback, error) &&
         Resolve(Handle, "ZolKsSetSignalCallback", SetSignalCallback, error);
}

VrtLibrary::~VrtLibrary() {
  // The library stays loaded: threads it started for the board may still be
  // ending, and unloading buys nothing at exit.
}

FlatBlock::FlatBlock(std::size_t bytes) {
  if (bytes == 0) return;
  // MAP_32BIT places the mapping in the low 2 GiB on x86-64; anonymous pages arrive zero-filled.
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT,
                      -1, 0);
  if (memory == MAP_FAILED) return;
  data_ = static_cast<std::uint8_t*>(memory);
  size_ = bytes;
}

FlatBlock::~FlatBlock() {
  if (data_ != nullptr) munmap(data_, size_);
}

FlatBlock::FlatBlock(FlatBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FlatBlock& FlatBlock::operator=(FlatBlock&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

std::uint32_t FlatBlock::Address() const {
  // The truncation loses nothing because of MAP_32BIT. An empty block gives 0.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data_));
}

std::uint32_t FlatBlock::Word(std::size_t offset) const {
  std::uint32_t value;
  // memcpy allows any offset alignment. The caller must keep offset + 4 within Size().
  std::memcpy(&value, data_ + offset, 4);
  return value;
}

void FlatBlock::SetWord(std::size_t offset, std::uint32_t value) {
  std::memcpy(data_ + offset, &value, 4);
}

}  // namespace zolcap
