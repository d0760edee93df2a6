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
// Key codes: see platform/key_codes.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_device.h"
#include "platform/key_codes.h"

namespace cnm {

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
