// The error log: its lines from a fixed snapshot, the helpers that format
// them, and the file LOGERROR writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/callchain.h"
#include "frame/date.h"
#include "frame/settings.h"
#include "rtl/console_output.h"
#include "rtl/errorsys.h"
#include "rtl/logerror.h"
#include "support/fake_driver.h"
#include "support/recording_handler.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"
#include "version.h"

namespace cnm {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The failure most tests here log. Its fields come back as lines of the error section: SubCode as
// "System Code", OsCode as "Dos Error Code", CanDefault as "Default Status". ProcName, ProcLine
// and ModuleName make the first line of the trace, ahead of the callers from the snapshot.
ErrorRecord openError() {
  ErrorRecord r;
  r.SubSystem = "DBFNTX";
  r.GenCode = 21;
  r.SubCode = 1001;
  r.Description = "Open error";
  r.FileName = "as.dbf";
  r.OsCode = 2;
  r.CanDefault = true;
  r.CanRetry = true;
  r.ProcName = "DBUSEAREA";
  r.ProcLine = 0;
  r.ModuleName = "";
  return r;
}

// Fixed values in place of clock, memory and work areas, so that the log can be compared line by
// line. Month, day, hour, minute and second have one digit each to show the padding, as in
// 03/07/24 and 09:05:01. The screen fields stay unset, which means no screen dump.
LogSnapshot snapshot() {
  LogSnapshot s;
  s.year = 2024;
  s.month = 3;
  s.day = 7;
  s.hour = 9;
  s.minute = 5;
  s.second = 1;
  s.freeMemoryKB = 123456;
  s.application = "/opt/cnmapper";
  s.operatingSystem = "Linux 6.1";
  s.compiler = "GNU C++ 12";
  s.currentArea = 2;
  // Each area gives its number, alias, record number, index order and active key. The second has
  // order 0 and no key, so its key line ends after the label.
  s.areas = {{1, "PKWIUCN", 41, 1, "pkwiu_2015+STR(RECNO(),6)"}, {2, "AS", 1, 0, ""}};
  s.callers = {{"MAIN", 28, "job.cpp"}};
  return s;
}

TEST(LogFormat, BannersNumbersAndDates) {
  // The text has 16 characters, which leaves 79 - 16 = 63 for the fill: 31 on the left and the odd
  // one extra on the right, 32.
  EXPECT_EQ(centred(" Error log file ", 79, '*'), std::string(31, '*') + " Error log file " + std::string(32, '*'));
  EXPECT_EQ(centred("ab", 5, '='), "=ab==");
  // A text wider than the field comes back whole, neither cut nor filled.
  EXPECT_EQ(centred("abcdef", 3, '='), "abcdef");
  struct {
    int64_t n;
    const char* text;
  } numbers[] = {{0, "      0"}, {28, "     28"}, {999, "    999"}, {1000, "  1,000"},
                 {123456, "123,456"}, {999999, "999,999"}, {1000000, "*******"}, {-1, "*******"}};
  // The field is seven characters wide with a comma for thousands. 999,999 just fits; 1,000,000
  // would need nine, so it turns into stars, as does a negative number.
  for (const auto& c : numbers) EXPECT_EQ(lineNumberText(c.n), c.text) << c.n;
  EXPECT_EQ(dateText(dayNumber(2024, 3, 7), "mm/dd/yy"), "03/07/24");
  EXPECT_EQ(dateText(dayNumber(2005, 12, 31), "dd.mm.yyyy"), "31.12.2005");
  // Letters of the format count in either case, and yyyy gives four digits of the year where yy
  // gives two.
  EXPECT_EQ(dateText(dayNumber(1999, 1, 2), "YYYY-MM-DD"), "1999-01-02");
}

TEST(LogLines, EveryLineInOrderWithoutAScreen) {
  // A fresh Settings object, so the environment section lists the default values. A changed
  // default must be changed in the expected lines too.
  Settings set;
  Lines lines = errorLogLines(openError(), set, snapshot());
  Lines expected = {
      std::string(31, '*') + " Error log file " + std::string(32, '*'),
      "",
      "Date ............: 03/07/24",
      "Time ............: 09:05:01",
      "Available Memory : 123456",
      "Multi Threading  : No",
      "VM Optimization  : 0",
      "Application      : /opt/cnmapper",
      "Operating System : Linux 6.1",
      "Compiler         : GNU C++ 12",
      std::string("CNMapper Version : ") + kVersionText,
      std::string("Build Date       : ") + kBuildDate,
      "Current Area ....:2",
      "",
      std::string(26, '-') + " Environmental Information " + std::string(26, '-'),
      "",
      "Exact is ........: Off",
      "Fixed is ........: Off",
      "Decimals is at ..: 2",
      "Date Format is ..: mm/dd/yy",
      "Epoch is ........: 1900",
      "Path is .........: ",
      "Default is ......: ",
      "Exclusive is ....: On",
      "SoftSeek is .....: Off",
      "Unique is .......: Off",
      "Deleted is ......: Off",
      "Cancel is .......: On",
      "Debug is ........: False",
      "Color is ........: W/N,N/W,N/N,N/N,N/W",
      "Cursor is .......: 1",
      "Console is ......: On",
      "Alternate is ....: Off",
      "AltFile is ......: ",
      "Device is .......: SCREEN",
      "Printer is ......: Off",
      "PrintFile is ....: PRN",
      "Margin is .......: 0",
      "Bell is .........: Off",
      "Confirm is ......: Off",
      "Escape is .......: On",
      "Insert is .......: Off",
      "Intensity is ....: On",
      "Scoreboard is ...: On",
      "Delimeters is ...: Off",
      "Delimchars is ...: ::",
      "Wrap is .........: Off",
      "Message is ......: 0",
      "MCenter is ......: Off",
      "",
      "Detailed Work Area Items ",
      "",
      "Work Area No ....: 1",
      "Alias ...........: PKWIUCN",
      "Current Recno ...: 41",
      "Current Filter ..: ",
      "Relation Exp. ...: ",
      "Index Order .....: 1",
      "Active Key ......: pkwiu_2015+STR(RECNO(),6)",
      "",
      "Work Area No ....: 2",
      "Alias ...........: AS",
      "Current Recno ...: 1",
      "Current Filter ..: ",
      "Relation Exp. ...: ",
      "Index Order .....: 0",
      "Active Key ......: ",
      "",
      "",
      " Internal Error Handling Information  ",
      "",
      "Subsystem Call ..: DBFNTX",
      "System Code .....: 1001",
      "Default Status ..: True",
      "Description .....: Open error",
      "Operation .......: ",
      "Arguments .......: ",
      "Involved File ...: as.dbf",
      "Dos Error Code ..: 2",
      "",
      " Trace Through:",
      "----------------",
      "DBUSEAREA             :       0 in Module: ",
      "MAIN                  :      28 in Module: job.cpp",
      "",
      "",
      " Video Screen Dump not available",
  };
  // The comparison takes in order, empty lines and trailing blanks, such as the one after "Path is
  // .........: ", so an editor that strips blanks inside the strings breaks it.
  EXPECT_EQ(lines, expected);
}

// The error log's date line and a date on the console come from one
// function and so agree, also for a date format whose single letters once
// gave the console one digit where the log gave two.
TEST(LogLines, TheDateLineAndConsoleDatesAgreeForEveryFormat) {
  // A single d or m still gives two digits: "d/m/yy" shows March as 03.
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"mm/dd/yy", "03/17/24"}, {"d/m/yy", "17/03/24"}, {"m-d-yyyy", "03-17-2024"}, {"yyyy.mm.dd", "2024.03.17"},
  };
  LogSnapshot snap = snapshot();
  snap.day = 17;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Settings set;
    set.DateFormat = c.format;
    // Index 2 is the date line, after the banner and an empty line.
    EXPECT_EQ(errorLogLines(openError(), set, snap)[2], std::string("Date ............: ") + c.text);
    // errorLogLines takes its settings as an argument while displayText reads the global ones, so
    // the format has to be set in both places.
    settings().DateFormat = c.format;
    EXPECT_EQ(displayText(Value::date(dayNumber(2024, 3, 17))), c.text);
  }
  // This test has no fixture to undo the changed global format for the tests after it.
  resetSettings();
}

