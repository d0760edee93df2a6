// The message box and DEFERROR on a console with a screen (no terminal: the
// test console keeps the cells in memory and takes its keys from the test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "frame/frame.h"
#include "frame/switches.h"
#include "rtl/alert.h"
#include "rtl/console.h"
#include "rtl/errorsys.h"
#include "rtl/keyboard.h"
#include "support/fake_keyboard.h"
#include "support/recording_handler.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

namespace fs = std::filesystem;

// The high half of the byte is the background and the low half the foreground, so 0x4F is bright
// white (F) on red (4).
constexpr uint8_t kBoxAttr = 0x4F;     // W+/R
constexpr uint8_t kButtonAttr = 0x1F;  // W+/B

// The ';' breaks the box text into two lines. The first has 37 characters; with a blank at each
// side and the two frame columns the box is 41 wide, which is why the tests look for columns
// 19..59.
const char kOpenError[] = "Error DBFNTX/1001  Open error: as.dbf;(DOS Error 2)";

Value choices(std::initializer_list<const char*> texts) {
  Array a;
  for (const char* t : texts) a.push_back(Value::text(t));
  return Value::array(a);
}

class ScreenTest : public test::FreshFrameTest {
 protected:
  void SetUp() override {
    // 80 columns is also the row length that seenChar and seenAttr calculate with, so the two must
    // change together. The transfers to a device are ignored; the tests read the cells with
    // SAVESCREEN.
    consoleOpenForTests(24, 80, [](const ConsoleTransfer&) {});
    setCommandLine(1, argv_);
  }
  void TearDown() override {
    // The attached source calls SAVESCREEN, so the keyboard goes before the console does.
    keyboardDetach();
    consoleClose();
  }
  // A keyboard that delivers `events` once, and notes the screen the first
  // time it is asked (the box is drawn by then).
  void attachKeyboard(std::vector<InputEvent> events = {}) {
    // Drops events an earlier case left unread. seen_ is not cleared here: a test that shows
    // several boxes must do that itself.
    keys_.clear();
    for (const InputEvent& ev : events) {
      if (ev.kind == InputEvent::kMouse) keys_.mouse(ev.code, ev.mask, ev.row, ev.col);
      if (ev.kind == InputEvent::kKey) keys_.press(ev.code);
    }
    // Only the first call notes the screen. Later ones find seen_ filled, so they cannot replace
    // the picture of the box.
    keys_.attach([this] {
      if (seen_.empty()) seen_ = SAVESCREEN();
    });
  }
  // Character and attribute of a cell in the noted screen.
  char seenChar(int row, int col) const { return seen_[(row * 80 + col) * 2]; }
  // Two bytes per cell, character first: cell (9, 19) has its character at (9 * 80 + 19) * 2 =
  // 1478 and its attribute at 1479. The cast keeps attributes above 0x7F from turning negative
  // where char is signed.
  uint8_t seenAttr(int row, int col) const { return static_cast<uint8_t>(seen_[(row * 80 + col) * 2 + 1]); }
  std::string seenText(int row, int col, size_t n) const {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += seenChar(row, col + static_cast<int>(i));
    return s;
  }

  // An array and not a literal, because argv takes pointers to writable characters.
  char arg0_[10] = "cnmapper";
  char* argv_[1] = {arg0_};
  test::FakeKeyboard keys_;
  std::string seen_;
};

