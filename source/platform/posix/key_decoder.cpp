/*
 * Turns the raw bytes of a terminal into key and mouse events. feed() appends bytes to one buffer
 * and notes when they came; next() looks at the first byte, hands the buffer to the decoder for an
 * escape sequence or a UTF-8 character, and removes what was used. The decoders are const: they
 * fill in the event and the used length only when they return kDone, so an incomplete sequence
 * stays whole for the next call. takeCursorReport() stands apart and works on a caller's string
 * before those bytes reach a decoder.
 */
#include "platform/posix/key_decoder.h"

#include <cctype>
#include <vector>

#include "platform/posix/cp437.h"

namespace cnm {

namespace {

constexpr char kEscape = 0x1b;
constexpr size_t kMaxSequence = 32;  // a longer "sequence" is garbage

InputEvent keyEvent(int code) { return InputEvent{InputEvent::kKey, code, 0, 0, 0}; }
InputEvent ignored() { return InputEvent{InputEvent::kIgnored, 0, 0, 0, 0}; }

// xterm's modifier parameter (1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8).
int modifiersOf(int param) {
  // An absent parameter comes as 0 or 1, and both mean no modifier.
  if (param < 2) return 0;
  int m = param - 1;
  // The low three bits pass through as they are and Meta is folded into Alt: 5 gives 4 (Ctrl), 10
  // gives 9, which is Shift with Alt.
  return (m & 7) | ((m & 8) ? key::kAlt : 0);
}

// A single byte that is not ESC.
int plainKey(unsigned char b) {
  if (b == 0) return key::special(key::kSpaceKey, key::kCtrl);
  if (b == 127) return key::kBackspace;
  return b;
}

// The key of "ESC [ n ~" (and rxvt's "$", "^", "@" forms), -1 if unknown.
int tildeKey(int n) {
  switch (n) {
    case 1: case 7: return key::kHome;
    case 2: return key::kInsert;
    case 3: return key::kDelete;
    case 4: case 8: return key::kEnd;
    case 5: return key::kPgUp;
    case 6: return key::kPgDn;
    case 11: return key::kF1;
    case 12: return key::kF2;
    case 13: return key::kF3;
    case 14: return key::kF4;
    case 15: return key::kF5;
    case 17: return key::kF6;
    case 18: return key::kF7;
    case 19: return key::kF8;
    case 20: return key::kF9;
    case 21: return key::kF10;
    case 23: return key::kF11;
    case 24: return key::kF12;
    default: return -1;
  }
}

// The key of a final letter shared by CSI and SS3 sequences, -1 if none.
int letterKey(char f) {
  switch (f) {
    case 'A': return key::kUp;
    case 'B': return key::kDown;
    case 'C': return key::kRightKey;
    case 'D': return key::kLeftKey;
    case 'H': return key::kHome;
    case 'F': return key::kEnd;
    case 'E': return key::kCenter;
    case 'P': return key::kF1;
    case 'Q': return key::kF2;
    case 'R': return key::kF3;
    case 'S': return key::kF4;
    default: return -1;
  }
}

// A mouse report: button byte as in the extended form, 1-based position.
InputEvent mouseEvent(int b, int x, int y, bool release) {
  // Reports count from 1 and events from 0; a position of 0 in a report is held at the first row
  // or column.
  InputEvent ev{InputEvent::kMouse, 0, 0, y - 1, x - 1};
  if (ev.row < 0) ev.row = 0;
  if (ev.col < 0) ev.col = 0;
  if (b & 64) {  // wheel: a press only
    if (release) return ignored();
    ev.code = (b & 1) ? key::kWheelDown : key::kWheelUp;
  } else if (b & 32) {
    ev.code = key::kMouseMove;
  } else {
    // The low two bits name the button. Bits 4, 8 and 16 of the button byte are not looked at, so
    // a click with a modifier held counts as a plain click.
    switch (b & 3) {
      case 0: ev.code = release ? key::kLeftUp : key::kLeftDown; break;
      case 1: ev.code = release ? key::kMiddleUp : key::kMiddleDown; break;
      case 2: ev.code = release ? key::kRightUp : key::kRightDown; break;
      default: ev.code = key::kLeftUp; break;  // original form: release of some button
    }
  }
  ev.mask = key::maskBit(ev.code);
  return ev;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, uint64_t nowMs) {
  // An empty feed must not restart the wait that turns a lone ESC into Esc.
  if (bytes.empty()) return;
  buf_.append(bytes);
  lastFeedMs_ = nowMs;
}

InputEvent KeyDecoder::next(uint64_t nowMs) {
  if (buf_.empty()) return InputEvent{};
  // The difference is unsigned, so nowMs must come from the same clock as the time given to feed()
  // and not lie before it; otherwise it wraps and the wait ends at once.
  bool timedOut = nowMs - lastFeedMs_ >= kEscWaitMs;
  InputEvent ev;
  size_t used = 0;
  unsigned char b = static_cast<unsigned char>(buf_[0]);
  Parse p;
  if (b == kEscape) {
    p = decodeEscape(&ev, &used);
  } else if (utf8_ && b >= 0x80) {
    p = decodeUtf8(&ev, &used);
  } else {
    ev = keyEvent(plainKey(b));
    used = 1;
    p = Parse::kDone;
  }
  // An incomplete sequence always reaches to the end of the buffer, so after the wait the whole
  // buffer can go without losing a later key. The only incomplete stubs of two bytes that start
  // with ESC are ESC [ and ESC O.
  if (p == Parse::kIncomplete) {
    if (!timedOut) return InputEvent{};
    if (buf_.size() == 1 && b == kEscape) {
      ev = keyEvent(key::kEsc);
    } else if (buf_.size() == 2 && b == kEscape) {
      ev = keyEvent(key::alt(static_cast<unsigned char>(buf_[1])));
    } else {
      ev = ignored();
    }
    used = buf_.size();
  }
  buf_.erase(0, used);
  return ev;
}

KeyDecoder::Parse KeyDecoder::decodeEscape(InputEvent* ev, size_t* used) const {
  if (buf_.size() < 2) return Parse::kIncomplete;
  unsigned char c = static_cast<unsigned char>(buf_[1]);
  if (c == '[') return decodeCsi(ev, used);
  if (c == 'O') return decodeSs3(ev, used);
  // Only one byte is used, as the second ESC may begin a sequence: ESC ESC [ A gives Esc and then
  // Up.
  if (c == kEscape) {  // Esc pressed twice: the first is Esc
    *ev = keyEvent(key::kEsc);
    *used = 1;
    return Parse::kDone;
  }
  *ev = keyEvent(key::alt(c));
  *used = 2;
  return Parse::kDone;
}

KeyDecoder::Parse KeyDecoder::decodeCsi(InputEvent* ev, size_t* used) const {
  const std::string& s = buf_;
  if (s.size() < 3) return Parse::kIncomplete;
  if (s[2] == '[') {  // Linux console F1..F5
    if (s.size() < 4) return Parse::kIncomplete;
    *used = 4;
    char f = s[3];
    *ev = (f >= 'A' && f <= 'E') ? keyEvent(key::special(key::kF1 + (f - 'A'), 0)) : ignored();
    return Parse::kDone;
  }
  if (s[2] == 'M') {  // mouse, original form: three bytes offset by 32
    if (s.size() < 6) return Parse::kIncomplete;
    *used = 6;
    // The release flag is set for button bits 3 without the wheel bit. The bytes 32, 33, 33 give b
    // = 0, x = 1, y = 1: left button down in the top left cell. A first byte of 35 gives b = 3, a
    // release.
    int b = static_cast<unsigned char>(s[3]) - 32;
    int x = static_cast<unsigned char>(s[4]) - 32;
    int y = static_cast<unsigned char>(s[5]) - 32;
    *ev = mouseEvent(b, x, y, (b & 3) == 3 && !(b & 64));
    return Parse::kDone;
  }
  // Parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E.
  size_t i = 2;
  bool privateMark = s[2] == '<' || s[2] == '?' || s[2] == '>' || s[2] == '=';
  if (privateMark) ++i;
  std::vector<int> params;
  // -1 means no digit seen since the last separator, which tells an empty parameter from a typed
  // 0. "1;5A" leaves 1 and 5 in params, and ";5A" leaves 0 and 5.
  int cur = -1;
  for (; i < s.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch >= '0' && ch <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (ch - '0');
      // The cap keeps the next multiplication by ten within int, however many digits arrive.
      if (cur > 100000) cur = 100000;
    } else if (ch == ';' || ch == ':') {
      params.push_back(cur < 0 ? 0 : cur);
      cur = -1;
    } else if (ch >= 0x20 && ch <= 0x2F && ch != '$') {
      continue;  // intermediates: none of the keys need them
    } else {  // the final byte, or rxvt's "$" (Shift) that stands for one
      break;
    }
    // Without a limit, a run of digits with no final byte would keep the decoder waiting and hold
    // back the keys behind it.
    if (i >= kMaxSequence) {
      *used = i + 1;
      *ev = ignored();
      return Parse::kDone;
    }
  }
  if (i >= s.size()) return Parse::kIncomplete;
  if (cur >= 0 || !params.empty()) params.push_back(cur < 0 ? 0 : cur);
  *used = i + 1;
  unsigned char f = static_cast<unsigned char>(s[i]);
  // The byte that broke the sequence is decoded afresh by the next call: in ESC [ 1 ESC [ A the
  // first three bytes are dropped and Up still comes through.
  if ((f < 0x40 || f > 0x7E) && f != '$') {  // a control byte inside: drop the stub, keep the byte
    *used = i;
    *ev = ignored();
    return Parse::kDone;
  }
  // The fallback serves only a parameter that is absent; one left empty before a separator is
  // present as 0.
  auto param = [&](size_t n, int fallback) { return n < params.size() ? params[n] : fallback; };