TEST(LogLines, ScreenWidthBannersAndTheScreenDump) {
  LogSnapshot snap = snapshot();
  // maxRow and maxCol are the last indexes, not counts: 1 and 3 mean 2 rows of 4 cells, 16 bytes
  // in all. The literal for them is in pieces because a hex escape takes in every hex digit that
  // follows, so "\x07b" would be read as one escape.
  snap.maxRow = 1;
  snap.maxCol = 3;
  // Two rows of four cells, character then attribute; a frame byte kept as it is.
  snap.screen = std::string("a\x07" "b\x07" "c\x07" "d\x07" "\xDA\x4F" " \x07" "e\x07" "f\x07", 16);
  ErrorRecord r = openError();
  // An argument is listed with its position, type letter and value.
  r.Args = Value::array({Value::text("x")});
  Lines lines = errorLogLines(r, Settings{}, snap);
  // Matches whole lines only, so a banner with fill around it does not count as the bare text.
  auto find = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  // Centred in MAXCOL (3): a text at least as wide is written as it is.
  EXPECT_TRUE(find("Detailed Work Area Items"));
  EXPECT_TRUE(find(" Internal Error Handling Information  "));
  EXPECT_TRUE(find("Arguments .......:  [ 1] = Type: C Val: x"));
  // The last eight lines are the banner, an empty line, the framed dump of two rows and two empty
  // lines. The dump keeps the characters and leaves out the attributes.
  Lines tail(lines.end() - 8, lines.end());
  EXPECT_EQ(tail, (Lines{" Video Screen Dump ", "", "+----+", "|abcd|", "|\xDA ef|", "+----+", "", ""}));
  // A wide screen centres the banners with their fill.
  snap.maxCol = 79;
  // One row of 80 cells, 160 bytes. Banners are centred in maxCol, that is 79 and not 80: 24
  // characters leave 55, split into 27 and 28.
  snap.maxRow = 0;
  snap.screen = std::string(160, ' ');
  lines = errorLogLines(r, Settings{}, snap);
  EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                        std::string(27, '=') + "Detailed Work Area Items" + std::string(28, '=')) != lines.end());
  EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                        std::string(20, '+') + " Internal Error Handling Information  " + std::string(21, '+')) !=
              lines.end());
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), std::string(30, '#') + " Video Screen Dump " +
                                                        std::string(30, '#')) != lines.end());
}

