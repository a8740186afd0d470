#pragma once
// The capture driver's side of the library, for tests that use it exactly
// as an outside driver does: libZolVrtHW.so loaded through the public
// loader helper (dlopen, its 20 exports and the board's callback interface,
// memory for buffers, headers and tables below 4 GiB), and the
// notifications and signals the kernel device hands back, recorded.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "board/include/ZolKsCallbacks.h"
#include "driver_support/include/ZolVrtHW.h"
#include "driver_support/include/ZolVrtHWLoader.hpp"
#include "tests/support/TempWindowsDirectory.h"

namespace outside {

// The library's table, as every outside driver loads it.
using Library = zolvrthw::Library;

// The library, loaded once per process; null (and the calling test failed)
// when the library or a name is missing.
const Library* LoadedLibrary();

// Memory below 4 GiB as a driver holds it; a test that cannot have it fails
// at once instead of handing the library address 0.
class FlatBlock : public zolvrthw::FlatBlock {
 public:
  explicit FlatBlock(std::size_t bytes);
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
  // A driver's own handling of each notification, called with its value
  // inside the callback (on the thread that made the call, after it was
  // recorded, with no lock of ours held, so it may call the library and
  // be called again from there). Empty: none.
  void SetHandler(std::function<void(std::uint32_t value)> handler);

 private:
  static void OnNotify(std::uint32_t target, std::uint32_t value, void* context);
  static void OnSignal(std::uint32_t value, void* context);

  const Library& library_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> notifications_;
  std::vector<std::uint32_t> signals_;
  std::function<void(std::uint32_t)> handler_;
};

// A fresh Windows directory with the given zolsim.ini (and ruk.ini) per
// test; Fini at the end whatever the test did.
class OutsideDriverTest : public ::testing::Test {
 protected:
  // A waiting grab that finds no frame gives up after this long instead of
  // the library's full second (a frame comes within two fields, 40 ms, so
  // this leaves room for a slow machine). In an instrumented build the board
  // renders an 800-pixel field so slowly that the first frame after a
  // restart has taken 300 ms on a busy machine: there the wait is longer,
  // though still short of the real one.
#ifdef ZOL_INSTRUMENTED
  static constexpr int SHORT_GRAB_TIMEOUT_MS = 800;
#else
  static constexpr int SHORT_GRAB_TIMEOUT_MS = 300;
#endif

  void SetUp() override;
  void TearDown() override;
  // zolsim.ini is `zolsim` followed by the short grab timeout (unless
  // RealGrabTimeout is set).
  void WriteSettings(const std::string& zolsim, const std::string& ruk = "");
  // Init, failing the test unless it answers 0.
  void InitOrFail();

  zoltest::TempWindowsDirectory Directory;
  const Library* Lib = nullptr;
  bool RealGrabTimeout = false;
};

}  // namespace outside
