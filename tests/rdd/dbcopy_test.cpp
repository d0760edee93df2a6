// __DBCOPY: the copy of the current table into a new table file, its scope
// arguments and its failures in their order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rdd/dbcmd.h"
#include "rdd/dbf1.h"
#include "rdd/table_test_support.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;
using ::testing::ElementsAre;

class DbCopyTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  test::EngineReset engine;
  test::TestHandler handler;

  // src.dbf: CODE C4, PRICE N7.2, DAY D8, FLAG L1; five records, two deleted.
  static DbfBytes source() {
    DbfBytes t;
    t.fields = {{"CODE", 'C', 4}, {"PRICE", 'N', 7, 2}, {"DAY", 'D', 8}, {"FLAG", 'L', 1}};
    t.records = {" A1    12.5020240101T", "*B2     0.0019991231F", " C3  -100.00        ?",
                 "*D4     1.00        T", " E5  9999.9920000229F"};
    return t;
  }

  void useSource() {
    source().write("src.dbf");
    DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("src"));
    ASSERT_NE(currentArea(), nullptr);
  }

  static std::vector<std::string> records(const std::string& file) {
    Bytes b = test::readBytes(file);
    uint16_t header = test::le16(b, 8), length = test::le16(b, 10);
    uint32_t count = test::le32(b, 4);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count && header + (i + 1) * length <= b.size(); ++i)
      out.push_back(test::text(b, header + i * length, length));
    return out;
  }
};

TEST_F(DbCopyTest, CopiesEveryRecordAndLeavesTheSourceAtTheEnd) {
  useSource();
  DBSKIP(Value::integer(2));
  internal::DBCOPY(Value::text("dst"), Value::array(), Value::block([](std::span<const Value>) { return Value::logical(true); }),
           Value(), Value(), Value(), Value::logical(false));
  EXPECT_TRUE(handler.records().empty());
  EXPECT_EQ(currentAreaNumber(), 1);
  ASSERT_NE(currentArea(), nullptr);
  EXPECT_TRUE(DBEOF());
  EXPECT_EQ(RECNO(), 6u);
  EXPECT_EQ(openTableCount(), 1u);
  EXPECT_FALSE(aliasInUse("VQTMP001"));

  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  Bytes src = test::readBytes("src.dbf");
  Bytes dst = test::readBytes("dst.dbf");
  // The same structure (descriptor bytes) and the same record bytes, the
  // deleted ones still marked, a count and 0x1A written at close.
  EXPECT_EQ(test::text(dst, 32, 4 * 32 + 2), test::text(src, 32, 4 * 32 + 2));
  std::vector<std::string> expected = records("src.dbf");
  expected[2] = " C3  -100.00        F";  // a logical reads false and is written "F"
  EXPECT_EQ(records("dst.dbf"), expected);
  EXPECT_EQ(test::le32(dst, 4), 5u);
  EXPECT_EQ(dst.size(), 32u + 4 * 32 + 2 + 5 * 21 + 1);
  EXPECT_EQ(dst.back(), 0x1A);
  EXPECT_EQ(dst[0], 0x03);
}

TEST_F(DbCopyTest, CopyOfAnEmptyTable) {
  DbfBytes t = source();
  t.records.clear();
  t.write("src.dbf");
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("src"));
  internal::DBCOPY(Value::text("dst"));
  Bytes dst = test::readBytes("dst.dbf");
  ASSERT_EQ(dst.size(), 32u + 4 * 32 + 2 + 1);
  EXPECT_EQ(dst.back(), 0x1A);
  EXPECT_EQ(test::le32(dst, 4), 0u);
  EXPECT_TRUE(handler.records().empty());
}

// Each field arrives as its value is written back: texts byte for byte
// (bytes of every value included), a date as its digits when they are a
// valid date, else blank.
TEST_F(DbCopyTest, FieldsArriveAsTheirValuesAreWritten) {
  DbfBytes t;
  t.fields = {{"NOTE", 'C', 3}, {"DAY", 'D', 8}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("a\0\xFF", 3), "20240229"},  // a leap day
      {"   ", "        "},                       // blank stays blank
      {"\x80 z", "20230229"},                    // no such day
      {"x  ", "2024 1 1"},                       // not all digits
      {"y  ", "00000000"},                       // year 0
      {"z  ", "00010101"},                       // the first day there is
      {"w  ", "99991231"},                       // the last
      {"v  ", "20241301"},                       // no such month
  };
  const std::vector<std::string> days = {"20240229", "        ", "        ", "        ",
                                         "        ", "00010101", "99991231", "        "};
  for (const auto& [note, day] : cases) t.records.push_back(" " + note + day);
  t.write("src.dbf");
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("src"));
  internal::DBCOPY(Value::text("dst"));
  EXPECT_TRUE(handler.records().empty());
  std::vector<std::string> expected;
  for (size_t i = 0; i < cases.size(); ++i) expected.push_back(" " + cases[i].first + days[i]);
  EXPECT_EQ(records("dst.dbf"), expected);
}