class LogFile : public test::FreshFrameTest {
 protected:
  test::ScratchDir scratch_;
};

TEST_F(LogFile, WritesCrLfLinesReplacingAnOldLogAndFallsBackToErrorLog) {
  // Appending is not asked for here, so this text must be gone afterwards.
  std::ofstream("error.log") << "old contents that are longer than nothing\n";
  // The result is false although the log is written, and it is false as well when no file can be
  // made. It says nothing about success.
  EXPECT_FALSE(LOGERROR(openError()));
  std::string text = test::readText("error.log");
  // Stops the test on a short text, since text.size() - 2 below would wrap around on an empty one.
  ASSERT_GT(text.size(), 200u);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the banner.
  EXPECT_EQ(text.rfind(std::string(31, '*') + " Error log file " + std::string(32, '*') + "\r\n", 0), 0u);
  EXPECT_EQ(text.find("old contents"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  size_t bare = 0;
  // Counts line feeds without a carriage return before them; one at the very start counts too.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
  EXPECT_EQ(bare, 0u);
  EXPECT_NE(text.find("\r\nInvolved File ...: as.dbf\r\n"), std::string::npos);

  // A log name that cannot be created gives way to "error.log".
  fs::remove("error.log");
  settings().ErrorLogFile = "no/such/dir/my.log";
  LOGERROR(openError());
  EXPECT_TRUE(fs::exists("error.log"));
}

TEST_F(LogFile, AppendsWhenAskedAndWritesNothingWhenNoFileCanBeMade) {
  settings().ErrorLogFile = "run.log";
  settings().ErrorLogAppend = true;
  std::ofstream("run.log") << "first\r\n";
  LOGERROR(openError());
  std::string text = test::readText("run.log");
  // The new log begins directly after the old text, with no separator between them.
  EXPECT_EQ(text.rfind("first\r\n" + std::string(31, '*'), 0), 0u);
  // Neither the name nor error.log can be had (error.log is a directory).
  settings().ErrorLogFile = "no/such/dir/my.log";
  settings().ErrorLogAppend = false;
  // A directory under that name blocks the fallback too. LOGERROR then has to return without a
  // file and leave the directory as it is.
  fs::create_directory("error.log");
  EXPECT_FALSE(LOGERROR(openError()));
  EXPECT_TRUE(fs::is_directory("error.log"));
}

// Areas 1 and 3 hold a table and area 2 is left out on purpose, so a log that listed areas by
// counting up would show.
TEST_F(LogFile, ListsOnlyTheAreasHoldingATableAndTheCallersOfTheFailure) {
  test::registerFakeDriver();
  test::fakeTables()["t1.dbf"] = test::FakeTable{{test::charField("A", 3)}, {{Value::text("abc")}}};
  // createArea and currentArea work on the selected area, so the selection comes first.
  selectArea(1);
  ASSERT_TRUE(createArea("FAKE"));
  OpenRequest req;
  req.area = 1;
  req.fileName = "t1.dbf";
  req.alias = "T1";
  ASSERT_TRUE(currentArea()->open(req));
  selectArea(3);
  ASSERT_TRUE(createArea("FAKE"));
  // The request is used again with the same file name; only area and alias change, and the aliases
  // tell the two areas apart in the log.
  req.area = 3;
  req.alias = "T3";
  ASSERT_TRUE(currentArea()->open(req));

  ErrorRecord r;
  {
    ProcScope main("MAIN", "job.cpp");
    main.setLine(28);
    ProcScope use("DBUSEAREA");
    r = makeError("DBFNTX", 21, 1001, "", kCanDefault);
    r.FileName = "as.dbf";
    LOGERROR(r);
  }
  std::string text = test::readText("error.log");
  EXPECT_NE(text.find("Work Area No ....: 1\r\nAlias ...........: T1\r\nCurrent Recno ...: 1\r\n"), std::string::npos);
  EXPECT_NE(text.find("Work Area No ....: 3\r\nAlias ...........: T3\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Work Area No ....: 2"), std::string::npos);
  // Area 3 was selected last and is therefore the current one.
  EXPECT_NE(text.find("Current Area ....:3\r\n"), std::string::npos);
  // The two empty lines directly after MAIN show that no further caller is listed.
  EXPECT_NE(text.find("DBUSEAREA             :       0 in Module: \r\n"
                      "MAIN                  :      28 in Module: job.cpp\r\n\r\n\r\n"),
            std::string::npos);
  // The areas are closed while their driver is still registered. Drivers and fake tables outlive
  // the test, so they are cleared for the ones that follow.
  closeAllAreas();
  unregisterDriversForTests();
  test::fakeTables().clear();
}

}  // namespace
}  // namespace cnm
