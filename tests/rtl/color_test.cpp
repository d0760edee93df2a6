// Colour texts: pairs, the bright marks, numbers, and the five-pair table.
#include <gtest/gtest.h>

#include "rtl/color.h"

namespace cnm {
namespace {

// The foreground sits in the low four bits and the background in the high four, so W+/R is 4 * 16
// + 15 = 79. A plus adds 8 to the foreground, a star adds 8 to the background (W/B* is 0x97), and
// 99 is held to 15.
TEST(ScreenColorTest, PairsGiveTheirAttribute) {
  struct Case {
    const char* text;
    int attr;
  };
  const Case cases[] = {
      {"W+/R", 79},   {"W+/B", 31},  {"W/N", 7},    {"N/W", 0x70}, {"GR/N", 6},   {"gr+/n", 14},
      {"BG/RB", 0x53}, {"W/B*", 0x97}, {"15/1", 0x1F}, {"7/4", 0x47}, {"W", 7},     {"/W", 0x70},
      {"", 0},        {"N+/N", 8},   {"99/0", 15},  {" W / R ", 0x47},
  };
  for (const Case& c : cases) EXPECT_EQ(parseColorPair(c.text), c.attr) << c.text;
}

TEST(ScreenColorTest, TablesKeepDefaultsForPairsLeftOut) {
  EXPECT_EQ(parseColorTable(""), kDefaultColors);
  EXPECT_EQ(parseColorTable("W/N,N/W,N/N,N/N,N/W"), kDefaultColors);
  EXPECT_EQ(parseColorTable("W+/B"), (ColorTable{31, 0x70, 0, 0, 0x70}));
  // Empty pairs keep the default at their place; only the third changes, to 0x40.
  EXPECT_EQ(parseColorTable(",,N/R"), (ColorTable{7, 0x70, 0x40, 0, 0x70}));
  EXPECT_EQ(parseColorTable("R/N,G/N,B/N,W/N,W+/N,GR/N"), (ColorTable{4, 2, 1, 7, 15}));
}

}  // namespace
}  // namespace cnm