  // ESC [ < 0 ; 10 ; 5 M is the left button down at row 4, column 9: the column comes before the
  // row in the report.
  if (s[2] == '<') {  // mouse, extended form
    *ev = (f == 'M' || f == 'm') && params.size() >= 3 ? mouseEvent(param(0, 0), param(1, 1), param(2, 1), f == 'm')
                                                      : ignored();
    return Parse::kDone;
  }
  if (privateMark) {
    *ev = ignored();
    return Parse::kDone;
  }
  // The modifier is the second parameter: ESC [ 1 ; 5 A is Ctrl+Up. The rxvt forms below overwrite
  // it, as their final byte carries the modifier itself.
  int mods = modifiersOf(param(1, 1));
  int index = -1;
  switch (f) {
    case '~': index = tildeKey(param(0, 0)); break;
    case '$': index = tildeKey(param(0, 0)); mods = key::kShift; break;
    case '^': index = tildeKey(param(0, 0)); mods = key::kCtrl; break;
    case '@': index = tildeKey(param(0, 0)); mods = key::kCtrl | key::kShift; break;
    case 'Z': index = key::kTabKey; mods |= key::kShift; break;
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Shift with an arrow
      index = letterKey(static_cast<char>(f - 'a' + 'A'));
      mods = key::kShift;
      break;
    case 'R':  // F3 only as "1;m R": anything else is a late cursor report
      if (param(0, 1) == 1) index = key::kF3;
      break;
    default:
      index = letterKey(static_cast<char>(f));
      break;
  }
  *ev = index >= 0 ? keyEvent(key::special(index, mods)) : ignored();
  return Parse::kDone;
}

// Decodes ESC O, an optional modifier number and a final letter: ESC O P is F1 and ESC O 5 P is
// Ctrl+F1. At most four digits are taken, so the number cannot overflow and a fifth digit ends the
// sequence as an unknown key.
KeyDecoder::Parse KeyDecoder::decodeSs3(InputEvent* ev, size_t* used) const {
  const std::string& s = buf_;
  size_t i = 2;
  int digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i < 6) digits = digits * 10 + (s[i++] - '0');
  if (i >= s.size()) return Parse::kIncomplete;
  char f = s[i];
  *used = i + 1;
  int mods = modifiersOf(digits);
  int index = -1;
  switch (f) {
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Ctrl with an arrow
      index = letterKey(static_cast<char>(f - 'a' + 'A'));
      mods = key::kCtrl;
      break;
    case 'M': *ev = keyEvent(key::kEnter); return Parse::kDone;  // keypad Enter
    case 'X': *ev = keyEvent('='); return Parse::kDone;
    default:
      // The string follows the letters from j on: 'p' is six after 'j' and gives '0', 'y' gives
      // '9'.
      if (f >= 'j' && f <= 'y') {  // keypad in application mode: * + , - . / 0-9
        *ev = keyEvent("*+,-./0123456789"[f - 'j']);
        return Parse::kDone;
      }
      index = letterKey(f);
      break;
  }
  *ev = index >= 0 ? keyEvent(key::special(index, mods)) : ignored();
  return Parse::kDone;
}

