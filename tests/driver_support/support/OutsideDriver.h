#pragma once
// The capture driver's side of the library, for tests that use it exactly
// as an outside driver does: libZolVrtHW.so loaded with dlopen, its 20
// exports and the board's callback interface found with dlsym, memory for
// buffers, headers and tables below 4 GiB, and the notifications and
// signals the kernel device hands back, recorded.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "board/include/ZolKsCallbacks.h"
#include "driver_support/include/ZolVrtHW.h"
#include "tests/support/TempWindowsDirectory.h"

namespace outside {

// The library's table, resolved once per process.
struct Library {
  uint32_t (*Init)(uint32_t);
  uint32_t (*Fini)(uint32_t);
  uint32_t (*GetInputFormat)(void);
  uint32_t (*SetVideoInput)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
  uint32_t (*OverlayEnable)(uint32_t);
  uint32_t (*SetPanAndScroll)(uint32_t, uint32_t, uint32_t, uint32_t);
  uint32_t (*SetVideoAttribute)(uint32_t, uint32_t);
  uint32_t (*SetVideoSource)(uint32_t);
  uint32_t (*SetVideoPixelFormat)(uint32_t);
  uint32_t (*SetVideoStandard)(uint32_t);
  uint32_t (*SetColorKey)(uint32_t);
  uint32_t (*SetVerticalFilter)(uint32_t, uint32_t);
  uint32_t (*SetOverlayWindowHandle)(uint32_t);
  uint32_t (*SetInputFormat)(uint32_t, uint32_t, uint32_t);
  uint32_t (*SetTranslationTables)(uint32_t, uint32_t, uint32_t);
  uint32_t (*GrabFrame)(uint32_t, uint32_t);
  uint32_t (*StreamCaptureRequest)(uint32_t, uint32_t);
  int32_t (*SetTVParam)(uint32_t, uint32_t);
  int32_t (*GetTVParam)(uint32_t);
  uint32_t (*GetTVErrString)(void);
  void (*SetNotifyCallback)(ZolKsNotifyCallback, void*);
  void (*SetSignalCallback)(ZolKsSignalCallback, void*);

  // Fails the calling test (and answers null) when the library or a name
  // is missing.
  static const Library* Get();
};

// Zero-filled memory below 4 GiB, addressed by the driver as a 32-bit value.
class FlatBlock {
 public:
  explicit FlatBlock(std::size_t bytes);
  ~FlatBlock();
  FlatBlock(const FlatBlock&) = delete;
  FlatBlock& operator=(const FlatBlock&) = delete;

  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::uint32_t Address() const;
  void Fill(std::uint8_t value);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A 40-byte buffer header with its frame memory.
struct Buffer {
  Buffer(std::uint32_t user, std::size_t frameBytes);
  std::uint32_t Word(std::uint32_t offset) const;
  void SetWord(std::uint32_t offset, std::uint32_t value);

  FlatBlock Header{ZOLVRTHW_HEADER_SIZE};
  FlatBlock Frame;
};

// What the kernel device handed back, in order; set as the callbacks while
// alive. Notifications are (target, value) pairs.
class Deliveries {
 public:
  explicit Deliveries(const Library& library);
  ~Deliveries();
  Deliveries(const Deliveries&) = delete;
  Deliveries& operator=(const Deliveries&) = delete;

  std::vector<std::pair<std::uint32_t, std::uint32_t>> Notifications() const;
  std::vector<std::uint32_t> Signals() const;
  // Waits until at least count notifications (or signals) have come; false
  // after timeoutMs.
  bool WaitForNotifications(std::size_t count, int timeoutMs) const;
  bool WaitForSignals(std::size_t count, int timeoutMs) const;

 private:
  static void OnNotify(std::uint32_t target, std::uint32_t value, void* context);
  static void OnSignal(std::uint32_t value, void* context);

  const Library& library_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> notifications_;
  std::vector<std::uint32_t> signals_;
};

// A fresh Windows directory with the given zolsim.ini (and ruk.ini) per
// test; Fini at the end whatever the test did.
class OutsideDriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void WriteSettings(const std::string& zolsim, const std::string& ruk = "");
  // Init, failing the test unless it answers 0.
  void InitOrFail();

  zoltest::TempWindowsDirectory Directory;
  const Library* Lib = nullptr;
};

}  // namespace outside
