// The key decoder: byte sequences of common terminals and their key codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/key_decoder.h"

namespace cnm {
namespace {

// All key codes of `bytes` fed at once, with the Esc wait over at the end.
std::vector<int> codes(const std::string& bytes, bool utf8 = false) {
  // Each call builds a fresh decoder, so nothing held back from one byte string can leak into the
  // next.
  KeyDecoder d(utf8);
  d.feed(bytes, 1000);
  std::vector<int> out;
  // The pass at 1000 takes every event that is complete as soon as the bytes are in. The pass
  // kEscWaitMs later releases what was held back, such as a lone Esc or a sequence cut short.
  for (uint64_t now : {1000u, 1000u + static_cast<unsigned>(kEscWaitMs)}) {
    // An ignored event is recorded as -1, so a test can tell a sequence that was eaten from one
    // that gave no event.
    for (InputEvent ev = d.next(now); ev.kind != InputEvent::kNone; ev = d.next(now))
      out.push_back(ev.kind == InputEvent::kIgnored ? -1 : ev.code);
  }
  return out;
}

TEST(KeyboardDecoderTest, SequencesGiveTheirCodes) {
  using namespace key;
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, because the Ctrl+Space case is a single NUL byte,
    // which a C string would lose.
    std::string bytes;
    int code;
  };
  // Literals like "\x1b" "c" are split because a hex escape swallows each hex digit after it; q
  // and m are none, so "\x1bq" needs no split. In xterm sequences the modifier parameter is 1 plus
  // a bit sum (Shift 1, Alt 2, Ctrl 4, Meta 8): in 1;5D, 5 - 1 = 4 is Ctrl, and in 1;9B, 9 - 1 = 8
  // is Meta. Codes may coincide: Left and Ctrl+S both give 19.
  const Case cases[] = {
      {"letter", "a", 'a'},
      {"capital", "A", 'A'},
      {"space", " ", 32},
      {"Enter (CR)", "\r", 13},
      {"Ctrl+J", "\n", 10},
      {"Tab", "\t", 9},
      {"Ctrl+C", "\x03", 3},
      {"Ctrl+S", "\x13", 19},
      {"Backspace (DEL)", "\x7f", 8},
      {"Backspace (BS)", "\x08", 8},
      {"Ctrl+Space", std::string(1, '\0'), special(kSpaceKey, kCtrl)},
      {"byte above 127", "\x82", 0x82},
      {"Esc alone", "\x1b", 27},
      {"Up", "\x1b[A", special(kUp, 0)},
      {"Down", "\x1b[B", special(kDown, 0)},
      {"Right", "\x1b[C", 4},
      {"Left", "\x1b[D", 19},
      {"Left, application mode", "\x1bOD", 19},
      {"Right, application mode", "\x1bOC", 4},
      {"Home xterm", "\x1b[H", special(kHome, 0)},
      {"Home vt220", "\x1b[1~", special(kHome, 0)},
      {"Home rxvt", "\x1b[7~", special(kHome, 0)},
      {"End xterm", "\x1bOF", special(kEnd, 0)},
      {"End vt220", "\x1b[4~", special(kEnd, 0)},
      {"Insert", "\x1b[2~", special(kInsert, 0)},
      {"Delete", "\x1b[3~", special(kDelete, 0)},
      {"Page Up", "\x1b[5~", special(kPgUp, 0)},
      {"Page Down", "\x1b[6~", special(kPgDn, 0)},
      {"keypad 5", "\x1b[E", special(kCenter, 0)},
      {"Shift+Tab", "\x1b[Z", 271},
      {"F1 xterm", "\x1bOP", special(kF1, 0)},
      {"F4 xterm", "\x1bOS", special(kF4, 0)},
      {"F1 rxvt", "\x1b[11~", special(kF1, 0)},
      {"F1 Linux console", "\x1b[[A", special(kF1, 0)},
      {"F5 Linux console", "\x1b[[E", special(kF5, 0)},
      {"F5", "\x1b[15~", special(kF5, 0)},
      {"F10", "\x1b[21~", special(kF10, 0)},
      {"F12", "\x1b[24~", special(kF12, 0)},
      {"Ctrl+F1 xterm", "\x1b[1;5P", special(kF1, kCtrl)},
      {"Ctrl+F3 xterm", "\x1b[1;5R", special(kF3, kCtrl)},
      {"Shift+F1 old xterm", "\x1bO2P", special(kF1, kShift)},
      {"Ctrl+Left", "\x1b[1;5D", special(kLeftKey, kCtrl)},
      {"Shift+Up", "\x1b[1;2A", special(kUp, kShift)},
      {"Alt+Down", "\x1b[1;3B", special(kDown, kAlt)},
      {"Meta+Down counts as Alt", "\x1b[1;9B", special(kDown, kAlt)},
      {"Ctrl+Delete", "\x1b[3;5~", special(kDelete, kCtrl)},
      {"Shift+Up rxvt", "\x1b[a", special(kUp, kShift)},
      {"Ctrl+Up rxvt", "\x1bOa", special(kUp, kCtrl)},
      {"Shift+Delete rxvt", "\x1b[3$", special(kDelete, kShift)},
      {"Ctrl+Page Up rxvt", "\x1b[5^", special(kPgUp, kCtrl)},
      {"keypad Enter", "\x1bOM", 13},
      {"keypad *", "\x1bOj", '*'},
      {"keypad 7", "\x1bOw", '7'},
      {"Alt+C", "\x1b" "c", 302},
      {"Alt+Shift+C", "\x1b" "C", 302},
      {"Alt+D", "\x1b" "d", 288},
      {"Alt+Q", "\x1bq", 256 + 16},
      {"Alt+M", "\x1bm", 256 + 50},
      {"Alt+1", "\x1b" "1", 256 + 2},
      {"Alt+0", "\x1b" "0", 256 + 11},
      {"Alt+Enter", "\x1b\r", special(kEnterKey, kAlt)},
      {"Alt+comma", "\x1b,", kAltByteBase + ','},
      {"Alt+[ (after the wait)", "\x1b[", kAltByteBase + '['},
      {"Alt+O (after the wait)", "\x1bO", 256 + 24},
  };
  // Comparing the whole vector also catches extra events, such as a trailing byte of a sequence
  // coming out as a key of its own.
  for (const Case& c : cases) EXPECT_EQ(codes(c.bytes), std::vector<int>{c.code}) << c.name;
}

TEST(KeyboardDecoderTest, ListedAndOtherCodesAreDistinctAndNonZero) {
  using namespace key;
  std::vector<int> all;
  // The inner loop relies on kUp to kSpaceKey being the ends of the key range; a key numbered
  // outside them would not be checked.
  for (int m = 0; m < 8; ++m)
    for (int i = kUp; i <= kSpaceKey; ++i) all.push_back(special(i, m));
  for (const char* s = "QWERTYUIOPASDFGHJKLZXCVBNM0123456789"; *s; ++s) all.push_back(alt(static_cast<unsigned char>(*s)));
  for (int b : {',', '.', '[', '/'}) all.push_back(alt(static_cast<unsigned char>(b)));
  all.insert(all.end(), {kBreak, kLeftClick, kMouseMove, kLeftUp, kRightDown, kRightUp, kWheelUp, kWheelDown});
  std::vector<int> sorted = all;
  // Sorting puts equal codes side by side, so comparing neighbours finds each duplicate.
  std::sort(sorted.begin(), sorted.end());
  // Shift+Tab is both special(Tab, Shift) and the listed 271: drop that pair.
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i] == sorted[i - 1] && sorted[i] != kShiftTab) {
      ADD_FAILURE() << "code " << sorted[i] << " twice";
    }
  }
  for (int c : all) {
    EXPECT_NE(c, 0);
    // These keys may keep a code below 256, as Left does with 19.
    bool listedUnmodified = c == kLeft || c == kRight || c == kTab || c == kEnter || c == kEsc || c == kSpace ||
                            c == kBackspace || c == kShiftTab || c == kAltC || c == kAltD || c == kBreak ||
                            c == kLeftClick;
    // Plain bytes come through as their own value (0x82 gives 0x82), so any other key must lie
    // above 255 to be told from a typed character.
    if (!listedUnmodified) {
      EXPECT_GT(c, 255) << "code " << c << " collides with a character";
    }
  }
}

