/*
 * Turns keys with their modifiers into the integer codes INKEY gives, alt() handing Enter, Tab and
 * Backspace on to special(), and sorts finished codes into event-mask bits.
 */
#include "platform/key_codes.h"

#include <cctype>

namespace cnm::key {

int special(int index, int modifiers) {
  modifiers &= kShift | kAlt | kCtrl;
  if (modifiers == 0) {
    switch (index) {
      case kLeftKey: return kLeft;
      case kRightKey: return kRight;
      case kTabKey: return kTab;
      case kEnterKey: return kEnter;
      case kBackspaceKey: return kBackspace;
      case kEscKey: return kEsc;
      case kSpaceKey: return kSpace;
      default: break;
    }
  }
  if (modifiers == kShift && index == kTabKey) return kShiftTab;
  // Listed indexes stay below 32, so modifier sets never overlap: Ctrl+Up is 320 + 32 * 4 + 0 =
  // 448.
  return kSpecialBase + 32 * modifiers + index;
}

int maskBit(int code) {
  switch (code) {
    case kMouseMove: return 1;
    case kLeftDown: return 2;
    case kLeftUp: return 4;
    case kRightDown: return 8;
    case kRightUp: return 16;
    case kMiddleDown:
    case kMiddleUp: return 32;
    case kWheelUp:
    case kWheelDown: return 64;
    // Any code not listed above, even an unknown one, counts as a key press.
    default: return kKeyboardMask;
  }
}

int alt(unsigned char c) {
  // PC scan codes of the letter rows and the digit row.
  static constexpr char kRows[][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kRowStart[] = {16, 30, 44};
  if (c >= '1' && c <= '9') return 256 + 2 + (c - '1');
  if (c == '0') return 256 + 11;
  int up = std::toupper(c);
  // 'c' is folded to 'C', at index 2 of the last row: 256 + 44 + 2 = 302.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (kRows[r][i] == up) return 256 + kRowStart[r] + i;
  switch (c) {
    case '\r': return special(kEnterKey, kAlt);
    case '\t': return special(kTabKey, kAlt);
    case 127:
    case 8: return special(kBackspaceKey, kAlt);
    // Starts above 571, the highest code special() gives a listed key (Space with all modifiers).
    default: return kAltByteBase + c;
  }
}

}  // namespace cnm::key
