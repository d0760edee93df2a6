// The console operations on a screen without a terminal (transfers go to a
// string), and the outputs without any screen.
#include "rtl/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "frame/date.h"
#include "frame/frame.h"
#include "frame/settings.h"
#include "rtl/console_output.h"
#include "rtl/text.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

// Opens a screen of 6 rows by 30 columns for each test and records what would go to a terminal:
// the characters gather in sent_, and transfers_ counts the calls.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetFrameForTests();
    consoleOpenForTests(6, 30, [this](const ConsoleTransfer& t) {
      // The text of the transferred cells, row after row.
      for (int y = t.changed.top; y <= t.changed.bottom; ++y)
        for (int x = t.changed.left; x <= t.changed.right; ++x) sent_ += static_cast<char>(t.cells[y * t.cols + x].ch);
      ++transfers_;
    });
  }
  // The transfer callback holds a pointer to this fixture, so the console must be closed before
  // the fixture goes away.
  void TearDown() override {
    consoleClose();
    consoleReleaseFiles();
    resetFrameForTests();
  }

  std::string row(int r) {
    // SAVESCREEN gives two bytes for each cell, the character and then its attribute, hence the
    // step of 2. Trailing blanks are cut, so an empty row compares equal to "".
    std::string cells = SAVESCREEN(r, 0, r, MAXCOL());
    std::string out;
    for (size_t i = 0; i < cells.size(); i += 2) out += cells[i];
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  // Without the cast an attribute of 0x80 or more could come out negative where char is signed.
  int attrAt(int r, int c) { return static_cast<unsigned char>(SAVESCREEN(r, c, r, c)[1]); }

  std::string sent_;
  int transfers_ = 0;
};

TEST_F(ConsoleTest, TheClearAndTheJobsResultLines) {
  DISPOUTAT(0, 0, "old text", "W+/R");
  SETPOS(4, 7);
  SCROLL();
  EXPECT_EQ(ROW(), 4);  // SCROLL leaves the cursor
  SETPOS(0, 0);
  EXPECT_FALSE(READKILL(Value::logical(true)));
  std::string all = SAVESCREEN();
  // 6 rows of 30 cells at two bytes each, 360 in all; every cell must be a blank in attribute 7,
  // with nothing left of the old text.
  ASSERT_EQ(all.size(), 6u * 30u * 2u);
  for (size_t i = 0; i < all.size(); i += 2) {
    ASSERT_EQ(all[i], ' ');
    ASSERT_EQ(all[i + 1], 7);
  }

  // QOUT breaks the line before its text, not after it. From row 0 the first result therefore
  // lands on row 1, and the empty QOUT at the end only moves the cursor to row 3, column 0.
  QOUT({plus(Value::text("Trafionych:"), STR(Value::integer(5), Value::integer(6)))});
  QOUT({plus(Value::text("NIEtrafone:"), STR(Value::integer(3), Value::integer(6)))});
  QOUT();
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(1), "Trafionych:     5");
  EXPECT_EQ(row(2), "NIEtrafone:     3");
  EXPECT_EQ(ROW(), 3);
  EXPECT_EQ(COL(), 0);
}

TEST_F(ConsoleTest, QoutSeparatesValuesByOneBlankAndQqoutStaysOnTheLine) {
  QQOUT(std::vector<Value>{Value::text("a"), Value::logical(true), Value::logical(false), Value()});
  // The separating blank stands only between values of one call, so the bar follows NIL directly.
  QQOUT(std::vector<Value>{Value::text("|")});
  EXPECT_EQ(row(0), "a .T. .F. NIL|");
  // An integer without a width of its own takes ten columns: eight blanks and 42.
  QOUT({Value::integer(42)});
  EXPECT_EQ(row(1), "        42");
}

TEST_F(ConsoleTest, EachOperationIsOneTransferAndNestingHoldsThemBack) {
  // Counting starts here, so that transfers made while the screen was opened do not matter.
  transfers_ = 0;
  // At 30 columns the 100 characters fill rows of 30, 30, 30 and 10, yet the whole call must reach
  // the terminal as one transfer.
  QOUT({Value::text(std::string(100, 'x'))});  // wraps over four rows
  EXPECT_EQ(transfers_, 1);

  DISPBEGIN();
  DISPBEGIN();
  DISPOUTAT(0, 0, "held", "");
  // The inner DISPEND only lowers the depth from 2 to 1; the text is sent when the outer one
  // brings it to 0.
  DISPEND();
  EXPECT_EQ(DISPCOUNT(), 1);
  EXPECT_EQ(transfers_, 1);
  DISPEND();
  EXPECT_EQ(transfers_, 2);
  EXPECT_NE(sent_.find("held"), std::string::npos);
}