// Between tables of character and date fields alone a record's fields
// move at once; what arrives is still what each field's own copy gives: the
// deletion mark, the texts, and a date's digits only when they are a date.
TEST_F(DbCopyTest, RecordsOfByteFieldsArriveAsFieldByField) {
  DbfBytes t;
  t.fields = {{"DAY", 'D', 8}, {"NOTE", 'C', 3}, {"CODE", 'C', 2}};
  t.records = {" 20240229abcZ1", "*20230229d\xFF!Z2", "*        efgZ3", " 2024 1 1hi Z4", "X99991231jklZ5"};
  t.write("src.dbf");
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("src"));
  internal::DBCOPY(Value::text("dst"));
  EXPECT_TRUE(handler.records().empty());
  EXPECT_THAT(records("dst.dbf"), ElementsAre(" 20240229abcZ1", "*        d\xFF!Z2", "*        efgZ3",
                                              "         hi Z4", " 99991231jklZ5"));
}

TEST_F(DbCopyTest, ReplacesAnExistingTableAndKeepsAnOldMemoFile) {
  test::writeBytes("dst.dbf", Bytes(3000, 'x'));
  test::writeBytes("dst.dbt", Bytes(700, 'm'));
  useSource();
  internal::DBCOPY(Value::text("dst"));
  EXPECT_EQ(records("dst.dbf").size(), 5u);
  EXPECT_EQ(test::readBytes("dst.dbt"), Bytes(700, 'm'));
}

TEST_F(DbCopyTest, MemoTextsAreCopiedOneAfterAnother) {
  DbfBytes t;
  t.version = 0x83;
  t.fields = {{"ID", 'C', 1}, {"NOTE", 'M', 10}};
  t.records = {" a         1", " b          ", " c         2"};
  t.write("msrc.dbf");
  Bytes dbt(512, 0);
  dbt[0] = 3;
  for (const char* text : {"memo one", "memo two"}) {
    Bytes block(512, 0x1A);
    std::memcpy(block.data(), text, std::strlen(text));
    dbt.insert(dbt.end(), block.begin(), block.end());
  }
  test::writeBytes("msrc.dbt", dbt);
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("msrc"));
  internal::DBCOPY(Value::text("mdst"));
  EXPECT_TRUE(handler.records().empty());
  Bytes m = test::readBytes("mdst.dbt");
  EXPECT_EQ(test::le32(m, 0), 3u);
  EXPECT_EQ(test::text(m, 512, 9), "memo one\x1A");
  EXPECT_EQ(test::text(m, 1024, 9), "memo two\x1A");
  std::vector<std::string> r = records("mdst.dbf");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1], " b          ");
  EXPECT_EQ(test::readBytes("mdst.dbf")[0], 0x83);
}

TEST_F(DbCopyTest, FieldListAndScope) {
  useSource();
  Value list = Value::array({Value::text("src->flag"), Value::text("code"), Value::text("NOSUCH")});
  static int calls;
  calls = 0;
  // FOR: every other record; NEXT 4 from record 2.
  Value everyOther = Value::block([](std::span<const Value>) { return Value::logical(++calls % 2 == 1); });
  currentArea()->moveTo(2);
  internal::DBCOPY(Value::text("part"), list, everyOther, Value(), Value::integer(4));
  EXPECT_TRUE(handler.records().empty());
  EXPECT_EQ(RECNO(), 5u);  // the fourth record of the scope
  Bytes b = test::readBytes("part.dbf");
  EXPECT_EQ(test::le16(b, 8), 32 + 2 * 32 + 2);  // FLAG then CODE, in the list's order
  EXPECT_EQ(test::text(b, 32, 4), "FLAG");
  EXPECT_EQ(test::text(b, 64, 4), "CODE");
  EXPECT_EQ(records("part.dbf"), (std::vector<std::string>{"*FB2  ", "*TD4  "}));  // records 2 and 4

  // A record number copies that record only.
  internal::DBCOPY(Value::text("one"), Value(), Value(), Value(), Value(), Value::integer(3));
  EXPECT_EQ(records("one.dbf"), (std::vector<std::string>{" C3  -100.00        F"}));
  EXPECT_EQ(RECNO(), 3u);

  // WHILE stops at the first record it refuses, starting where the cursor is.
  currentArea()->moveTo(1);
  Value whileA = Value::block([](std::span<const Value>) {
    Value v;
    currentArea()->readField(1, &v);
    return Value::logical(v.str() != "C3  ");
  });
  internal::DBCOPY(Value::text("upto"), Value(), Value(), whileA);
  EXPECT_EQ(records("upto.dbf").size(), 2u);
  EXPECT_EQ(RECNO(), 3u);

  // REST: from the cursor to the end.
  currentArea()->moveTo(4);
  internal::DBCOPY(Value::text("rest"), Value(), Value(), Value(), Value(), Value(), Value::logical(true));
  EXPECT_EQ(records("rest.dbf").size(), 2u);
  EXPECT_TRUE(handler.records().empty());
}

