// The key decoder: bytes from a terminal in, key codes out.
//
// Understands what common terminals send (xterm, VT100/VT220, the Linux
// console, rxvt, tmux and screen):
//
//   printable bytes, control bytes   the byte's code (DEL, the Backspace key,
//                                    gives 8; NUL, Ctrl+Space, a code of its
//                                    own); on a UTF-8 terminal a typed
//                                    character gives its code page 437 byte
//                                    ("?" for one that the page lacks)
//   ESC [ ... final, ESC O final     cursor, editing and function keys, with
//                                    xterm's modifier parameter (";2" Shift,
//                                    ";3" Alt, ";5" Ctrl ...) or rxvt's
//                                    "$" (Shift) "^" (Ctrl) "@" (both)
//   ESC [ [ A..E                     F1..F5 of the Linux console
//   ESC [ < b ; x ; y M / m          mouse press / release (extended form)
//   ESC [ M b x y                    mouse, the original form
//   ESC x                            Alt+x
//   ESC alone                        Esc, once kEscWaitMs pass with nothing
//                                    after it (a sequence arrives at once)
//
// Key codes: see the key:: constants in rtl/console.h and below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/console.h"

namespace cnm {

namespace key {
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
}  // namespace key

struct InputEvent {
  enum Kind { kNone, kKey, kMouse, kIgnored };
  Kind kind = kNone;  // kNone: nothing complete yet; kIgnored: bytes eaten, no key
  int code = 0;
  int mask = 0;       // the event-mask bit of a mouse event
  int row = 0, col = 0;  // mouse position, 0-based
};

inline constexpr uint64_t kEscWaitMs = 100;

class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}

  // Adds bytes that arrived at time `nowMs`.
  void feed(std::string_view bytes, uint64_t nowMs);

  // The next event. An unfinished sequence (a lone ESC among them) waits
  // until kEscWaitMs have passed since the last bytes came; then a lone ESC
  // is Esc, ESC [ and ESC O are Alt+[ and Alt+O, and a longer stub is
  // dropped.
  InputEvent next(uint64_t nowMs);

  // Bytes waiting to be decoded.
  size_t pending() const { return buf_.size(); }
  void clear() { buf_.clear(); }

 private:
  enum class Parse { kDone, kIncomplete };
  Parse decodeEscape(InputEvent* ev, size_t* used) const;
  Parse decodeCsi(InputEvent* ev, size_t* used) const;
  Parse decodeSs3(InputEvent* ev, size_t* used) const;
  Parse decodeUtf8(InputEvent* ev, size_t* used) const;

  bool utf8_;
  std::string buf_;
  uint64_t lastFeedMs_ = 0;
};

// Finds the terminal's answer to a cursor position request (ESC [ row ; col
// R, 1-based) in `bytes`, removes it and gives the position 0-based. Keys
// typed around it stay in `bytes`. False when no answer is there.
bool takeCursorReport(std::string* bytes, int* row, int* col);

}  // namespace cnm
