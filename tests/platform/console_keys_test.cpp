// The console's input records become the same key codes the terminal's
// bytes do: by virtual-key code, character and modifier state.
#include "platform/console_keys.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"

namespace cnm {
namespace {

using namespace console_keys;

// The rows pin down how modifiers combine: right Alt alone with D is an Alt code, but right Alt
// together with left Ctrl is AltGr, so the typed character 0xA5 comes through unchanged. Ctrl+C
// must arrive as a key code like any other.
TEST(ConsoleKeysTest, KeyRecordsGiveTheCodesTheSystemReliesOn) {
  struct Case {
    int vk;
    // An int, so that 0xA5 fits whether or not plain char is signed; the call below narrows it to
    // a byte.
    int ch;
    // Modifier bits, combined with |. The 0x100 in the Right row must leave the code as it is.
    uint32_t state;
    // 0 is expected where a modifier or lock key is pressed alone.
    int code;
    const char* what;
  } cases[] = {
      {'Q', 'q', 0, 'q', "a letter"},
      {'Q', 'Q', kShiftPressed, 'Q', "a letter with Shift"},
      {kVkReturn, 13, 0, key::kEnter, "Enter"},
      {kVkEscape, 0, 0, key::kEsc, "Esc without a character"},
      {kVkEscape, 27, 0, key::kEsc, "Esc with its character"},
      {kVkSpace, ' ', 0, key::kSpace, "Space"},
      {kVkTab, 9, 0, key::kTab, "Tab"},
      {kVkTab, 9, kShiftPressed, key::kShiftTab, "Shift+Tab"},
      {kVkLeft, 0, 0, key::kLeft, "Left"},
      {kVkRight, 0, 0x100, key::kRight, "Right (an enhanced key)"},
      {'C', 3, kLeftCtrl, key::kCtrlC, "Ctrl+C is an ordinary key"},
      {'C', 'c', kLeftAlt, key::kAltC, "Alt+C"},
      {'C', 'C', kLeftAlt | kShiftPressed, key::kAltC, "Alt+Shift+C"},
      {'D', 'd', kRightAlt, key::kAltD, "Alt+D with the right Alt"},
      {'A', static_cast<int>(0xA5), kRightAlt | kLeftCtrl, 0xA5, "AltGr types its character"},
      {kVkBack, 8, 0, key::kBackspace, "Backspace"},
      {kVkF1, 0, 0, key::special(key::kF1, 0), "F1"},
      {kVkF12, 0, kShiftPressed, key::special(key::kF12, key::kShift), "Shift+F12"},
      {kVkUp, 0, kLeftCtrl, key::special(key::kUp, key::kCtrl), "Ctrl+Up"},
      {kVkDelete, 0, kLeftAlt, key::special(key::kDelete, key::kAlt), "Alt+Delete"},
      {kVkSpace, 0, kLeftCtrl, key::special(key::kSpaceKey, key::kCtrl), "Ctrl+Space"},
      {106, '*', 0, '*', "a keypad operator gives its character"},
      {kVkShift, 0, kShiftPressed, 0, "Shift alone"},
      {kVkControl, 0, kLeftCtrl, 0, "Ctrl alone"},
      {kVkMenu, 0, kLeftAlt, 0, "Alt alone"},
      {kVkCapital, 0, 0, 0, "Caps Lock"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyCode(c.vk, static_cast<uint8_t>(c.ch), c.state), c.code) << c.what;
  }
}

TEST(ConsoleKeysTest, KeysAgreeWithTheTerminalsAltAndSpecialCodes) {
  // Alt with any letter or digit is key::alt of it, however the character
  // came (lower case, upper case, none).
  for (int vk = 'A'; vk <= 'Z'; ++vk) {
    // vk + 32 is the lower-case letter, 'A' (65) giving 'a' (97), while the expected code is built
    // from the upper-case one.
    EXPECT_EQ(keyCode(vk, static_cast<uint8_t>(vk + 32), kLeftAlt), key::alt(static_cast<unsigned char>(vk)));
    // With character 0 the letter can come only from the virtual-key code.
    EXPECT_EQ(keyCode(vk, 0, kLeftAlt), key::alt(static_cast<unsigned char>(vk)));
  }
  for (int vk = '0'; vk <= '9'; ++vk) EXPECT_EQ(keyCode(vk, static_cast<uint8_t>(vk), kLeftAlt), key::alt(static_cast<unsigned char>(vk)));
  // 189 is no ASCII code, so here the result has to come from the character.
  EXPECT_EQ(keyCode(189, '-', kLeftAlt), key::alt('-'));  // Alt with another character
}

// A press is a button bit in buttons that previous lacks, a release the reverse. The wheel's
// direction is the sign of the upper 16 bits: 0x0078 is 120, up; 0xFF88 is -120, down.
TEST(ConsoleKeysTest, MouseRecordsGiveCodesWithTheirMaskBits) {
  struct Case {
    uint32_t buttons, previous, flags;
    // Each mask is a single bit; both wheel directions share 64.
    int code, mask;
  } cases[] = {
      {kLeftButton, 0, 0, key::kLeftDown, 2},
      {0, kLeftButton, 0, key::kLeftUp, 4},
      {kRightButton, 0, 0, key::kRightDown, 8},
      {0, kRightButton, 0, key::kRightUp, 16},
      {kMiddleButton, 0, 0, key::kMiddleDown, 32},
      {kLeftButton, kLeftButton, kDoubleClick, key::kLeftDown, 2},
      {0, 0, kMouseMoved, key::kMouseMove, 1},
      {0x00780000u, 0, kMouseWheeled, key::kWheelUp, 64},
      {0xFF880000u, 0, kMouseWheeled, key::kWheelDown, 64},
  };
  for (const Case& c : cases) {
    // Row and column differ so that swapping them would fail.
    InputEvent ev = mouseEvent(c.buttons, c.previous, c.flags, 13, 35);
    EXPECT_EQ(ev.kind, InputEvent::kMouse);
    EXPECT_EQ(ev.code, c.code);
    EXPECT_EQ(ev.mask, c.mask);
    EXPECT_EQ(ev.row, 13);
    EXPECT_EQ(ev.col, 35);
  }
  // The same buttons as in the double-click row, so only the flag makes that one a press.
  EXPECT_EQ(mouseEvent(kLeftButton, kLeftButton, 0, 0, 0).kind, InputEvent::kIgnored);  // nothing changed
}

}  // namespace
}  // namespace cnm
