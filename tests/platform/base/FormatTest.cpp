/*
 * Checks wsprintf's conversions, flags, width and precision against expected text, as well as its
 * cut at WSPRINTF_LIMIT. It also checks FormatBounded, which takes a buffer size and a va_list.
 * Bounded wraps FormatBounded so its cases can pass ordinary arguments.
 */
#include "platform/base/Format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace platform;

namespace {

int Bounded(char* buffer, int size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = FormatBounded(buffer, size, format, arguments);
  va_end(arguments);
  return written;
}

}  // namespace

TEST(Format, ConversionsFlagsWidthAndPrecision) {
  struct Case {
    std::string expected;
    std::string actual;
  };
  char b[64];
  auto run = [&](auto... arguments) {
    wsprintf(b, arguments...);
    return std::string(b);
  };
  // Worked rows: -42 in %05d keeps the sign inside the width as -0042. %5.3d pads 7 to three
  // digits, then to five columns. %hu keeps the low 16 bits of 0xFFFFFFFF, which is 65535. %.2s
  // stops after two characters.
  const Case cases[] = {
      {"12.0034", run("%d.%04d", 12, 34)},
      {"-5", run("%d", -5)},
      {"-2147483648", run("%i", INT32_MIN)},
      {"4294967295", run("%u", 0xFFFFFFFFu)},
      {"ff FF", run("%x %X", 255u, 255u)},
      {"0x1f", run("%#x", 31u)},
      {"[   42][42   ][00042]", run("[%5d][%-5d][%05d]", 42, 42, 42)},
      {"[  -42][-0042]", run("[%5d][%05d]", -42, -42)},
      {"[  007]", run("[%5.3d]", 7)},
      {"deadbeef", run("%lx", 0xDEADBEEFu)},
      {"-7 7", run("%ld %lu", -7, 7u)},
      {"[ab   ][  abc][ab]", run("[%-5s][%5s][%.2s]", "ab", "abc", "abcdef")},
      {"(null)", run("%s", static_cast<const char*>(nullptr))},
      {"x y%", run("%c %c%%", 'x', 'y')},
      {"65535", run("%hu", 0xFFFFFFFFu)},
      {"Field 3 of 240", run("Field %u of %d", 3u, 240)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
  // The result counts the characters written without the terminator: 10-ab is 5.
  EXPECT_EQ(wsprintf(b, "%d-%s", 10, "ab"), 5);
}

TEST(Format, OutputStopsAtTheDocumentedLimit) {
  const std::string longText(2000, 'z');
  char buffer[1200];
  // Filling with # makes any byte written past the terminator visible.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(wsprintf(buffer, "%s%s", longText.c_str(), "tail"), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(std::strlen(buffer), std::size_t(WSPRINTF_LIMIT - 1));
  for (std::size_t i = WSPRINTF_LIMIT; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << i;
}

TEST(Format, BoundedFormattingNeverWritesPastTheBuffer) {
  struct Case {
    int size;
    int written;
    const char* text;
  };
  // 123456789 has nine digits. Size 8 keeps seven and a terminator, size 10 fits all nine, and
  // size 1 holds only the terminator. Size 0, below, writes nothing.
  for (const Case& c : {Case{8, 7, "1234567"}, Case{10, 9, "123456789"}, Case{1, 0, ""}}) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Bounded(buffer, c.size, "%d", 123456789), c.written);
    EXPECT_STREQ(buffer, c.text);
    for (int i = c.size; i < int(sizeof buffer); ++i) ASSERT_EQ(buffer[i], '#') << i;
  }
  char untouched = '#';
  EXPECT_EQ(Bounded(&untouched, 0, "%d", 1), 0);
  EXPECT_EQ(untouched, '#');
}
