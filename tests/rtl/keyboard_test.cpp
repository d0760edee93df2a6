// The keyboard without a console device: a fake event source stands in for
// it. INKEY, the polls, the cancel keys and the break flag.
#include "rtl/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/settings.h"
#include "platform/console_device.h"
#include "rtl/console.h"
#include "support/fake_keyboard.h"

namespace cnm {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetFrameForTests();
    keyboardReset();
    keys_.attach();
    err_ = std::tmpfile();
    ASSERT_NE(err_, nullptr);
    setErrorOutputFd(fileno(err_));
  }
  void TearDown() override {
    keyboardDetach();
    keyboardReset();
    resetFrameForTests();
    std::fclose(err_);
  }

  // Keys typed, one event per character.
  void type(const std::string& chars) {
    for (char c : chars) keys_.press(static_cast<unsigned char>(c));
  }
  void press(int code) { keys_.press(code); }

  std::string errorText() {
    std::fflush(err_);
    std::rewind(err_);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, err_)) > 0) out.append(buf, n);
    return out;
  }

  test::FakeKeyboard keys_;
  FILE* err_ = nullptr;
};

TEST_F(KeyboardTest, AWaitingKeyEndsTheWaitAndCtrlCIsJustAKey) {
  type("\x03x");
  EXPECT_EQ(INKEY(10), 3);
  EXPECT_EQ(INKEY(10), 'x');
  EXPECT_FALSE(quitRequested());
  EXPECT_EQ(errorText(), "");
  EXPECT_EQ(INKEY(), 0);  // no argument: no wait
}

TEST_F(KeyboardTest, AltCEndsTheRunWithTheCancelLines) {
  int got = -1;
  {
    ProcScope job("JOB");
    job.at(60);
    {
      ProcScope inner("INNER");
      inner.at(7);
      press(key::kAltC);
      got = INKEY(10);
    }
  }
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(quitRequested());
  EXPECT_EQ(errorText(), "\nCancelled at: INKEY (0)\nINNER (7)\nJOB (60)\n");
  clearActionRequest();
  EXPECT_EQ(INKEY(), 3);  // the cancel key stays in the buffer as 3
}

TEST_F(KeyboardTest, TheBreakSignalCancelsOnlyWithCancelOn) {
  consoleDeviceRaiseBreak();
  EXPECT_EQ(INKEY(10), 0);
  EXPECT_TRUE(quitRequested());
  EXPECT_EQ(errorText(), "\nCancelled at: INKEY (0)\n");

  clearActionRequest();
  INKEY();  // takes the 3 left behind
  settings().Cancel = false;
  consoleDeviceRaiseBreak();
  EXPECT_EQ(INKEY(), 0);  // dropped
  EXPECT_FALSE(quitRequested());
  press(key::kAltC);
  EXPECT_EQ(INKEY(), key::kAltC);  // an ordinary key without Cancel
}

TEST_F(KeyboardTest, AltDIsDroppedUnderDebug) {
  settings().Debug = true;
  press(key::kAltD);
  EXPECT_EQ(INKEY(), 0);
  settings().Debug = false;
  press(key::kAltD);
  EXPECT_EQ(INKEY(), key::kAltD);
}

TEST_F(KeyboardTest, TheEntryPollStoresKeysAndActsOnCancelKeys) {
  type("x");
  entryPoll();
  press(key::kAltD);
  entryPoll();  // Alt+D: always dropped here
  settings().Cancel = false;
  press(key::kAltC);
  entryPoll();  // Alt+C without Cancel: dropped here
  EXPECT_FALSE(quitRequested());
  EXPECT_EQ(INKEY(), 'x');
  EXPECT_EQ(INKEY(), 0);

  settings().Cancel = true;
  press(key::kAltC);
  {
    ProcScope busy("BUSY");
    busy.at(12);
    entryPoll();
  }
  EXPECT_TRUE(quitRequested());
  EXPECT_EQ(errorText(), "\nCancelled at: BUSY (12)\n");
}