TEST(KeyboardDecoderTest, ALoneEscWaitsButASequenceDoesNot) {
  KeyDecoder d;
  d.feed("\x1b", 100);
  EXPECT_EQ(d.next(100).kind, InputEvent::kNone);
  // One millisecond before the wait ends Esc is still held; further down, a call exactly
  // kEscWaitMs after the feed releases it.
  EXPECT_EQ(d.next(100 + kEscWaitMs - 1).kind, InputEvent::kNone);
  // The rest of a sequence arriving in time makes it one key.
  d.feed("[D", 150);
  InputEvent ev = d.next(150);
  EXPECT_EQ(ev.kind, InputEvent::kKey);
  EXPECT_EQ(ev.code, key::kLeft);

  d.feed("\x1b", 300);
  ev = d.next(300 + kEscWaitMs);
  EXPECT_EQ(ev.code, key::kEsc);
  // The released Esc must also leave the buffer, or it would join the next bytes as the start of a
  // sequence.
  EXPECT_EQ(d.pending(), 0u);

  // Esc pressed twice: two keys (the second after the wait); Esc and then a
  // letter at once is Alt with the letter.
  EXPECT_EQ(codes("\x1b\x1b"), (std::vector<int>{27, 27}));
  // The first Esc comes out alone, and the second pairs with the x.
  EXPECT_EQ(codes("\x1b\x1bx"), (std::vector<int>{27, key::alt('x')}));
}

