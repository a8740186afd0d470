#pragma once
// zolcap's side of libZolVrtHW.so, as an outside capture driver holds it:
// the library loaded with dlopen, its 20 exports and the board's callback
// interface found with dlsym, and memory below 4 GiB for everything whose
// address crosses the interface.

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/include/ZolKsCallbacks.h"

namespace zolcap {

struct VrtLibrary {
  uint32_t (*Init)(uint32_t) = nullptr;
  uint32_t (*Fini)(uint32_t) = nullptr;
  uint32_t (*SetVideoStandard)(uint32_t) = nullptr;
  uint32_t (*SetInputFormat)(uint32_t, uint32_t, uint32_t) = nullptr;
  uint32_t (*SetTranslationTables)(uint32_t, uint32_t, uint32_t) = nullptr;
  uint32_t (*GrabFrame)(uint32_t, uint32_t) = nullptr;
  uint32_t (*StreamCaptureRequest)(uint32_t, uint32_t) = nullptr;
  int32_t (*SetTVParam)(uint32_t, uint32_t) = nullptr;
  int32_t (*GetTVParam)(uint32_t) = nullptr;
  void (*SetNotifyCallback)(ZolKsNotifyCallback, void*) = nullptr;
  void (*SetSignalCallback)(ZolKsSignalCallback, void*) = nullptr;

  // Loads the library at `path` (empty: libZolVrtHW.so in ../lib beside the
  // running tool) and resolves the names. False with a one-line reason.
  bool Load(const std::string& path, std::string& error);
  ~VrtLibrary();

  void* Handle = nullptr;
  std::string Path;
};

// Zero-filled memory below 4 GiB (mmap with MAP_32BIT), addressed by the
// library as a 32-bit value. Empty (Data() null) when none could be had.
class FlatBlock {
 public:
  FlatBlock() = default;
  explicit FlatBlock(std::size_t bytes);
  ~FlatBlock();
  FlatBlock(FlatBlock&& other) noexcept;
  FlatBlock& operator=(FlatBlock&& other) noexcept;
  FlatBlock(const FlatBlock&) = delete;
  FlatBlock& operator=(const FlatBlock&) = delete;

  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::uint32_t Address() const;

  std::uint32_t Word(std::size_t offset) const;
  void SetWord(std::size_t offset, std::uint32_t value);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace zolcap