TEST_F(KeyboardTest, MouseEventsPassOnlyWhenTheMaskAsks) {
  keys_.mouse(key::kLeftDown, 2, 2, 4);
  EXPECT_EQ(INKEY(), 0);  // default mask: key presses only
  EXPECT_EQ(MROW(), 2);
  EXPECT_EQ(MCOL(), 4);
  keys_.mouse(key::kLeftDown, 2, 3, 8);
  EXPECT_EQ(INKEY(std::nullopt, 255), key::kLeftClick);
  EXPECT_EQ(MROW(), 3);
  EXPECT_EQ(MCOL(), 8);
  keys_.mouse(key::kLeftUp, 4, 3, 8);
  EXPECT_EQ(INKEY(std::nullopt, 2), 0);  // a release with only presses asked for
}

// A click read for the failure box (mask 255) comes as press and release
// together: the box takes the press, and the release, read by the same
// wait, must not reach a later wait for keys only. Mouse codes that a
// wait does not ask for neither end it nor come out of it; keys behind
// them do.
TEST_F(KeyboardTest, MouseCodesLeftInTheBufferReachOnlyAWaitThatAsksForThem) {
  const InputEvent move{InputEvent::kMouse, key::kMouseMove, 1, 3, 8};
  const InputEvent wheel{InputEvent::kMouse, key::kWheelUp, 64, 3, 8};
  const InputEvent x{InputEvent::kKey, 'x', 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<InputEvent> after;  // read together with the click
    int laterMask;
    std::vector<int> laterKeys;  // what later waits return, in turn
  } cases[] = {
      {"the release alone, keys asked for", {}, 128, {0}},
      {"the release, then a key", {x}, 128, {'x', 0}},
      {"a move and a wheel turn, then a key", {move, wheel, x}, 128, {'x', 0}},
      {"the release, releases asked for", {}, 4, {key::kLeftUp, 0}},
      {"the release, every event asked for", {x}, 255, {key::kLeftUp, 'x', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keyboardReset();
    keys_.clear();
    keys_.mouse(key::kLeftDown, 2, 3, 8);
    keys_.mouse(key::kLeftUp, 4, 3, 8);
    for (const InputEvent& ev : c.after) {
      if (ev.kind == InputEvent::kMouse) keys_.mouse(ev.code, ev.mask, ev.row, ev.col);
      else keys_.press(ev.code);
    }
    EXPECT_EQ(INKEY(0, 255), key::kLeftClick);
    for (int expected : c.laterKeys) EXPECT_EQ(INKEY(0.05, c.laterMask), expected);
  }
}

TEST_F(KeyboardTest, WaitWithoutLimitEndsWithAKeyOrAtOnceWithoutKeyboard) {
  type("k");
  EXPECT_EQ(INKEY(0), 'k');
  keyboardDetach();
  EXPECT_EQ(INKEY(0), 0);  // nothing could ever end that wait: no wait at all
}

TEST_F(KeyboardTest, AQuitRequestEndsTheWaitAtOnce) {
  internal::QUIT();
  type("x");
  EXPECT_EQ(INKEY(10), 0);
  EXPECT_EQ(INKEY(0), 0);
}

TEST_F(KeyboardTest, FortyNineTypedKeysWaitAndTheFiftiethIsDropped) {
  for (int i = 0; i < 50; ++i) {
    type(std::string(1, static_cast<char>('A' + i % 26)));
    pollKeyboard(settings().KeyEventMask);
  }
  for (int i = 0; i < 49; ++i) EXPECT_EQ(INKEY(), 'A' + i % 26) << i;
  EXPECT_EQ(INKEY(), 0);

  settings().KeyBufferSize = 3;  // the ring follows the setting
  EXPECT_TRUE(putKey(1));
  EXPECT_TRUE(putKey(2));
  EXPECT_FALSE(putKey(3));
}

}  // namespace
}  // namespace cnm