TEST(KeyboardDecoderTest, UnknownSequencesAreEatenWithoutHarmToTheNextKey) {
  // The sequence is consumed up to its final byte, so 9, 9 and ~ do not show up as typed keys.
  EXPECT_EQ(codes("\x1b[99~a"), (std::vector<int>{-1, 'a'}));
  EXPECT_EQ(codes("\x1b[Ib"), (std::vector<int>{-1, 'b'}));        // focus report
  // A final R alone does not make a cursor report: 1;5R is Ctrl+F3 in the table above.
  EXPECT_EQ(codes("\x1b[12;40Rc"), (std::vector<int>{-1, 'c'}));   // late cursor report
  EXPECT_EQ(codes("\x1b[?1;2cd"), (std::vector<int>{-1, 'd'}));    // device attributes
  EXPECT_EQ(codes("\x1b[1;5"), (std::vector<int>{-1}));            // a stub, after the wait
}

TEST(KeyboardDecoderTest, Utf8CharactersGiveTheirCodePageByte) {
  // C3 A9 decodes to 3 * 64 + 0x29 = 0xE9, which code page 437 has at 130.
  EXPECT_EQ(codes("\xC3\xA9", true), (std::vector<int>{130}));           // e acute
  EXPECT_EQ(codes("\xE2\x94\x80x", true), (std::vector<int>{196, 'x'}));  // a line
  EXPECT_EQ(codes("\xC4\x85y", true), (std::vector<int>{'?', 'y'}));      // not in the page: still a key
  EXPECT_EQ(codes("\xF0\x9F\x98\x80", true), (std::vector<int>{'?'}));  // four bytes
  // A continuation byte with no lead byte is ignored, whereas a whole character missing from the
  // page becomes '?'.
  EXPECT_EQ(codes("\x80z", true), (std::vector<int>{-1, 'z'}));           // stray byte
  EXPECT_EQ(codes("\xC3\xA9", false), (std::vector<int>{0xC3, 0xA9}));
}

TEST(KeyboardDecoderTest, MouseReportsGiveCodeMaskAndPosition) {
  struct Case {
    std::string bytes;
    // Reports count from 1 with the column first, events from 0: 5;3 becomes row 2, column 4.
    int code, mask, row, col;
  };
  // In the button number 16 means Ctrl, 32 motion and 64 the wheel; M ends a press and m a
  // release. The older form adds 32 to each value: char(37) is column 5, so col 4, and char(35) is
  // 3, a release that names no button and is reported as the left one.
  const Case cases[] = {
      {"\x1b[<0;5;3M", key::kLeftDown, 2, 2, 4},
      {"\x1b[<0;5;3m", key::kLeftUp, 4, 2, 4},
      {"\x1b[<2;1;1M", key::kRightDown, 8, 0, 0},
      {"\x1b[<2;1;1m", key::kRightUp, 16, 0, 0},
      {"\x1b[<1;9;9M", key::kMiddleDown, 32, 8, 8},
      {"\x1b[<32;7;2M", key::kMouseMove, 1, 1, 6},
      {"\x1b[<64;3;3M", key::kWheelUp, 64, 2, 2},
      {"\x1b[<65;3;3M", key::kWheelDown, 64, 2, 2},
      {"\x1b[<16;5;3M", key::kLeftDown, 2, 2, 4},  // with Ctrl held
      {std::string("\x1b[M") + char(32) + char(33 + 4) + char(33 + 2), key::kLeftDown, 2, 2, 4},
      {std::string("\x1b[M") + char(35) + char(33) + char(33), key::kLeftUp, 4, 0, 0},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.feed(c.bytes, 0);
    // Asked at the time of the feed: a complete report needs no Esc wait.
    InputEvent ev = d.next(0);
    // The label drops the leading Esc so that a failure message does not send a live sequence to
    // the terminal.
    EXPECT_EQ(ev.kind, InputEvent::kMouse) << c.bytes.substr(1);
    EXPECT_EQ(ev.code, c.code) << c.bytes.substr(1);
    EXPECT_EQ(ev.mask, c.mask) << c.bytes.substr(1);
    EXPECT_EQ(ev.row, c.row) << c.bytes.substr(1);
    EXPECT_EQ(ev.col, c.col) << c.bytes.substr(1);
    // The three bytes after the older form's M must be consumed too, or they would be read as
    // keys.
    EXPECT_EQ(d.pending(), 0u);
  }
}

TEST(KeyboardDecoderTest, CursorReportIsTakenOutFromAmongKeys) {
  std::string bytes = "ab\x1b[12;40Rc";
  int row = -1, col = -1;
  // The report is cut out and the keys on both sides close up in order; 12;40 becomes row 11,
  // column 39.
  EXPECT_TRUE(takeCursorReport(&bytes, &row, &col));
  EXPECT_EQ(row, 11);
  EXPECT_EQ(col, 39);
  EXPECT_EQ(bytes, "abc");

  std::string keys = "\x1b[A\x1b[1;5D";  // keys only: no report here
  EXPECT_FALSE(takeCursorReport(&keys, &row, &col));
  EXPECT_EQ(keys, "\x1b[A\x1b[1;5D");
  // Without its final R this is not yet a report.
  std::string partial = "\x1b[12;4";
  EXPECT_FALSE(takeCursorReport(&partial, &row, &col));
}

}  // namespace
}  // namespace cnm