KeyDecoder::Parse KeyDecoder::decodeUtf8(InputEvent* ev, size_t* used) const {
  unsigned char b = static_cast<unsigned char>(buf_[0]);
  // The lead byte alone tells the length. 0x80 to 0xBF gives 1 and is refused below, along with
  // 0xF8 and up, which can start no character.
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (len == 1 || b >= 0xF8) {  // a stray continuation byte
    *ev = ignored();
    *used = 1;
    return Parse::kDone;
  }
  // The mask strips the length bits, leaving 5, 4 or 3 bits for 2, 3 or 4 bytes. C3 A9 starts with
  // 3, then (3 << 6) | 0x29 makes 0xE9.
  uint32_t cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if (k >= buf_.size()) return Parse::kIncomplete;
    unsigned char c = static_cast<unsigned char>(buf_[k]);
    // A character cut short loses only its own bytes; the byte found in place of a continuation
    // stays and is decoded next.
    if ((c & 0xC0) != 0x80) {
      *ev = ignored();
      *used = k;
      return Parse::kDone;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  *used = len;
  // A character the code page lacks is still a key press: it comes as "?",
  // the way a code page conversion stands in for what it cannot show.
  int byte = cp437FromUnicode(cp);
  *ev = keyEvent(byte >= 0 ? byte : '?');
  return Parse::kDone;
}

// Tries each ESC in turn until one starts a full report, so with ESC [ A ESC [ 5 ; 10 R the Up key
// is passed over and kept, and the result is row 4, column 9. When it returns false nothing has
// changed, so a caller can append more bytes and ask again.
bool takeCursorReport(std::string* bytes, int* row, int* col) {
  const std::string& s = *bytes;
  for (size_t start = s.find(kEscape); start != std::string::npos; start = s.find(kEscape, start + 1)) {
    size_t i = start + 1;
    if (i >= s.size() || s[i] != '[') continue;
    int nums[2] = {0, 0};
    int which = 0;
    bool digit = false;
    for (++i; i < s.size(); ++i) {
      char c = s[i];
      if (c >= '0' && c <= '9' && nums[which] < 100000) {
        nums[which] = nums[which] * 10 + (c - '0');
        digit = true;
      } else if (c == ';' && which == 0 && digit) {
        which = 1;
        digit = false;
      } else {
        break;
      }
    }
    // Both numbers need at least one digit and must be above 0, since the position is given less
    // one.
    if (i < s.size() && s[i] == 'R' && which == 1 && digit && nums[0] > 0 && nums[1] > 0) {
      *row = nums[0] - 1;
      *col = nums[1] - 1;
      bytes->erase(start, i + 1 - start);
      return true;
    }
  }
  return false;
}

}  // namespace cnm
