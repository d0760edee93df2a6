// The table operations of the operation layer: arguments, defaults and
// failures, on an in-memory driver.
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "frame/settings.h"
#include "rdd/dbcmd.h"
#include "rdd/workarea.h"
#include "support/fake_driver.h"
#include "support/recording_handler.h"

namespace cnm {
namespace {

// Runs the table operations against a fake driver whose tables live in memory. A case typically
// opens tables with use(), calls an operation and then checks the selected area and record, the
// error record kept by the handler, or the list of calls that reached the driver. Areas, aliases,
// that call list and the handler carry over from step to step within a case, so the order of
// statements matters and some cases clear the list or the handler first.
Value t(const char* s) { return Value::text(s); }
Value n(int64_t v) { return Value::integer(v); }
const Value kNil;

// With the defaults the table opens in the current area, and the nil driver and alias leave both
// to DBUSEAREA: the default driver, and an alias made from the file name.
void use(const char* name, bool newArea = false, Value alias = Value()) {
  DBUSEAREA(Value::logical(newArea), kNil, t(name), alias, kNil, Value::logical(false));
}

// Every table has the same two records, so record 3 is the empty position past the end that the
// skip tests count from. The keys carry the extension because an open of "as" looks for "as.dbf".
class DbcmdTest : public test::FakeDriverTest {
 protected:
  void SetUp() override {
    for (const char* name : {"as.dbf", "pkwiu_cn.dbf", "b.dbf", "m.dbf", "2as.dbf", "x.txt"})
      test::fakeTables()[name] = test::FakeTable{{test::charField("PKWIU", 4)}, {{t("0111")}, {t("12  ")}}};
  }
  test::RecordingHandler handler;
};

TEST_F(DbcmdTest, SelectAreaByNumber) {
  use("as");  // area 1
  struct Case {
    Value arg;
    // Area 1 holds a table, so 2 is the lowest free area, and it is what zero, a negative number,
    // 65536 and nil all give. Selecting an area does not occupy it, so 2 stays free from case to
    // case. The real 3.9 is cut to 3, not rounded.
    uint16_t area;
  } cases[] = {{n(0), 2}, {n(-3), 2}, {n(65536), 2}, {kNil, 2}, {n(2), 2}, {Value::real(3.9), 3}, {n(1), 1}};
  for (const Case& c : cases) {
    DBSELECTAREA(c.arg);
    EXPECT_EQ(currentAreaNumber(), c.area);
  }
  DBSELECTAREA(n(2));  // an empty area can be current
  EXPECT_TRUE(DBEOF());
  EXPECT_FALSE(FOUND());
  EXPECT_EQ(RECNO(), 0u);
}

TEST_F(DbcmdTest, SelectAreaByAliasRetriesResolution) {
  use("as");
  DBSELECTAREA(n(5));
  DBSELECTAREA(t("as"));
  EXPECT_EQ(currentAreaNumber(), 1);
  DBSELECTAREA(t("c"));  // letters A..K stand for 1..11
  EXPECT_EQ(currentAreaNumber(), 3);
  DBSELECTAREA(t("70000"));  // resolves outside 1..65535: lowest free
  EXPECT_EQ(currentAreaNumber(), 2);

  // The block stands in for a user's error handler. It registers the missing alias and returns
  // true, which makes DBSELECTAREA resolve the name a second time, now to area 9.
  ERRORBLOCK(FailureHandler([](ErrorRecord& r) {
    EXPECT_THAT(r, test::IsError({.subSystem = "BASE", .genCode = 15, .subCode = 1002, .operation = "NEWONE",
                                  .flags = kCanRetry}));
    registerAlias("NEWONE", 9);  // the retry finds it
    return Value::logical(true);
  }));
  DBSELECTAREA(t("NEWONE"));
  EXPECT_EQ(currentAreaNumber(), 9);
}

TEST_F(DbcmdTest, UseAreaClosesTheOldTableFirstEvenWhenTheOpenFails) {
  use("as");
  ASSERT_NE(currentArea(), nullptr);
  use("missing");
  // AS is closed before the new file is tried, so a failed open leaves area 1 selected but empty.
  // The table that failed to open is closed as well.
  EXPECT_EQ(test::fakeCalls(), (std::vector<std::string>{"close AS", "close MISSING"}));
  EXPECT_EQ(currentArea(), nullptr);
  EXPECT_EQ(currentAreaNumber(), 1);
  EXPECT_TRUE(NETERR());
  // The file name has the extension from tableInfo.
  EXPECT_THAT(handler.last(), test::IsError({.genCode = gen::kOpen, .fileName = "missing.dbf"}));
  EXPECT_EQ(resolveAlias("AS"), std::nullopt);
  use("as");
  EXPECT_FALSE(NETERR());  // cleared at the start of every open
}

TEST_F(DbcmdTest, UseAreaAliasRules) {
  use("as");
  EXPECT_EQ(currentArea()->alias(), "AS");
  EXPECT_EQ(resolveAlias("AS"), 1u);
  EXPECT_EQ(handler.count(), 0u);

  DBSELECTAREA(n(2));
  use("b");  // a single letter A..K or M always resolves: in use
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 18, .subCode = 1011, .operation = "B"}));
  use("m");
  EXPECT_EQ(handler.last().Operation, "M");
  use("2as");  // a name beginning with a digit is no alias
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 17, .subCode = 1010}));
  use("as");  // AS is open in area 1
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 18}));
  // Each of the four refused opens left area 2 without a table.
  EXPECT_EQ(currentArea(), nullptr);
  // The explicit alias gets "b" past the single-letter rule that refused it above.
  use("b", false, t("other  "));  // an explicit alias, upper-cased and trimmed
  EXPECT_EQ(currentArea()->alias(), "OTHER");
  use("x.txt");  // a name with an extension is used unchanged
  EXPECT_EQ(currentArea()->alias(), "X");

  DBSELECTAREA(n(1));
  DBCLOSEAREA();
  DBSELECTAREA(n(3));
  use("as");  // the alias is free again
  EXPECT_EQ(currentArea()->alias(), "AS");
}

