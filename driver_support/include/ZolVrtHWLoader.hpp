/*
 * ZolVrtHWLoader.hpp: what a capture driver written in C++ needs before its
 * first call into libZolVrtHW.so on a 64-bit Linux system.
 *
 *  - zolvrthw::Library: the library opened with dlopen and its 20 functions,
 *    with the board's two callback setters (ZolKsCallbacks.h), resolved
 *    into one table of function pointers. The pointer types are taken from
 *    the declarations of the public headers, so a table entry cannot
 *    disagree with the function it stands for.
 *  - zolvrthw::FlatBlock: zero-filled memory below 4 GiB, for everything
 *    whose address crosses the interface as a 32-bit value (destinations,
 *    buffer headers and their frames, translation tables).
 *
 * Header-only; link with the dynamic loader (-ldl where the C library does
 * not contain it). Compiles with -Wall -Wextra -pedantic-errors.
 */
#ifndef ZOLVRTHWLOADER_HPP
#define ZOLVRTHWLOADER_HPP

#include <dlfcn.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "board/include/ZolKsCallbacks.h"
#include "driver_support/include/ZolVrtHW.h"

namespace zolvrthw {

// The library's functions. All null until Load succeeds.
struct Library {
  decltype(&::Init) Init = nullptr;
  decltype(&::Fini) Fini = nullptr;
  decltype(&::GetInputFormat) GetInputFormat = nullptr;
  decltype(&::SetVideoInput) SetVideoInput = nullptr;
  decltype(&::OverlayEnable) OverlayEnable = nullptr;
  decltype(&::SetPanAndScroll) SetPanAndScroll = nullptr;
  decltype(&::SetVideoAttribute) SetVideoAttribute = nullptr;
  decltype(&::SetVideoSource) SetVideoSource = nullptr;
  decltype(&::SetVideoPixelFormat) SetVideoPixelFormat = nullptr;
  decltype(&::SetVideoStandard) SetVideoStandard = nullptr;
  decltype(&::SetColorKey) SetColorKey = nullptr;
  decltype(&::SetVerticalFilter) SetVerticalFilter = nullptr;
  decltype(&::SetOverlayWindowHandle) SetOverlayWindowHandle = nullptr;
  decltype(&::SetInputFormat) SetInputFormat = nullptr;
  decltype(&::SetTranslationTables) SetTranslationTables = nullptr;
  decltype(&::GrabFrame) GrabFrame = nullptr;
  decltype(&::StreamCaptureRequest) StreamCaptureRequest = nullptr;
  decltype(&::SetTVParam) SetTVParam = nullptr;
  decltype(&::GetTVParam) GetTVParam = nullptr;
  decltype(&::GetTVErrString) GetTVErrString = nullptr;
  // The board's callback interface, found through the library's handle
  // (the board's shared library is among its dependencies).
  decltype(&::ZolKsSetNotifyCallback) SetNotifyCallback = nullptr;
  decltype(&::ZolKsSetSignalCallback) SetSignalCallback = nullptr;

  // Opens the library at `path` (RTLD_NOW | RTLD_LOCAL: nothing of it
  // enters the caller's namespace) and resolves every name. False with a
  // one-line reason naming the library or the missing function; the table
  // is then left all null. The library stays loaded for the life of the
  // process: threads it started may still be ending when the driver is
  // done with it, and a driver loads it once. Call once per table.
  bool Load(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = "cannot load " + path + (why != nullptr ? std::string(": ") + why : std::string());
      return false;
    }
    Library found;
    const char* missing = found.Resolve(handle);
    if (missing != nullptr) {
      error = path + " has no function " + missing;
      return false;
    }
    *this = found;
    return true;
  }