TEST_F(ConsoleTest, BoxTextAndCursorShape) {
  SETPOS(5, 5);
  // The first eight characters are the border, clockwise from the top left corner, and the ninth
  // fills the inside. Columns 2 to 5 are inside, so the three letters of "hey" leave column 5 to
  // the fill.
  DISPBOX(1, 1, 3, 6, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ", "W+/R");
  DISPOUTAT(2, 2, "hey", "W+/B");
  EXPECT_EQ(row(1), " \xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(row(2), " \xB3hey \xB3");
  EXPECT_EQ(row(3), " \xC0\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(attrAt(1, 1), 79);
  EXPECT_EQ(attrAt(2, 2), 31);
  EXPECT_EQ(attrAt(2, 5), 79);  // the fill
  EXPECT_EQ(ROW(), 5);           // neither moves the cursor
  EXPECT_EQ(COL(), 5);

  // SETCURSOR returns the shape in force before the call, so each line here checks what the line
  // before it set.
  EXPECT_EQ(SETCURSOR(0), 1);
  EXPECT_EQ(SETCURSOR(9), 0);
  EXPECT_EQ(SETCURSOR(), 1);  // any other value counts as 1
  EXPECT_EQ(settings().Cursor, 1);
}

TEST_F(ConsoleTest, SavedCellsComeBack) {
  DISPOUTAT(2, 3, "abc", "GR+/B");
  std::string saved = SAVESCREEN(2, 3, 2, 5);
  DISPOUTAT(2, 3, "xyz", "");
  // Both halves of the cells must return: the letters and their attribute, 0x1E for GR+ (14) on B
  // (1).
  RESTSCREEN(2, 3, 2, 5, saved);
  EXPECT_EQ(row(2), "   abc");
  EXPECT_EQ(attrAt(2, 4), 0x1E);
  // These are the last valid indexes, one less than the 6 rows and 30 columns.
  EXPECT_EQ(MAXROW(), 5);
  EXPECT_EQ(MAXCOL(), 29);
}

TEST_F(ConsoleTest, TheAlternateFileGetsTheTextWithoutTheScreen) {
  test::ScratchDir dir;
  std::string alt = dir.file("alt.txt");
  settings().Alternate = true;
  settings().AltFile = alt;
  settings().Console = false;
  QOUT({Value::text("one")});
  QQOUT(std::vector<Value>{Value::text("two")});
  EXPECT_EQ(row(1), "");  // Console off: nothing on the screen
  consoleReleaseFiles();
  // In the file QOUT's line break is CR LF and comes before the text; on standard output it is a
  // plain LF.
  EXPECT_EQ(test::readText(alt), "\r\nonetwo");
}

// What `write` puts on standard output (the descriptor, below the C library).
template <typename Write>
std::string capturedStdout(Write write) {
  std::FILE* capture = std::tmpfile();
  EXPECT_NE(capture, nullptr);
  if (!capture) return {};
  // Text still buffered from earlier output would otherwise land in the capture when it is flushed
  // later.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  write();
  // Nothing is flushed before the descriptor is put back, so text that `write` leaves in the C
  // library's buffer is not captured; a caller that uses printf has to see to that itself.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::rewind(capture);
  char buf[256] = {};
  // At most 255 bytes are read back; longer output would be cut.
  size_t n = std::fread(buf, 1, sizeof buf - 1, capture);
  std::fclose(capture);
  return std::string(buf, n);
}

TEST(ConsoleWithoutScreenTest, QoutGoesToStandardOutputAsPlainLines) {
  resetFrameForTests();
  consoleClose();
  EXPECT_EQ(MAXROW(), -1);
  EXPECT_EQ(MAXCOL(), -1);
  // With no screen there is no cursor to move, so ROW stays 0.
  SETPOS(3, 3);
  EXPECT_EQ(ROW(), 0);
  std::string out = capturedStdout([] {
    QOUT({plus(Value::text("Trafionych:"), STR(Value::integer(5), Value::integer(6)))});
    QOUT({plus(Value::text("NIEtrafone:"), STR(Value::integer(3), Value::integer(6)))});
    QOUT();
    // OUTSTD adds no line break of its own. The two blanks in "x  1" are the separator and the
    // padding of a 1 that is two columns wide.
    OUTSTD(std::vector<Value>{Value::text("x"), Value::integer(1, 2)});
  });
  EXPECT_EQ(out, "\nTrafionych:     5\nNIEtrafone:     3\nx  1");
}

TEST(ConsoleWithoutScreenTest, OtherLayersPrintThroughTheConsolesWriterInOrder) {
  // The index driver's notes and the minimal failure handler print through
  // the frame's writer; while the console is open that is the console's,
  // which sends what the C library still holds first.
  resetFrameForTests();
  consoleOpenForTests(6, 30, [](const ConsoleTransfer&) {});
  std::string out = capturedStdout([] {
    // No newline ends this text, so it can still be in the C library's buffer when the next call
    // writes to the descriptor; the expected order holds only if the console's writer flushes
    // first.
    std::printf("held ");
    writeStandardOutput("through the console; ");
    consoleClose();
    // After the close the test flushes by itself, so the last text does not depend on the plain
    // writer doing so.
    std::fflush(stdout);
    writeStandardOutput("plain once it is closed");
  });
  EXPECT_EQ(out, "held through the console; plain once it is closed");
  resetFrameForTests();
}

TEST(ConsoleOutputTest, DatesFollowTheFormat) {
  // Days are Julian day numbers: 2451545 is 1 January 2000, and this one is 8830 days later.
  const int64_t day = 2460375;  // 5 March 2024
  EXPECT_EQ(dateText(day, "mm/dd/yy"), "03/05/24");
  EXPECT_EQ(dateText(day, "dd.mm.yyyy"), "05.03.2024");
  EXPECT_EQ(dateText(day, "YYYY-MM-DD"), "2024-03-05");
  // Day 0 is the empty date: its digits become blanks while the separators stay.
  EXPECT_EQ(dateText(0, "mm/dd/yy"), "  /  /  ");
  EXPECT_EQ(displayText(Value::date(2451545)), "01/01/00");
}

}  // namespace
}  // namespace cnm
