// The cell screen: writing, clipping, the changed rectangle, scrolling,
// saving and restoring cells, cursor and nesting.
#include "rtl/screen.h"

#include <gtest/gtest.h>

namespace cnm {
namespace {

std::string rowText(const Screen& s, int row) {
  std::string out;
  for (int x = 0; x < s.cols(); ++x) out += static_cast<char>(s.at(row, x).ch);
  return out;
}

void expectRect(Rect r, int top, int left, int bottom, int right) {
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.bottom, bottom);
  EXPECT_EQ(r.right, right);
}

TEST(CellScreenTest, StartsBlankWithNothingChanged) {
  Screen s;
  s.reset(3, 4, 0x1F);
  EXPECT_TRUE(s.present());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.at(y, x), (Cell{' ', 0x1F}));
  EXPECT_TRUE(s.changed().empty());
  EXPECT_EQ(s.shape(), 1);

  s.reset(0, 80, 7);  // no screen at all
  EXPECT_FALSE(s.present());
  EXPECT_EQ(s.rows(), 0);
  EXPECT_EQ(s.cols(), 0);
}

TEST(CellScreenTest, PutTextCutsAtTheEdgesAndGrowsTheChangedRectangle) {
  Screen s;
  s.reset(3, 5, 7);
  s.putText(1, 3, "abcdef", 0x4F);
  EXPECT_EQ(rowText(s, 1), "   ab");
  EXPECT_EQ(s.at(1, 3).attr, 0x4F);
  expectRect(s.changed(), 1, 3, 1, 4);

  s.putText(2, -2, "xyz", 7);  // starts left of the screen
  EXPECT_EQ(rowText(s, 2), "z    ");
  expectRect(s.changed(), 1, 0, 2, 4);

  s.putText(5, 0, "off", 7);  // below the screen
  s.putText(0, 9, "off", 7);  // right of it
  expectRect(s.takeChanged(), 1, 0, 2, 4);
  EXPECT_TRUE(s.changed().empty());
}

TEST(CellScreenTest, ScrollUpLosesTheTopRowAndBlanksTheBottomInTheColour) {
  Screen s;
  s.reset(3, 3, 7);
  s.putText(0, 0, "aaa", 7);
  s.putText(1, 0, "bbb", 7);
  s.putText(2, 0, "ccc", 7);
  s.takeChanged();
  s.scrollUp(1, 0x20);
  EXPECT_EQ(rowText(s, 0), "bbb");
  EXPECT_EQ(rowText(s, 1), "ccc");
  EXPECT_EQ(rowText(s, 2), "   ");
  EXPECT_EQ(s.at(2, 1).attr, 0x20);
  expectRect(s.changed(), 0, 0, 2, 2);

  s.scrollUp(10, 7);  // more than the screen: all blank
  for (int y = 0; y < 3; ++y) EXPECT_EQ(rowText(s, y), "   ");
}

TEST(CellScreenTest, SaveAndRestoreARectangleAsTwoBytesPerCell) {
  Screen s;
  s.reset(4, 6, 7);
  s.putText(1, 1, "ab", 0x4F);
  s.putText(2, 1, "cd", 0x1F);
  std::string saved = s.save(Rect{1, 1, 2, 2});
  EXPECT_EQ(saved, std::string("a\x4F" "b\x4F" "c\x1F" "d\x1F"));

  s.fill(Rect{0, 0, 3, 5}, Cell{'.', 7});
  s.takeChanged();
  s.restore(Rect{1, 1, 2, 2}, saved);
  EXPECT_EQ(rowText(s, 1), ".ab...");
  EXPECT_EQ(rowText(s, 2), ".cd...");
  EXPECT_EQ(s.at(2, 2).attr, 0x1F);
  expectRect(s.changed(), 1, 1, 2, 2);

  // A rectangle reaching off the screen is cut the same way both times.
  std::string edge = s.save(Rect{3, 4, 9, 9});
  EXPECT_EQ(edge.size(), 2u * 2u);
  // A short text fills only the cells it covers.
  s.restore(Rect{0, 0, 0, 5}, std::string("xy") + "z");
  EXPECT_EQ(rowText(s, 0), "x.....");
}

TEST(CellScreenTest, CursorStaysOnTheScreenAndUnknownShapesCountAsOne) {
  Screen s;
  s.reset(5, 10, 7);
  s.setCursor(99, -3);
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 0);
  for (int shape : {0, 1, 2, 3, 4}) {
    s.setShape(shape);
    EXPECT_EQ(s.shape(), shape);
  }
  s.setShape(7);
  EXPECT_EQ(s.shape(), 1);
  s.setShape(-1);
  EXPECT_EQ(s.shape(), 1);
}

TEST(CellScreenTest, NestingNeverGoesBelowZero) {
  Screen s;
  s.reset(2, 2, 7);
  s.dispBegin();
  s.dispBegin();
  EXPECT_EQ(s.dispCount(), 2);
  s.dispEnd();
  s.dispEnd();
  s.dispEnd();
  EXPECT_EQ(s.dispCount(), 0);
}

}  // namespace
}  // namespace cnm