 private:
  template <typename Function>
  static bool Find(void* handle, const char* name, Function& function, const char*& missing) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
      missing = name;
      return false;
    }
    // dlsym answers functions as object pointers; the bits are the function's.
    static_assert(sizeof symbol == sizeof function, "function and object pointers differ in size");
    std::memcpy(&function, &symbol, sizeof function);
    return true;
  }

  // The first name that could not be found, or null.
  const char* Resolve(void* handle) {
    const char* missing = nullptr;
    (void)(Find(handle, "Init", Init, missing) && Find(handle, "Fini", Fini, missing) &&
           Find(handle, "GetInputFormat", GetInputFormat, missing) &&
           Find(handle, "SetVideoInput", SetVideoInput, missing) &&
           Find(handle, "OverlayEnable", OverlayEnable, missing) &&
           Find(handle, "SetPanAndScroll", SetPanAndScroll, missing) &&
           Find(handle, "SetVideoAttribute", SetVideoAttribute, missing) &&
           Find(handle, "SetVideoSource", SetVideoSource, missing) &&
           Find(handle, "SetVideoPixelFormat", SetVideoPixelFormat, missing) &&
           Find(handle, "SetVideoStandard", SetVideoStandard, missing) &&
           Find(handle, "SetColorKey", SetColorKey, missing) &&
           Find(handle, "SetVerticalFilter", SetVerticalFilter, missing) &&
           Find(handle, "SetOverlayWindowHandle", SetOverlayWindowHandle, missing) &&
           Find(handle, "SetInputFormat", SetInputFormat, missing) &&
           Find(handle, "SetTranslationTables", SetTranslationTables, missing) &&
           Find(handle, "GrabFrame", GrabFrame, missing) &&
           Find(handle, "StreamCaptureRequest", StreamCaptureRequest, missing) &&
           Find(handle, "SetTVParam", SetTVParam, missing) &&
           Find(handle, "GetTVParam", GetTVParam, missing) &&
           Find(handle, "GetTVErrString", GetTVErrString, missing) &&
           Find(handle, "ZolKsSetNotifyCallback", SetNotifyCallback, missing) &&
           Find(handle, "ZolKsSetSignalCallback", SetSignalCallback, missing));
    return missing;
  }
};

// Zero-filled memory below 4 GiB, addressed by the library as a 32-bit
// value. Empty (Data() null, Size() 0) for zero bytes or when no such
// memory could be had; the owner checks Data() before handing an address
// over. Movable, not copyable; the memory goes with its last owner.
class FlatBlock {
 public:
  FlatBlock() = default;
  explicit FlatBlock(std::size_t bytes) {
    if (bytes == 0) return;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
    flags |= MAP_32BIT;
#endif
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (memory == MAP_FAILED) return;
    // Where the system has no way to ask for low memory, memory that landed
    // above 4 GiB is no use: its address cannot be handed over.
    if (reinterpret_cast<std::uintptr_t>(memory) + bytes - 1 > 0xFFFFFFFFu) {
      munmap(memory, bytes);
      return;
    }
    data_ = static_cast<std::uint8_t*>(memory);
    size_ = bytes;
  }
  ~FlatBlock() { Free(); }
  FlatBlock(FlatBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  FlatBlock& operator=(FlatBlock&& other) noexcept {
    if (this != &other) {
      Free();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  FlatBlock(const FlatBlock&) = delete;
  FlatBlock& operator=(const FlatBlock&) = delete;

  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  // The flat address the library takes; 0 for an empty block.
  std::uint32_t Address() const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data_));
  }
  void Fill(std::uint8_t value) {
    if (data_ != nullptr) std::memset(data_, value, size_);
  }
  // A 32-bit word at a byte offset (a buffer header's fields); outside the
  // block it reads 0 and writes nothing.
  std::uint32_t Word(std::size_t offset) const {
    std::uint32_t value = 0;
    if (offset + sizeof value <= size_) std::memcpy(&value, data_ + offset, sizeof value);
    return value;
  }
  void SetWord(std::size_t offset, std::uint32_t value) {
    if (offset + sizeof value <= size_) std::memcpy(data_ + offset, &value, sizeof value);
  }

 private:
  void Free() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace zolvrthw

#endif  // ZOLVRTHWLOADER_HPP
