// What a transfer sends to the terminal: colours, glyphs, the changed
// rectangle only, the cursor shape and position.
#include "platform/posix/screen_render.h"
#include "rtl/screen.h"

#include <gtest/gtest.h>

namespace cnm {
namespace {

TEST(ScreenRenderTest, ColoursMapConsoleBitsToAnsi) {
  EXPECT_EQ(colorSequence(0x07), "\x1b[0;37;40m");  // white on black
  EXPECT_EQ(colorSequence(0x70), "\x1b[0;30;47m");  // black on white
  EXPECT_EQ(colorSequence(79), "\x1b[0;97;41m");    // bright white on red
  EXPECT_EQ(colorSequence(31), "\x1b[0;97;44m");    // bright white on blue
  EXPECT_EQ(colorSequence(0x96), "\x1b[0;33;104m"); // brown on bright blue
}

TEST(ScreenRenderTest, BytesShowAsCodePage437OnUtf8AndRawElsewhere) {
  struct Case {
    uint8_t byte;
    const char* utf8;
    const char* plain;
  };
  const Case cases[] = {
      {'A', "A", "A"},
      {218, "\u250C", "\xDA"}, {196, "\u2500", "\xC4"}, {191, "\u2510", "\xBF"},
      {179, "\u2502", "\xB3"}, {217, "\u2518", "\xD9"}, {192, "\u2514", "\xC0"},
      {130, "\u00E9", "\x82"},
      {0, " ", " "},            // NUL shows as a blank
      {27, "\u2190", "?"},      // ESC never reaches the terminal as a command
      {7, "\u2022", "?"},
      {127, "\u2302", "?"},
  };
  for (const Case& c : cases) {
    std::string u, p;
    appendGlyph(u, c.byte, true);
    appendGlyph(p, c.byte, false);
    EXPECT_EQ(u, c.utf8) << int(c.byte);
    EXPECT_EQ(p, c.plain) << int(c.byte);
  }
}

TEST(ScreenRenderTest, OnlyTheChangedRectangleIsSent) {
  Screen s;
  s.reset(5, 10, 7);
  TerminalView view;
  std::string first = renderTransfer(s.transferOf(s.takeChanged()), false, view);
  EXPECT_NE(first.find("\x1b[?25h\x1b[3 q"), std::string::npos);  // shape 1 shown
  EXPECT_NE(first.find("\x1b[1;1H"), std::string::npos);           // cursor placed
  EXPECT_EQ(renderTransfer(s.transferOf(s.takeChanged()), false, view), "");  // nothing new

  s.putText(2, 3, "hi", 0x4F);
  s.putText(3, 4, "yo", 7);
  s.setCursor(4, 0);
  std::string out = renderTransfer(s.transferOf(s.takeChanged()), false, view);
  EXPECT_EQ(out,
            "\x1b[?25l"
            "\x1b[3;4H\x1b[0;97;41mhi\x1b[0;37;40m "
            "\x1b[4;4H yo"
            "\x1b[?25h\x1b[5;1H");
}

TEST(ScreenRenderTest, HiddenCursorIsNotShownAfterDrawing) {
  Screen s;
  s.reset(2, 4, 7);
  TerminalView view;
  s.setShape(0);
  std::string out = renderTransfer(s.transferOf(s.takeChanged()), true, view);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  s.putText(0, 0, "\xDA", 7);
  out = renderTransfer(s.transferOf(s.takeChanged()), true, view);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(out.find("\u250C"), std::string::npos);
}

}  // namespace
}  // namespace cnm
