// The translation of console input records into the key codes of
// platform/key_codes.h, by tables: the records' virtual-key codes, the
// character they carry and the state of the modifier keys. Plain data and
// arithmetic, no system headers, so that both builds test it.
#pragma once

#include <cstdint>

#include "platform/console_device.h"

namespace cnm::console_keys {

// Virtual-key codes the tables name.
inline constexpr int kVkBack = 8, kVkTab = 9, kVkClear = 12, kVkReturn = 13;
inline constexpr int kVkShift = 16, kVkControl = 17, kVkMenu = 18, kVkPause = 19, kVkCapital = 20;
inline constexpr int kVkEscape = 27, kVkSpace = 32;
inline constexpr int kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36;
inline constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;
inline constexpr int kVkInsert = 45, kVkDelete = 46;
inline constexpr int kVkF1 = 112, kVkF12 = 123;

// Control-key state bits of a key or mouse record.
inline constexpr uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004, kLeftCtrl = 0x0008;
inline constexpr uint32_t kShiftPressed = 0x0010;

// Button state bits and event flags of a mouse record.
inline constexpr uint32_t kLeftButton = 0x0001, kRightButton = 0x0002, kMiddleButton = 0x0004;
inline constexpr uint32_t kMouseMoved = 0x0001, kDoubleClick = 0x0002, kMouseWheeled = 0x0004;

// The key code of a key press: `vk` the virtual-key code, `ch` the
// character byte the record carries (0 for none), `state` the control-key
// state. 0 for a press that gives no key (Shift, Ctrl or Alt alone, Caps
// Lock, a key without a character outside the tables).
//
//   special keys (cursor, editing, function keys, Backspace, Tab, Esc,
//   Enter; Space with Ctrl or Alt)      key::special by modifier: Shift,
//                                        Alt (left or right), Ctrl
//   Alt with a letter or a digit        key::alt of the key's letter or digit
//   AltGr (right Alt with Ctrl)         the character it types, if any
//   Alt with another character          key::alt of the character
//   any other character                 the character (Ctrl+letter gives its
//                                        control code: Ctrl+C is 3)
int keyCode(int vk, uint8_t ch, uint32_t state);

// A mouse record as an input event: `buttons` and `flags` as the record
// gives them, `previousButtons` the buttons held at the record before (a
// press or a release is a change between the two). An event of kind
// kIgnored when nothing the event mask knows happened.
InputEvent mouseEvent(uint32_t buttons, uint32_t previousButtons, uint32_t flags, int row, int col);

}  // namespace cnm::console_keys
