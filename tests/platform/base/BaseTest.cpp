// Types, fault switches, the Windows directory and flat memory.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/base/Faults.h"
#include "platform/base/FlatMemory.h"
#include "platform/base/Types.h"
#include "platform/base/WindowsDirectory.h"
#include "tests/support/TempWindowsDirectory.h"

using namespace platform;

TEST(Types, MulDivRoundsToNearestWithHalvesAwayFromZero) {
  struct Case {
    int number, numerator, denominator, expected;
  };
  // Each row is number times numerator over denominator, rounded. 10/3 is 3.33 and gives 3. 5/2 is
  // 2.5 and goes up to 3, and -5/2 goes to -3. 7/3 gives 2 and 8/3 gives 3. 0x10000 squared and
  // INT_MAX times 2 exceed 32 bits yet divide back into range, so the product must be held wider.
  // A quotient that does not fit, or a zero denominator, answers -1.
  const Case cases[] = {
      {10, 1, 3, 3},        {5, 1, 2, 3},          {-5, 1, 2, -3},   {5, -1, 2, -3},
      {-5, -1, 2, 3},       {5, 1, -2, -3},        {7, 1, 3, 2},     {8, 1, 3, 3},
      {720, 480, 576, 600}, {0x10000, 0x10000, 0x10000, 0x10000},
      {INT_MAX, 2, 2, INT_MAX},                    {INT_MAX, 2, 1, -1},
      {INT_MIN, 2, 1, -1},  {1, 1, 0, -1},         {0, 5, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << "*" << c.numerator << "/" << c.denominator;
  }
}

TEST(Types, LastErrorBelongsToItsThread) {
  SetLastError(ERROR_MORE_DATA);
  DWORD other = 1;
  // other starts at 1, so reading 0 shows the new thread began with its own cleared value rather
  // than seeing ERROR_MORE_DATA.
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
}

TEST(Faults, SwitchesAreNamedAndCleared) {
  EXPECT_FALSE(CallFails("CreateWindowEx"));
  SetCallFails("CreateWindowEx", true);
  SetCallFails("DirectDrawCreate", true);
  EXPECT_TRUE(CallFails("CreateWindowEx"));
  // Switches match whole names: setting CreateWindowEx leaves CreateWindow off.
  EXPECT_FALSE(CallFails("CreateWindow"));
  SetCallFails("CreateWindowEx", false);
  EXPECT_FALSE(CallFails("CreateWindowEx"));
  EXPECT_TRUE(CallFails("DirectDrawCreate"));
  ClearCallFailures();
  EXPECT_FALSE(CallFails("DirectDrawCreate"));
}

TEST(WindowsDirectoryTest, FollowsTheEnvironmentOnEveryCall) {
  zoltest::TempWindowsDirectory outer;
  const std::string nested = outer.File("a/b");
  ::setenv("ZOL_WINDIR", nested.c_str(), 1);
  EXPECT_EQ(WindowsDirectory(), nested);
  EXPECT_TRUE(std::filesystem::is_directory(nested));  // created on use
  EXPECT_EQ(ResolveInWindowsDirectory("ruk.ini"), nested + "/ruk.ini");
  EXPECT_EQ(ResolveInWindowsDirectory("/etc/other.ini"), "/etc/other.ini");

  char small[4];
  // A buffer too small gets the size needed including the terminator. A large enough one gets the
  // path, and the answer is its length without the terminator.
  EXPECT_EQ(GetWindowsDirectory(small, sizeof small), nested.size() + 1);
  char buffer[512];
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), nested.size());
  EXPECT_EQ(std::string(buffer), nested);

  ::unsetenv("ZOL_WINDIR");
  const std::string xdg = outer.File("xdg");
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  // With ZOL_WINDIR unset, the directory falls back to zoltv under XDG_CONFIG_HOME.
  EXPECT_EQ(WindowsDirectory(), xdg + "/zoltv");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(FlatMemoryTest, BlocksLieBelowFourGigabytesAndStartZeroed) {
  // One byte, a block a few bytes past 3 MiB, and exactly one page cover the smallest block, one
  // ending mid-page and a page-sized one.
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{3 * 1024 * 1024 + 5}}) {
    auto* block = static_cast<unsigned char*>(AllocateFlat(bytes));
    ASSERT_NE(block, nullptr);
    std::uint32_t flat = 0;
    ASSERT_TRUE(ToFlat(block + bytes - 1, flat));
    EXPECT_EQ(FromFlat(flat), block + bytes - 1);
    ASSERT_TRUE(ToFlat(block, flat));
    EXPECT_EQ(FromFlat(flat), block);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4096, 0u);
    for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << i;
    // Rounding up to whole pages: 1 byte gives 4096, and 3145733 bytes give 769 pages, 3149824
    // bytes.
    std::memset(block, 0xA5, (bytes + 4095) / 4096 * 4096);  // the whole page is usable
    FreeFlat(block);
  }
  // A null block must be accepted by FreeFlat.
  FreeFlat(nullptr);
}

TEST(FlatMemoryTest, HighAddressesAreRefusedNotTruncated) {
  // flat is preset so a refused conversion can be seen leaving it unchanged. 0xFFFFFFFF is the
  // highest address that still converts.
  std::uint32_t flat = 0x12345678;
  const void* high = reinterpret_cast<const void*>(std::uintptr_t{0x100000000} + 0x10);
  EXPECT_FALSE(ToFlat(high, flat));
  EXPECT_EQ(flat, 0x12345678u);
  EXPECT_TRUE(ToFlat(reinterpret_cast<const void*>(std::uintptr_t{0xFFFFFFFF}), flat));
  EXPECT_EQ(flat, 0xFFFFFFFFu);
}