TEST_F(DbcmdTest, UseAreaArgumentAndDriverFailures) {
  DBUSEAREA(Value::logical(false), kNil, kNil);
  EXPECT_THAT(handler.last(), test::IsError({.subSystem = "DBCMD", .genCode = 1, .subCode = 1005,
                                             .operation = "DBUSEAREA", .flags = 0}));
  DBUSEAREA(Value::logical(false), kNil, t(""));
  EXPECT_EQ(handler.last().SubCode, 1005);
  // An unknown driver name fails with its own code, 1015, even though the table exists.
  DBUSEAREA(Value::logical(false), t("nosuch"), t("as"));
  EXPECT_EQ(handler.last().SubCode, 1015);
  EXPECT_EQ(currentArea(), nullptr);
}

TEST_F(DbcmdTest, UseAreaInANewArea) {
  use("as");
  DBSELECTAREA(n(1));
  use("pkwiu_cn", true);
  EXPECT_EQ(currentAreaNumber(), 2);
  EXPECT_EQ(resolveAlias("AS"), 1u);  // area 1 untouched
}

// The operation in the error record is not always the function called: DBCREATEINDEX reports
// ORDCREATE.
TEST_F(DbcmdTest, EmptyAreaFailures) {
  struct Case {
    const char* operation;
    std::function<void()> call;
  } cases[] = {
      {"DBSKIP", [] { DBSKIP(); }},
      {"DBSEEK", [] { DBSEEK(t("1")); }},
      {"ORDCREATE", [] { DBCREATEINDEX(t("x"), t("F")); }},
      {"ORDLISTCLEAR", [] { ORDLISTCLEAR(); }},
      {"ORDLISTADD", [] { ORDLISTADD(t("x")); }},
  };
  for (const Case& c : cases) {
    c.call();
    ASSERT_GT(handler.count(), 0u);
    EXPECT_THAT(handler.last(), test::IsError({.subSystem = "DBCMD", .genCode = 35, .subCode = 2001,
                                               .description = "Workarea not in use", .operation = c.operation,
                                               .flags = kCanDefault}));
    // Without this, an error left from the case before would satisfy the count check of the next
    // one.
    handler.clear();
  }
  EXPECT_FALSE(DBSEEK(t("1")));
}