TEST_F(DbCopyTest, FailuresInTheirOrder) {
  // Nothing at all unless the target is a text.
  internal::DBCOPY(Value::integer(1));
  EXPECT_TRUE(handler.records().empty());

  // An empty work area.
  internal::DBCOPY(Value::text("dst"));
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.subSystem = "DBCMD", .genCode = 35, .subCode = 2001,
                                             .operation = "DBAPP", .flags = kCanDefault}));

  useSource();
  struct Expect {
    std::string subSystem;
    int genCode, subCode;
    const char* operation;
  };
  auto check = [&](const std::vector<Expect>& expected) {
    ASSERT_EQ(handler.count(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Expect& e = expected[i];
      EXPECT_THAT(handler.records()[i], test::IsError({.subSystem = e.subSystem, .genCode = e.genCode,
                                                       .subCode = e.subCode, .operation = e.operation}))
          << i;
    }
    // The source stays current and open, and no other table is left open.
    EXPECT_EQ(currentAreaNumber(), 1);
    EXPECT_NE(currentArea(), nullptr);
    EXPECT_EQ(openTableCount(), 1u);
    EXPECT_FALSE(aliasInUse("VQTMP001"));
  };

  // A driver that is not registered.
  handler.clear();
  internal::DBCOPY(Value::text("dst"), Value(), Value(), Value(), Value(), Value(), Value(), Value::text("NODRIVER"));
  check({{"DBCMD", 1, 2019, "DBAPP"}, {"DBCMD", 35, 2001, "DBAPP"}});

  // A field list that names no field of the source.
  handler.clear();
  internal::DBCOPY(Value::text("dst"), Value::array({Value::text("NOSUCH")}));
  check({{"DBCMD", 1, 1015, "DBCREATE"}, {"DBCMD", 35, 2001, "DBAPP"}});

  // A target that cannot be created: another open holds it.
  source().write("held.dbf");
  DBUSEAREA(Value::logical(true), Value::text("DBFDBT"), Value::text("held"));
  Bytes held = test::readBytes("held.dbf");
  DBSELECTAREA(Value::integer(1));
  handler.clear();
  internal::DBCOPY(Value::text("held"));
  EXPECT_THAT(handler.records(),
              ElementsAre(test::IsError({.subSystem = "DBFDBT", .genCode = 20, .fileName = "held.dbf", .osCode = 32}),
                          test::IsError({.genCode = 1, .subCode = 1015, .operation = "DBAPP"}),
                          test::IsError({.genCode = 35})));
  EXPECT_EQ(currentAreaNumber(), 1);
  EXPECT_EQ(openTableCount(), 2u);
  EXPECT_EQ(test::readBytes("held.dbf"), held);
}

// The work area current when each failure of a stopped copy is raised (the
// failure report names it): the engine's failure and the copy's own failed
// create are raised in the target's area, every other failure of the copy
// after the source is current again.
TEST_F(DbCopyTest, EachFailureIsRaisedInItsWorkArea) {
  useSource();
  source().write("held.dbf");
  DBUSEAREA(Value::logical(true), Value::text("DBFDBT"), Value::text("held"));  // area 2 holds it
  DBSELECTAREA(Value::integer(1));
  std::vector<uint16_t> areas;
  handler.onRecord([&](const ErrorRecord&) { areas.push_back(currentAreaNumber()); });
  struct Case {
    const char* what;
    std::function<void()> copy;
    std::vector<uint16_t> areas;
  } cases[] = {
      {"unknown driver",
       [] { internal::DBCOPY(Value::text("dst"), Value(), Value(), Value(), Value(), Value(), Value(), Value::text("NODRIVER")); },
       {1, 1}},
      {"no field to copy", [] { internal::DBCOPY(Value::text("dst"), Value::array({Value::text("NOSUCH")})); }, {1, 1}},
      {"target held by another open", [] { internal::DBCOPY(Value::text("held")); }, {3, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handler.clear();
    areas.clear();
    c.copy();
    EXPECT_EQ(areas, c.areas);
    EXPECT_EQ(handler.last().SubCode, 2001);
    EXPECT_EQ(currentAreaNumber(), 1);
    EXPECT_EQ(openTableCount(), 2u);
  }
}

}  // namespace
}  // namespace cnm
