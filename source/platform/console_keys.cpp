#include "platform/console_keys.h"

#include "platform/key_codes.h"

namespace cnm::console_keys {
namespace {

// Virtual-key code -> the special key it is, for the keys without a
// character of their own.
struct SpecialKey {
  int vk;
  int index;
};
constexpr SpecialKey kSpecials[] = {
    {kVkBack, key::kBackspaceKey}, {kVkTab, key::kTabKey},       {kVkReturn, key::kEnterKey},
    {kVkEscape, key::kEscKey},     {kVkPrior, key::kPgUp},       {kVkNext, key::kPgDn},
    {kVkEnd, key::kEnd},           {kVkHome, key::kHome},        {kVkLeft, key::kLeftKey},
    {kVkUp, key::kUp},             {kVkRight, key::kRightKey},   {kVkDown, key::kDown},
    {kVkInsert, key::kInsert},     {kVkDelete, key::kDelete},    {kVkClear, key::kCenter},
};

int specialIndex(int vk) {
  if (vk >= kVkF1 && vk <= kVkF12) return key::kF1 + (vk - kVkF1);
  for (const SpecialKey& s : kSpecials)
    if (s.vk == vk) return s.index;
  return -1;
}

bool isModifierOnly(int vk) {
  return vk == kVkShift || vk == kVkControl || vk == kVkMenu || vk == kVkCapital || vk == kVkPause ||
         vk == 144 /* Num Lock */ || vk == 145 /* Scroll Lock */ || vk == 91 || vk == 92 /* Windows keys */ ||
         vk == 93 /* menu key */;
}

bool isLetterOrDigit(int vk) { return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'); }

}  // namespace

int keyCode(int vk, uint8_t ch, uint32_t state) {
  if (isModifierOnly(vk)) return 0;
  bool ctrl = state & (kLeftCtrl | kRightCtrl);
  bool alt = state & (kLeftAlt | kRightAlt);
  bool shift = state & kShiftPressed;
  // AltGr arrives as right Alt with left Ctrl; what it types is a character.
  bool altGr = (state & kRightAlt) && (state & kLeftCtrl);
  if (altGr && ch != 0) return ch;

  int index = specialIndex(vk);
  if (vk == kVkSpace && (ctrl || alt)) index = key::kSpaceKey;
  if (index >= 0) {
    // Enter, Esc, Tab and Backspace carry a character too; the table wins.
    int mods = (shift ? key::kShift : 0) | (alt ? key::kAlt : 0) | (ctrl ? key::kCtrl : 0);
    return key::special(index, mods);
  }
  if (alt && !altGr) {
    if (isLetterOrDigit(vk)) return key::alt(static_cast<unsigned char>(vk));
    if (ch != 0) return key::alt(ch);
    return 0;
  }
  return ch;
}

InputEvent mouseEvent(uint32_t buttons, uint32_t previousButtons, uint32_t flags, int row, int col) {
  InputEvent ev{InputEvent::kMouse, 0, 0, row < 0 ? 0 : row, col < 0 ? 0 : col};
  if (flags & kMouseWheeled) {
    // The wheel's turn is the high word of the button state: up when positive.
    ev.code = static_cast<int16_t>(buttons >> 16) > 0 ? key::kWheelUp : key::kWheelDown;
    ev.mask = key::maskBit(ev.code);
    return ev;
  }
  uint32_t pressed = buttons & ~previousButtons;
  uint32_t released = previousButtons & ~buttons;
  if (pressed & kLeftButton) {
    ev.code = key::kLeftDown;
  } else if (pressed & kRightButton) {
    ev.code = key::kRightDown;
  } else if (pressed & kMiddleButton) {
    ev.code = key::kMiddleDown;
  } else if (released & kLeftButton) {
    ev.code = key::kLeftUp;
  } else if (released & kRightButton) {
    ev.code = key::kRightUp;
  } else if (released & kMiddleButton) {
    ev.code = key::kMiddleUp;
  } else if ((flags & kDoubleClick) && (buttons & kLeftButton)) {
    ev.code = key::kLeftDown;  // the second press of a double click
  } else if (flags & kMouseMoved) {
    ev.code = key::kMouseMove;
  } else {
    ev.kind = InputEvent::kIgnored;
    return ev;
  }
  ev.mask = key::maskBit(ev.code);
  return ev;
}

}  // namespace cnm::console_keys
