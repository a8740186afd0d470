/*
 * Checks two plain calculations the viewer uses: the smoothed lost-field rate, kept in
 * ten-thousandths and shown with four decimals, and the view size worked out from the capture
 * size, the format divisor and the view code.
 */
#include "viewer/StatusRate.h"
#include "viewer/ViewSize.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace viewer;

std::string Shown(int average) {
  char buffer[32];
  FormatLostRate(buffer, average);
  return buffer;
}

TEST(StatusRate, SmoothsOneLostFieldInFifty) {
  int average = 0;
  // From 0 with 1 lost of 50: r = 1 * 10000 / 50 = 200, (200 + 4 * 0) / 5 = 40; next, (200 + 4 *
  // 40) / 5 = 72.
  average = NextLostRateAverage(average, 50, 1);
  EXPECT_EQ(average, 40);
  EXPECT_EQ(Shown(average), "0.0040");
  average = NextLostRateAverage(average, 50, 1);
  EXPECT_EQ(average, 72);
  EXPECT_EQ(Shown(average), "0.0072");
}

TEST(StatusRate, SecondWithoutFieldsKeepsTheAverage) {
  EXPECT_EQ(NextLostRateAverage(72, 0, 0), 72);
  EXPECT_EQ(NextLostRateAverage(72, 0, 3), 72);
}

TEST(StatusRate, TruncatesTowardZero) {
  // r = 1 * 10000 / 3 = 3333; (3333 + 4 * 1) / 5 = 667.
  EXPECT_EQ(NextLostRateAverage(1, 3, 1), 667);
  // All fields lost: r = 10000, from 0 the average is 2000.
  EXPECT_EQ(NextLostRateAverage(0, 60, 60), 2000);
}

TEST(StatusRate, ShowsFourDecimals) {
  EXPECT_EQ(Shown(12345), "1.2345");
  EXPECT_EQ(Shown(7), "0.0007");
  EXPECT_EQ(Shown(0), "0.0000");
  EXPECT_EQ(Shown(10000), "1.0000");
}

struct SizeCase {
  int width, height, divisor, code;
  int expectWidth, expectHeight;
};

TEST(ViewSize, ComputesEveryCode) {
  // Codes 0 and -1 keep the capture size, -2 at divisor 2 doubles it, and a positive code scales
  // by divisor over code: 160 * 4 / 3 = 213 after truncation, 120 * 4 / 3 = 160.
  const SizeCase cases[] = {
      {384, 288, 2, 0, 384, 288},   {384, 288, 2, -1, 384, 288}, {384, 288, 2, -2, 768, 576},
      {384, 288, 2, 1, 768, 576},   {384, 288, 2, 2, 384, 288},  {320, 240, 2, 1, 640, 480},
      {160, 120, 4, 3, 213, 160},   {96, 72, 8, 4, 192, 144},    {640, 480, 1, 0, 640, 480},
  };
  for (const SizeCase& c : cases) {
    const ViewSize size = ComputeViewSize(c.width, c.height, c.divisor, c.code);
    EXPECT_EQ(size.Width, c.expectWidth) << c.width << "x" << c.height << " N" << c.divisor << " code " << c.code;
    EXPECT_EQ(size.Height, c.expectHeight) << c.width << "x" << c.height << " N" << c.divisor << " code " << c.code;
  }
  EXPECT_FALSE(ViewSizeAllowed(4, 2));
  EXPECT_TRUE(ViewSizeAllowed(2, 2));
  EXPECT_TRUE(ViewSizeAllowed(-2, 1));
}

}  // namespace
