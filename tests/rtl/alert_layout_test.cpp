// The message box's layout and key handling, computed without a console.
#include <gtest/gtest.h>

#include "rtl/alert.h"
#include "rtl/console.h"

namespace cnm {
namespace {

using Lines = std::vector<std::string>;

TEST(AlertSplit, BreaksAtSemicolonsAndAtTheLastBlankWithin58) {
  std::string seventy = std::string(49, 'a') + " " + std::string(20, 'b');  // blank at position 50
  ASSERT_EQ(seventy.size(), 70u);
  struct Case {
    std::string message;
    Lines lines;
  } cases[] = {
      {"one", {"one"}},
      {"one;two;", {"one", "two", ""}},
      {"Error DBFNTX/1001  Open error: as.dbf;(DOS Error 2)", {"Error DBFNTX/1001  Open error: as.dbf", "(DOS Error 2)"}},
      {seventy, {std::string(49, 'a'), std::string(20, 'b')}},
      // No blank within the first 58: broken after character 58.
      {std::string(60, 'x'), {std::string(58, 'x'), "xx"}},
      // A tab is a break too; several blanks before the break all go.
      {std::string(40, 'a') + "\t" + std::string(30, 'b'), {std::string(40, 'a') + "\t", std::string(30, 'b')}},
      {std::string(40, 'a') + "   " + std::string(30, 'b'), {std::string(40, 'a'), std::string(30, 'b')}},
      // A rest still too long is broken again.
      {std::string(57, 'a') + " " + std::string(57, 'b') + " cc", {std::string(57, 'a'), std::string(57, 'b'), "cc"}},
      // Exactly 58 stays whole.
      {std::string(58, 'z'), {std::string(58, 'z')}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitAlertMessage(c.message), c.lines) << c.message;
}

TEST(AlertLayout, OpenErrorBoxOnAn80x25Screen) {
  // Two lines of 37 and 13, three buttons: width max(37 + 2, 8 + 9 + 11 + 2) = 39.
  AlertLayout box = layoutAlert("Error DBFNTX/1001  Open error: as.dbf;(DOS Error 2)", {"Quit", "Retry", "Default"},
                                24, 79);
  EXPECT_EQ(box.width, 39);
  EXPECT_EQ(box.top, 9);     // int((24 - 6) / 2 + 0.5)
  EXPECT_EQ(box.left, 19);   // int((79 - 41) / 2 + 0.5)
  EXPECT_EQ(box.bottom, 14);
  EXPECT_EQ(box.right, 59);
  EXPECT_EQ(box.lineCols, (std::vector<int>{21, 33}));  // 19 + 1 + int(1.5), 19 + 1 + int(13.5)
  EXPECT_EQ(box.buttonRow, 13);
  // First at 19 + 2 + int((39 - 28) / 2) = 26; then 4 after each text's end.
  EXPECT_EQ(box.buttonCols, (std::vector<int>{26, 34, 43}));
}

TEST(AlertLayout, WidthAndPositionRules) {
  struct Case {
    std::string message;
    std::vector<std::string> choices;
    int maxRow, maxCol;
    int width, top, left;
    size_t buttons;
  } cases[] = {
      // One line: 4 more columns of room.
      {"Hello", {"Quit"}, 24, 79, 11, 10, 33, 1},
      // The buttons decide the width: sum(len + 4) + 2.
      {"a;b", {"Quit", "Retry", "Default"}, 24, 79, 30, 9, 24, 3},
      // No choices (and empty ones): the single "Ok".
      {"abc", {}, 24, 79, 9, 10, 34, 1},
      {"abc", {"", ""}, 24, 79, 9, 10, 34, 1},
      // Odd sizes: halves round up at .5.
      {"abcd", {"Quit"}, 23, 80, 10, 9, 34, 1},
      // Bigger than the screen: the box starts off the top-left (truncation toward zero).
      {std::string(58, 'x') + ";" + std::string(58, 'y'), {"Quit"}, 4, 20, 60, 0, -20, 1},
  };
  for (const Case& c : cases) {
    AlertLayout box = layoutAlert(c.message, c.choices, c.maxRow, c.maxCol);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(box.width, c.width);
    EXPECT_EQ(box.top, c.top);
    EXPECT_EQ(box.left, c.left);
    EXPECT_EQ(box.bottom, box.top + static_cast<int>(box.lines.size()) + 3);
    EXPECT_EQ(box.right, box.left + box.width + 1);
    EXPECT_EQ(box.choices.size(), c.buttons);
  }
  EXPECT_EQ(layoutAlert("abc", {}, 24, 79).choices, (std::vector<std::string>{"Ok"}));
}

class AlertKeys : public ::testing::Test {
 protected:
  AlertLayout box = layoutAlert("Error DBFNTX/1001  Open error: as.dbf;(DOS Error 2)", {"Quit", "Retry", "Default"},
                                24, 79);
  int current = 0;
  int chosen = -1;
  AlertKeyResult press(int key, int row = -1, int col = -1) { return alertKey(box, key, row, col, &current, &chosen); }
};

TEST_F(AlertKeys, EnterAndSpaceChooseTheCurrentButton) {
  EXPECT_EQ(press(key::kEnter), AlertKeyResult::kChosen);
  EXPECT_EQ(chosen, 1);
  current = 2;
  EXPECT_EQ(press(key::kSpace), AlertKeyResult::kChosen);
  EXPECT_EQ(chosen, 3);
}

TEST_F(AlertKeys, ArrowsAndTabsMoveAndWrapAround) {
  struct Step {
    int key;
    int current;
  } steps[] = {{key::kLeft, 2},  {key::kLeft, 1},     {key::kRight, 2}, {key::kRight, 0},
               {key::kTab, 1},   {key::kShiftTab, 0}, {key::kShiftTab, 2}};
  for (const Step& s : steps) {
    EXPECT_EQ(press(s.key), AlertKeyResult::kNone);
    EXPECT_EQ(current, s.current) << s.key;
  }
  AlertLayout single = layoutAlert("msg", {"Quit"}, 24, 79);
  int cur = 0, ch = 0;
  for (int k : {key::kLeft, key::kRight, key::kTab, key::kShiftTab}) {
    EXPECT_EQ(alertKey(single, k, -1, -1, &cur, &ch), AlertKeyResult::kNone);
    EXPECT_EQ(cur, 0);
  }
}

TEST_F(AlertKeys, EscFirstLettersAndOtherKeys) {
  EXPECT_EQ(press(key::kEsc), AlertKeyResult::kEscape);
  EXPECT_EQ(press('r'), AlertKeyResult::kChosen);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(press('D'), AlertKeyResult::kChosen);
  EXPECT_EQ(chosen, 3);
  chosen = -1;
  for (int k : {int('x'), int('1'), key::kCtrlC, 0, 300, key::kAltC})
    EXPECT_EQ(press(k), AlertKeyResult::kNone) << k;
  EXPECT_EQ(chosen, -1);
  // The first of several choices with the same letter wins.
  AlertLayout twins = layoutAlert("msg", {"Quit", "Query"}, 24, 79);
  int cur = 0, ch = 0;
  EXPECT_EQ(alertKey(twins, 'q', -1, -1, &cur, &ch), AlertKeyResult::kChosen);
  EXPECT_EQ(ch, 1);
}

TEST_F(AlertKeys, LeftClickOnAButtonIncludingItsBlanks) {
  // Buttons " Quit " 26..31, " Retry " 34..40, " Default " 43..51 on row 13.
  struct Click {
    int row, col;
    AlertKeyResult result;
    int chosen;
  } clicks[] = {{13, 26, AlertKeyResult::kChosen, 1}, {13, 31, AlertKeyResult::kChosen, 1},
                {13, 32, AlertKeyResult::kNone, -1},  {13, 40, AlertKeyResult::kChosen, 2},
                {13, 51, AlertKeyResult::kChosen, 3}, {13, 52, AlertKeyResult::kNone, -1},
                {12, 27, AlertKeyResult::kNone, -1}};
  for (const Click& c : clicks) {
    chosen = -1;
    EXPECT_EQ(press(key::kLeftClick, c.row, c.col), c.result) << c.row << "," << c.col;
    EXPECT_EQ(chosen, c.chosen) << c.row << "," << c.col;
  }
}

}  // namespace
}  // namespace cnm
