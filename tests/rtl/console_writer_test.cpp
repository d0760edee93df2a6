// The console writer's teletype rules on a small screen.
#include "rtl/console_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cnm {
namespace {

class ConsoleWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { s.reset(4, 10, 7); }

  std::string row(int r) const {
    std::string out;
    for (int x = 0; x < s.cols(); ++x) out += static_cast<char>(s.at(r, x).ch);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  void write(std::string_view text) { consoleWrite(s, text, 7); }
  void expectCursor(int r, int c) {
    EXPECT_EQ(s.row(), r);
    EXPECT_EQ(s.col(), c);
  }

  Screen s;
};

TEST_F(ConsoleWriterTest, TextGoesAtTheCursorInTheColour) {
  s.setCursor(1, 2);
  consoleWrite(s, "abc", 0x4F);
  EXPECT_EQ(row(1), "  abc");
  EXPECT_EQ(s.at(1, 2).attr, 0x4F);
  expectCursor(1, 5);
}

TEST_F(ConsoleWriterTest, LineFeedCarriageReturnAndTheirPair) {
  write("ab\ncd");  // LF: next row, column 0
  EXPECT_EQ(row(0), "ab");
  EXPECT_EQ(row(1), "cd");
  write("\r\nef");  // CR LF: one row down, not two
  EXPECT_EQ(row(2), "ef");
  expectCursor(2, 2);
  write("\rX");  // CR alone: back to column 0 of the same row
  EXPECT_EQ(row(2), "Xf");
}

TEST_F(ConsoleWriterTest, BackspaceAndBell) {
  write("ab\bX");
  EXPECT_EQ(row(0), "aX");
  write("\a\a");  // the bell is ignored: nothing written, nothing moved
  EXPECT_EQ(row(0), "aX");
  expectCursor(0, 2);

  s.setCursor(1, 0);
  write("\b");  // from column 0 to the last column of the row above
  expectCursor(0, 9);
  s.setCursor(0, 0);
  write("\b");  // but not past the top left cell
  expectCursor(0, 0);
}

TEST_F(ConsoleWriterTest, ALineOfExactlyTheWidthEndsAtTheStartOfTheNextRow) {
  write("0123456789");
  EXPECT_EQ(row(0), "0123456789");
  expectCursor(1, 0);
  write("\r\n");  // a following newline leaves one empty row
  expectCursor(2, 0);
  EXPECT_EQ(row(1), "");

  write("abcdefghijklm");  // longer: wraps onto the next row
  EXPECT_EQ(row(2), "abcdefghij");
  EXPECT_EQ(row(3), "klm");
}

TEST_F(ConsoleWriterTest, ANewLineOnTheLastRowScrollsTheWholeScreen) {
  write("r0\r\nr1\r\nr2\r\nr3");
  s.takeChanged();
  consoleWrite(s, "\r\nnew", 0x17);
  EXPECT_EQ(row(0), "r1");
  EXPECT_EQ(row(2), "r3");
  EXPECT_EQ(row(3), "new");
  EXPECT_EQ(s.at(3, 8).attr, 0x17);  // the freed row is blank in the colour
  expectCursor(3, 3);
  EXPECT_EQ(s.changed().top, 0);

  s.setCursor(3, 0);
  write("0123456789x");  // wrapping below the bottom scrolls too
  EXPECT_EQ(row(2), "0123456789");
  EXPECT_EQ(row(3), "x");
}

TEST_F(ConsoleWriterTest, ChunksHoldAtMost512BytesAndEndAtControlBytes) {
  Screen wide;
  wide.reset(2, 1200, 7);
  std::vector<std::pair<int, size_t>> chunks;  // column, size
  ChunkObserver seen = [&](int, int col, std::string_view bytes) { chunks.emplace_back(col, bytes.size()); };
  consoleWrite(wide, std::string(1100, 'x'), 7, seen);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0], (std::pair<int, size_t>{0, 512}));
  EXPECT_EQ(chunks[1], (std::pair<int, size_t>{512, 512}));
  EXPECT_EQ(chunks[2], (std::pair<int, size_t>{1024, 76}));
  EXPECT_EQ(wide.at(0, 1099).ch, 'x');
  EXPECT_EQ(wide.at(0, 1100).ch, ' ');

  chunks.clear();
  consoleWrite(wide, "ab\bc", 7, seen);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1], (std::pair<int, size_t>{1101, 1}));  // "c" over "b"
}

TEST_F(ConsoleWriterTest, NoScreenNoWrite) {
  Screen none;
  none.reset(0, 0, 7);
  consoleWrite(none, "abc\r\n", 7);
  EXPECT_EQ(none.row(), 0);
  EXPECT_TRUE(none.changed().empty());
}

}  // namespace
}  // namespace cnm
