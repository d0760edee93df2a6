// The key codes INKEY gives, shared by every keyboard reader (the terminal
// decoder and the console's input records).
#pragma once

namespace cnm::key {

// Codes the job and the failure report rely on.
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kSpace = 32;
inline constexpr int kTab = 9;
inline constexpr int kShiftTab = 271;
inline constexpr int kLeft = 19;
inline constexpr int kRight = 4;
inline constexpr int kCtrlC = 3;
inline constexpr int kAltC = 302;
inline constexpr int kAltD = 288;
inline constexpr int kBreak = 256;
inline constexpr int kLeftClick = 1002;

// Keys without a character of their own: kSpecialBase + 32 * modifiers +
// index, modifiers Shift 1, Alt 2, Ctrl 4 (Meta counts as Alt). The listed
// codes of Left, Right, Tab, Shift+Tab, Enter, Backspace and Esc take
// precedence for the unmodified keys.
inline constexpr int kSpecialBase = 320;
enum Special : int {
  kUp, kDown, kRightKey, kLeftKey, kHome, kEnd, kPgUp, kPgDn, kInsert, kDelete, kCenter,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kTabKey, kEnterKey, kBackspaceKey, kEscKey, kSpaceKey,
};
inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
int special(int index, int modifiers);

inline constexpr int kBackspace = 8;
// Alt with a letter or a digit: 256 + the key's PC scan code (Alt+C 302,
// Alt+D 288, letters with or without Shift). Alt with another byte:
// kAltByteBase + the byte.
int alt(unsigned char c);
inline constexpr int kAltByteBase = 576;

// Mouse codes and the event-mask bit that lets each through.
inline constexpr int kMouseMove = 1001;     // mask 1
inline constexpr int kLeftDown = 1002;      // mask 2
inline constexpr int kLeftUp = 1003;        // mask 4
inline constexpr int kRightDown = 1004;     // mask 8
inline constexpr int kRightUp = 1005;       // mask 16
inline constexpr int kMiddleDown = 1008;    // mask 32
inline constexpr int kMiddleUp = 1009;      // mask 32
inline constexpr int kWheelUp = 1014;       // mask 64
inline constexpr int kWheelDown = 1015;     // mask 64
inline constexpr int kKeyboardMask = 128;   // key presses

// The event-mask bit that lets `code` through: a mouse code's own bit,
// kKeyboardMask for every key.
int maskBit(int code);

}  // namespace cnm::key