// Position, cursor shape and nesting are set to recognisable values first, so that the checks at
// the end can tell restored state from defaults.
TEST_F(ScreenTest, AlertDrawsTheBoxAndPutsEverythingBack) {
  DISPOUTAT(10, 0, std::string(80, '#'), "W/N");
  SETPOS(5, 7);
  SETCURSOR(2);
  // One level is already open when ALERT runs; the count must come back to 1 and not to 0.
  DISPBEGIN();
  const std::string before = SAVESCREEN();
  attachKeyboard();
  // The small letter picks "Retry" by its initial. Results count from 1, so the answer is 2.
  putKey('r');
  Value r = ALERT(Value::text(kOpenError), choices({"Quit", "Retry", "Default"}));
  ASSERT_TRUE(r.isNumber());
  EXPECT_EQ(r.asInt(), 2);

  ASSERT_FALSE(seen_.empty());
  // Frame at rows 9..14, columns 19..59 in code page 437, bright white on red.
  EXPECT_EQ(seenText(9, 19, 3), "\xDA\xC4\xC4");
  EXPECT_EQ(seenChar(9, 59), '\xBF');
  EXPECT_EQ(seenChar(12, 19), '\xB3');
  EXPECT_EQ(seenChar(12, 59), '\xB3');
  EXPECT_EQ(seenChar(14, 19), '\xC0');
  EXPECT_EQ(seenChar(14, 59), '\xD9');
  EXPECT_EQ(seenText(14, 20, 2), "\xC4\xC4");
  EXPECT_EQ(seenAttr(9, 19), kBoxAttr);
  EXPECT_EQ(seenAttr(12, 40), kBoxAttr);
  EXPECT_EQ(seenText(10, 20, 39), " Error DBFNTX/1001  Open error: as.dbf ");
  EXPECT_EQ(seenText(11, 20, 39), std::string(13, ' ') + "(DOS Error 2)" + std::string(13, ' '));
  EXPECT_EQ(seenText(13, 26, 26), " Quit    Retry    Default ");
  // The first button is the selected one and covers columns 26..31 in the button colour, blanks
  // included. Column 34 is the first cell of " Retry ", which is not selected and so has the
  // colour of the box.
  EXPECT_EQ(seenAttr(13, 26), kButtonAttr);
  EXPECT_EQ(seenAttr(13, 31), kButtonAttr);
  EXPECT_EQ(seenAttr(13, 34), kBoxAttr);
  // The row of '#' under the box was covered, and comes back.
  EXPECT_EQ(seenChar(10, 18), '#');
  EXPECT_EQ(seenChar(10, 19), '\xB3');

  EXPECT_EQ(SAVESCREEN(), before);
  EXPECT_EQ(ROW(), 5);
  EXPECT_EQ(COL(), 7);
  EXPECT_EQ(SETCURSOR(), 2);
  EXPECT_EQ(DISPCOUNT(), 1);
  DISPEND();
}

// Selection starts at button 1. Left from there wraps to 3; Tab, Shift+Tab, Tab goes 2, 1, 2. 'x'
// begins no choice and is passed over, and Esc gives 0.
TEST_F(ScreenTest, AlertKeysThroughTheKeyboard) {
  struct Case {
    std::vector<int> keys;
    std::vector<InputEvent> mouse;
    int64_t result;
  } cases[] = {
      {{key::kRight, key::kRight, key::kEnter}, {}, 3},
      {{key::kLeft, key::kSpace}, {}, 3},
      {{key::kTab, key::kShiftTab, key::kTab, key::kEnter}, {}, 2},
      {{'x', key::kEsc}, {}, 0},
      {{'d'}, {}, 3},
      // A left click on " Retry " (row 13, columns 34..40).
      {{}, {InputEvent{InputEvent::kMouse, key::kLeftDown, 2, 13, 35}}, 2},
  };
  for (const Case& c : cases) {
    // Keys left in the buffer by one case would answer the box of the next.
    keyboardReset();
    seen_.clear();
    attachKeyboard(c.mouse);
    for (int k : c.keys) putKey(k);
    Value r = ALERT(Value::text(kOpenError), choices({"Quit", "Retry", "Default"}));
    ASSERT_TRUE(r.isNumber());
    EXPECT_EQ(r.asInt(), c.result) << c.mouse.size() << " " << c.keys.size();
  }
}

// The refusals give NIL, which differs from the 0 that Esc gives. The Enter in the buffer would
// answer a box if one came up, and an empty seen_ shows that the source was never asked.
TEST_F(ScreenTest, AlertShowsNothingWithoutKeyboardOrWithNoAlertOrNoMessage) {
  const std::string before = SAVESCREEN();
  EXPECT_TRUE(ALERT(Value::text("msg"), choices({"Quit"})).isNil());  // no keyboard: no wait
  attachKeyboard();
  putKey(key::kEnter);
  EXPECT_TRUE(ALERT(Value()).isNil());
  char noAlert[] = "//NOALERT";
  char* argv[] = {arg0_, noAlert};
  setCommandLine(2, argv);
  EXPECT_TRUE(ALERT(Value::text("msg"), choices({"Quit"})).isNil());
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(SAVESCREEN(), before);
}