TEST_F(DbcmdTest, OrderListAndSeekArguments) {
  use("as");
  ORDLISTADD();  // no argument: nothing at all
  EXPECT_EQ(handler.count(), 0u);
  ORDLISTADD(n(5));
  EXPECT_EQ(handler.last().SubCode, 1006);
  EXPECT_EQ(handler.last().Operation, "ORDLISTADD");
  ORDCREATE(kNil, kNil, t("PKWIU"));
  EXPECT_EQ(handler.last().SubCode, 1006);
  EXPECT_EQ(handler.last().Operation, "ORDCREATE");
  ORDCREATE(t("x"), kNil, n(1));
  EXPECT_EQ(handler.last().SubCode, 1006);
  EXPECT_FALSE(DBSEEK());
  EXPECT_EQ(handler.last().SubCode, 1001);
  EXPECT_EQ(handler.last().Operation, "DBSEEK");

  // Drops the calls logged so far, so the list below holds only what the two additions cause. Only
  // the first is followed by focusOrder; the second leaves the controlling order alone.
  test::fakeCalls().clear();
  ORDLISTADD(t("first"));  // no order before: it becomes the controlling one
  ORDLISTADD(t("second"));
  EXPECT_EQ(test::fakeCalls(), (std::vector<std::string>{"addOrder first", "focusOrder 1", "addOrder second"}));

  test::fakeCalls().clear();
  settings().SoftSeek = true;
  EXPECT_TRUE(DBSEEK(t("01")));
  // An explicit false overrides the SoftSeek setting, which counts only when the argument is left
  // out, as in the call before. The third argument asks for the last match.
  EXPECT_TRUE(DBSEEK(t("01"), Value::logical(false), Value::logical(true)));
  EXPECT_EQ(test::fakeCalls(), (std::vector<std::string>{"seek 01 soft", "seek 01 last"}));
}

TEST_F(DbcmdTest, SkipCountDefaultsToOne) {
  use("as");
  DBSKIP();
  EXPECT_EQ(RECNO(), 2u);
  // A count that is not a number is treated like a missing one: from record 2 forward by 1 to 3,
  // past the last record.
  DBSKIP(t("x"));
  EXPECT_EQ(RECNO(), 3u);
  EXPECT_TRUE(DBEOF());
}

TEST_F(DbcmdTest, SkipCountFarBeyondTheTableReachesTheEnd) {
  use("as");
  // 1e30 does not fit a 64-bit integer, so the count must be limited without losing its direction.
  DBSKIP(Value::real(1e30));  // truncated, still forward
  EXPECT_TRUE(DBEOF());
  DBSKIP(Value::real(-2.9));
  EXPECT_EQ(RECNO(), 1u);  // from the empty position (3) back by 2
  // Adding this count to record 1 would overflow a signed 64-bit integer; the skip must still end
  // past the last record.
  DBSKIP(n(INT64_MAX));
  EXPECT_TRUE(DBEOF());
}

// Area 2 is filled before area 1, so the expected list tells closing by area number from closing
// in the order of opening. Area 2 is also current beforehand, which makes the return to area 1
// visible.
TEST_F(DbcmdTest, CloseAllClosesInAreaOrderAndSelectsAreaOne) {
  DBSELECTAREA(n(2));
  use("as");
  DBSELECTAREA(n(1));
  use("pkwiu_cn");
  DBSELECTAREA(n(2));
  test::fakeCalls().clear();
  closeAllAreas();
  EXPECT_EQ(test::fakeCalls(), (std::vector<std::string>{"close PKWIU_CN", "close AS"}));
  EXPECT_EQ(currentAreaNumber(), 1);
  EXPECT_EQ(currentArea(), nullptr);
}

TEST_F(DbcmdTest, DefaultDriverName) {
  // The call returns the name in force before it, here the fake driver's, and stores the new one
  // in upper case.
  EXPECT_EQ(internal::RDDSETDEFAULT(t("dbfntx")), "FAKE");
  EXPECT_EQ(defaultDriverName(), "DBFNTX");
  EXPECT_EQ(internal::RDDSETDEFAULT(t("")), "DBFNTX");  // an empty text changes nothing
  // Names are cut to 32 characters: 40 go in and 32 are kept. The unregistered name is accepted
  // here and fails only at the next open.
  internal::RDDSETDEFAULT(t(std::string(40, 'x').c_str()));
  EXPECT_EQ(defaultDriverName(), std::string(32, 'X'));
  use("as");  // an unregistered default driver makes opens fail
  EXPECT_EQ(handler.last().SubCode, 1015);
}

TEST_F(DbcmdTest, AnOperationNoLayerImplementsIsNotSupported) {
  use("as");
  EXPECT_FALSE(currentArea()->appendBlank());
  EXPECT_THAT(handler.last(), test::IsError({.subSystem = "FAKE", .genCode = 30, .subCode = 0,
                                             .description = "Operation not supported", .flags = 0}));
}

}  // namespace
}  // namespace cnm
