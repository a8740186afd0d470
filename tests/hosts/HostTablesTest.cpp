// The host tools' shared tables: the names of standards and inputs (every
// board index and driver code named, names and old numbers accepted), and
// the colour tables a driver builds (greys stay grey in the 3-3-2 one).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "hosts/common/ColourTables.h"
#include "hosts/common/TvNames.h"

namespace {

using zolhost::Numbering;

TEST(HostTablesTest, EveryStandardIndexAndDriverCodeHasAName) {
  std::set<std::string> names;
  for (int index = 0; index <= 7; ++index) {
    const zolhost::StandardName* s = zolhost::StandardByIndex(index);
    ASSERT_NE(s, nullptr) << index;
    EXPECT_EQ(s->Index, index);
    names.insert(s->Name);
  }
  EXPECT_EQ(names.size(), 8u);
  // The driver's codes reach the same standards; 6 and 8 keep the one the
  // library has, which after Init is NTSC's 240 lines.
  const std::pair<int, const char*> codes[] = {{0, "pal"},   {1, "ntsc"},      {2, "secam"},
                                               {3, "ntsc-443"}, {4, "pal-m"}, {5, "pal-n"},
                                               {6, "keep"},  {7, "ntsc-comb"}, {8, "keep"},
                                               {9, "ntsc-kompensated"}};
  for (auto [code, name] : codes) EXPECT_STREQ(zolhost::StandardByDriverCode(code)->Name, name) << code;
  EXPECT_EQ(zolhost::StandardByDriverCode(6)->LinesPerField, 240);
  EXPECT_EQ(zolhost::StandardByDriverCode(10), nullptr);
  // Lines and rates follow the board's table: PAL M is a 240-line standard.
  EXPECT_EQ(zolhost::FindStandard("pal-m")->LinesPerField, 240);
  EXPECT_EQ(zolhost::FindStandard("pal-n")->LinesPerField, 288);
  EXPECT_EQ(zolhost::FindStandard("secam")->RateNumerator, 25);
  EXPECT_EQ(zolhost::FindStandard("ntsc")->RateDenominator, 1001);
}

TEST(HostTablesTest, NamesMatchAsOtherToolsSpellThem) {
  const std::pair<const char*, const char*> spellings[] = {
      {"PAL", "pal"},         {"pal_m", "pal-m"},   {"PAL-N", "pal-n"}, {"NTSC", "ntsc"},
      {"ntsc-4.43", "ntsc-443"}, {"Pal Bgi", "pal"}, {"secam", "secam"}, {"unchanged", "keep"}};
  for (auto [typed, name] : spellings) {
    const zolhost::StandardName* s = zolhost::FindStandard(typed);
    ASSERT_NE(s, nullptr) << typed;
    EXPECT_STREQ(s->Name, name);
  }
  EXPECT_EQ(zolhost::FindStandard("pal-x"), nullptr);
  EXPECT_STREQ(zolhost::FindInput("S-Video")->Name, "svideo");
  EXPECT_STREQ(zolhost::FindInput("Cinch")->Name, "composite");
  EXPECT_STREQ(zolhost::FindInput("cable")->Name, "tuner-cable");
  EXPECT_EQ(zolhost::FindInput("hdmi"), nullptr);
  // Each connector has its input, each TV source code too (3 keeps the input).
  for (int connector = 0; connector <= 3; ++connector)
    EXPECT_EQ(zolhost::InputByConnector(connector)->Connector, connector);
  EXPECT_STREQ(zolhost::InputByTvSource(2)->Name, "composite");
  EXPECT_STREQ(zolhost::InputByTvSource(4)->Name, "tuner-cable");
  EXPECT_EQ(zolhost::InputByTvSource(3), nullptr);
}

// Each tool takes a name or its own documented number; the same name gives
// each tool's own number.
TEST(HostTablesTest, OptionsTakeNamesOrEachToolsNumbers) {
  struct Case {
    Numbering Numbers;
    bool Standard;
    std::string Value;
    bool Ok;
    int Stored;
  };
  const int minidin = zolhost::CONNECTOR_ONLY | 3;
  const Case cases[] = {
      {Numbering::Board, true, "pal", true, 4},     {Numbering::Driver, true, "pal", true, 0},
      {Numbering::Board, true, "7", true, 7},       {Numbering::Driver, true, "7", true, 7},
      {Numbering::Board, true, "8", false, 0},      {Numbering::Driver, true, "9", true, 9},
      {Numbering::Driver, true, "keep", true, 6},   {Numbering::Board, true, "keep", false, 0},
      {Numbering::Board, false, "svideo", true, 2}, {Numbering::Driver, false, "svideo", true, 1},
      {Numbering::Board, false, "tuner", true, 1},  {Numbering::Driver, false, "tuner", true, 5},
      {Numbering::Driver, false, "minidin", true, minidin},
      {Numbering::Board, false, "4", false, 0},     {Numbering::Driver, false, "3", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    int stored = -1;
    std::string error;
    const zolhost::OptionStore store = c.Standard ? zolhost::StandardOption(stored, c.Numbers)
                                                  : zolhost::InputOption(stored, c.Numbers);
    EXPECT_EQ(store(c.Value, error), c.Ok) << error;
    if (c.Ok) EXPECT_EQ(stored, c.Stored);
    else EXPECT_FALSE(error.empty());
  }
  std::string error;
  int stored = 0;
  zolhost::StandardOption(stored, Numbering::Board)("x", error);
  EXPECT_EQ(error,
            "expected a standard name (ntsc, ntsc-kompensated, ntsc-comb, ntsc-443, pal, pal-m, "
            "pal-n, secam) or a number from 0 to 7");
}

// The tables the tools print list every name with the tool's own number.
TEST(HostTablesTest, ListedTablesShowEachToolsNumbers) {
  const std::string board = zolhost::StandardTable(Numbering::Board);
  const std::string driver = zolhost::StandardTable(Numbering::Driver);
  EXPECT_NE(board.find("pal (pal-bgi"), std::string::npos);
  EXPECT_EQ(board.find("keep"), std::string::npos);
  EXPECT_NE(driver.find("6, 8"), std::string::npos);
  const auto numberOf = [](const std::string& table, const std::string& name) {
    const std::size_t line = table.find("\n  " + name + " ");
    return table.substr(line + 48, 7);
  };
  EXPECT_EQ(numberOf(board, "pal-m"), "5      ");
  EXPECT_EQ(numberOf(driver, "pal-m"), "4      ");
  const std::string inputs = zolhost::InputTable(Numbering::Driver);
  EXPECT_NE(inputs.find("MiniDIN-SVHS"), std::string::npos);
}

// Greys stay grey through the 3-3-2 table: every cell without colour
// (U = V = 128) takes a palette entry whose channels differ by at most a
// quarter of a blue step (the palette has no exact greys between black and
// white; channel by channel rounding gave the decoder's black as dark olive,
// 36 36 0, and light greys a blue cast), black is black, white is white.
TEST(HostTablesTest, Index332TableKeepsGreysGrey) {
  std::vector<std::uint8_t> table(32768);
  zolhost::BuildIndex332Table(table.data());
  const auto palette = zolhost::Palette332();
  const auto index = [](int y, int u, int v) { return (y >> 3) << 10 | ((u ^ 0x80) >> 3) << 5 | ((v ^ 0x80) >> 3); };
  for (int y = 0; y < 256; y += 8) {
    const std::uint32_t colour = palette[table[std::size_t(index(y, 128, 128))]];
    const int r = int(colour >> 16), g = int(colour >> 8 & 255), b = int(colour & 255);
    EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 25) << "Y " << y;
    EXPECT_NEAR((r + g + b) / 3, y + 4, 40) << "Y " << y;
  }
  EXPECT_EQ(palette[table[std::size_t(index(16, 128, 128))]], 0x000000u);
  EXPECT_EQ(palette[table[std::size_t(index(255, 128, 128))]], 0xFFFFFFu);
  // Colour still comes through: a strong red is red.
  const std::uint32_t red = palette[table[std::size_t(index(82, 90, 240))]];
  EXPECT_GT(int(red >> 16), 150);
  EXPECT_LT(int(red >> 8 & 255), 80);
}

}  // namespace