// Replaces the box with a recorder: each call notes the message and the choices and hands out the
// next entry of answers_, so these tests see what DEFERROR asks and what it does with the reply.
class DefErrorOnScreen : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    previous_ = setDefErrorAlert([this](const Value& message, const Value& list) {
      messages_.push_back(message.str());
      std::vector<std::string> texts;
      for (const Value& v : list.items()) texts.push_back(v.str());
      choices_.push_back(texts);
      // With no answers left the reply is NIL, which DEFERROR takes as Quit, so one box too many
      // ends the call instead of repeating it.
      Value v = answers_.empty() ? Value() : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      return v;
    });
  }
  void TearDown() override {
    // The recorder captures this fixture, so it must be out of use before the fixture is
    // destroyed.
    setDefErrorAlert(previous_);
    ScreenTest::TearDown();
  }
  // Every second byte is an attribute and is skipped. Trailing blanks are cut, so an empty row
  // compares equal to "".
  std::string screenRow(int row) {
    std::string cells = SAVESCREEN(row, 0, row, 79), text;
    for (size_t i = 0; i < cells.size(); i += 2) text += cells[i];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  test::ScratchDir scratch_;
  AlertFunction previous_;
  std::vector<std::string> messages_;
  std::vector<std::vector<std::string>> choices_;
  std::vector<Value> answers_;
};

using Texts = std::vector<std::string>;

TEST_F(DefErrorOnScreen, ChoicesFollowTheFlags) {
  struct Case {
    int flags;
    Texts choices;
  } cases[] = {{0, {"Quit"}},
               {kCanRetry, {"Quit", "Retry"}},
               {kCanDefault, {"Quit", "Default"}},
               {kCanRetry | kCanDefault, {"Quit", "Retry", "Default"}}};
  for (const Case& c : cases) {
    choices_.clear();
    answers_ = {Value::integer(1)};
    ErrorRecord r = makeError("BASE", gen::kNoVariable, 1003, "PKWIU", c.flags);
    // The answer 1 is Quit and leaves a quit request behind, which must not carry over into the
    // next case.
    clearActionRequest();
    DEFERROR(r);
    ASSERT_EQ(choices_.size(), 1u);
    EXPECT_EQ(choices_[0], c.choices);
  }
  // messages_ is not cleared in the loop, so entry 0 belongs to the first case.
  EXPECT_EQ(messages_[0], "Error BASE/1003  Variable does not exist: PKWIU");
}

TEST_F(DefErrorOnScreen, EscShowsTheBoxAgainAndTheButtonDecides) {
  ErrorRecord r = makeError("DBFNTX", gen::kOpen, 1001, "", kCanRetry | kCanDefault);
  r.FileName = "as.dbf";
  r.OsCode = 2;
  // Each 0 stands for Esc and brings the same box again; the third answer, 2, is Retry. That makes
  // three identical messages.
  answers_ = {Value::integer(0), Value::integer(0), Value::integer(2)};
  Value v = DEFERROR(r);
  EXPECT_TRUE(v.isLogical() && v.asLogical());  // Retry
  EXPECT_EQ(messages_, (Texts(3, kOpenError)));

  answers_ = {Value::integer(3)};
  v = DEFERROR(r);
  // Default and Quit both return false. Only the quit request, the error level and the log tell
  // them apart.
  EXPECT_TRUE(v.isLogical() && !v.asLogical());  // Default
  EXPECT_FALSE(quitRequested());
  EXPECT_EQ(ERRORLEVEL(), 0);
  EXPECT_FALSE(fs::exists("error.log"));
}

TEST_F(DefErrorOnScreen, QuitPrintsTheReportOnTheScreen) {
  for (Value answer : {Value::integer(1), Value()}) {  // "Quit", and no answer at all
    // Both passes must start alike: blank screen, cursor at the top, no quit request, error level
    // 0.
    SCROLL();
    SETPOS(0, 0);
    clearActionRequest();
    ERRORLEVEL(0);
    ErrorRecord r = makeError("DBFNTX", gen::kOpen, 1001, "", kCanRetry | kCanDefault);
    r.FileName = "as.dbf";
    r.OsCode = 2;
    answers_ = {answer};
    Value v = DEFERROR(r);
    EXPECT_TRUE(v.isLogical() && !v.asLogical());
    EXPECT_TRUE(quitRequested());
    EXPECT_EQ(ERRORLEVEL(), 1);
    // The ';' that splits the box text becomes a blank in the printed report.
    EXPECT_EQ(screenRow(1), "Error DBFNTX/1001  Open error: as.dbf (DOS Error 2)");
    EXPECT_EQ(screenRow(2), "");
    EXPECT_EQ(screenRow(3), "Error at ...: (0) in Module:");
    EXPECT_EQ(ROW(), 4);  // the closing empty line
    EXPECT_TRUE(fs::exists("error.log"));
    // Otherwise the second pass would find the log of the first.
    fs::remove("error.log");
  }
}

}  // namespace
}  // namespace cnm
