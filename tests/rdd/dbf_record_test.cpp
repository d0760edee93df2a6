// The cursor, the record buffer, writing back, appending, deleting and
// recalling, on tables written byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "frame/frame.h"
#include "rdd/dbcmd.h"
#include "rdd/dbf1.h"
#include "rdd/table_test_support.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;
using ::testing::Each;

class DbfRecordTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  test::EngineReset engine;
  test::TestHandler handler;

  // A table of `n` records "r<i>" in one C6 field, written by bytes.
  DBF* table(int n, const char* name = "t") {
    DbfBytes t;
    t.fields = {{"A", 'C', 6}};
    for (int i = 1; i <= n; ++i) {
      char rec[16];
      std::snprintf(rec, sizeof rec, " r%-5d", i);
      t.records.push_back(rec);
    }
    t.write(std::string(name) + ".dbf");
    DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text(name));
    return dynamic_cast<DBF*>(currentArea());
  }

  std::string a() {
    Value v;
    EXPECT_TRUE(currentArea()->readField(1, &v));
    return v.str();
  }
};

TEST_F(DbfRecordTest, EmptyTableOpensAtTheEmptyPosition) {
  DBF* t = table(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(RECNO(), 1u);
  EXPECT_TRUE(DBEOF());
  EXPECT_TRUE(BOF());
  EXPECT_EQ(a(), "      ");
  // Changes at the empty position are ignored and succeed.
  EXPECT_TRUE(t->writeField(1, Value::text("zz")));
  EXPECT_TRUE(t->markDeleted());
  EXPECT_TRUE(t->clearDeleted());
  EXPECT_FALSE(t->recordChanged());
  EXPECT_EQ(a(), "      ");
}

TEST_F(DbfRecordTest, SkippingOverTheEnds) {
  DBF* t = table(3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(a(), "r1    ");
  DBSKIP(Value::integer(-1));  // before the first record: record 1 with BOF
  EXPECT_EQ(RECNO(), 1u);
  EXPECT_TRUE(BOF());
  EXPECT_FALSE(DBEOF());
  DBSKIP(Value::integer(2));
  EXPECT_EQ(RECNO(), 3u);
  EXPECT_FALSE(BOF());
  DBSKIP();  // past the last record: the empty position
  EXPECT_EQ(RECNO(), 4u);
  EXPECT_TRUE(DBEOF());
  EXPECT_FALSE(BOF());
  EXPECT_FALSE(FOUND());
  EXPECT_EQ(a(), "      ");
  DBSKIP();
  EXPECT_EQ(RECNO(), 4u);
  EXPECT_TRUE(DBEOF());
  DBSKIP(Value::integer(-1));  // from the empty position: the last record
  EXPECT_EQ(RECNO(), 3u);
  EXPECT_FALSE(DBEOF());
  EXPECT_EQ(a(), "r3    ");
  EXPECT_TRUE(t->moveTo(2));
  EXPECT_EQ(a(), "r2    ");
  EXPECT_TRUE(t->moveTo(0));
  EXPECT_EQ(RECNO(), 4u);
  EXPECT_TRUE(t->moveLast());
  EXPECT_EQ(RECNO(), 3u);
  EXPECT_TRUE(t->stepBy(0));
  EXPECT_EQ(a(), "r3    ");
}

TEST_F(DbfRecordTest, DeletedSettingHidesDeletedRecords) {
  DbfBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {"*1", " 2", "*3", " 4", "*5"};
  t.write("dels.dbf");
  settings().Deleted = true;
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("dels"));
  ASSERT_NE(currentArea(), nullptr);
  EXPECT_EQ(RECNO(), 2u);
  DBSKIP();
  EXPECT_EQ(RECNO(), 4u);
  DBSKIP();
  EXPECT_TRUE(DBEOF());
  DBSKIP(Value::integer(-1));
  EXPECT_EQ(RECNO(), 4u);
}

// A changed record is written once, whole, when the cursor leaves it; a
// sequential pass that rewrites every record sees its own writes again.
TEST_F(DbfRecordTest, ChangedRecordsAreWrittenBackWhenTheCursorMoves) {
  DBF* t = table(30000);  // 210 KB: several windows of records read ahead
  ASSERT_NE(t, nullptr);
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  Bytes before = test::readBytes("t.dbf");
  EXPECT_TRUE(t->writeField(1, Value::text("x")));
  EXPECT_TRUE(t->writeField(1, Value::text("yyyyyy")));  // cut to the field
  EXPECT_EQ(test::readBytes("t.dbf"), before);          // nothing written yet
  DBSKIP();
  t->flushWrites();  // records that follow one another go out together
  Bytes after = test::readBytes("t.dbf");
  EXPECT_EQ(test::text(after, t->headerLength(), 7), " yyyyyy");
  EXPECT_EQ(after.size(), before.size());
  // Rewrite every record going forward, then read them all again.
  t->moveFirst();
  while (!DBEOF()) {
    std::string v = a();
    t->writeField(1, Value::text("w" + v.substr(1, 5)));
    DBSKIP();
  }
  t->moveFirst();
  int n = 0;
  while (!DBEOF()) {
    ++n;
    char expect[16];
    std::snprintf(expect, sizeof expect, "w%-5d", n);
    if (n == 1) std::snprintf(expect, sizeof expect, "wyyyyy");
    ASSERT_EQ(a(), expect) << n;
    DBSKIP();
  }
  EXPECT_EQ(n, 30000);
  // The window of records read ahead never hides a write-back.
  t->moveTo(10);
  t->writeField(1, Value::text("TEN"));
  t->moveTo(9);
  DBSKIP();
  EXPECT_EQ(a(), "TEN   ");
  EXPECT_TRUE(handler.records().empty());
}

// Written-back records that follow one another go out in one write; writes
// in any order are read back as written, and close puts them all in the file.
// An unrecoverable error ends the process without closing the tables; the
// records written back until then still reach the file (the current,
// changed record does not, and the header stays as it was).
TEST_F(DbfRecordTest, AnUnrecoverableEndKeepsTheRecordsWrittenBack) {
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  DBF* t = table(5);
  ASSERT_NE(t, nullptr);
  Bytes before = test::readBytes("t.dbf");
  EXPECT_EXIT(
      {
        Runtime rt;
        rt.keepWrittenRecords = sendWrittenRecordsOfAllTables;
        setRuntimeForTests(rt);
        for (const char* v : {"one", "two"}) {
          t->writeField(1, Value::text(v));
          DBSKIP();
        }
        t->writeField(1, Value::text("three"));  // changed, not yet written back
        unrecoverableError(9999, "stop");
      },
      ::testing::ExitedWithCode(1), "Unrecoverable error 9999: stop");
  Bytes after = test::readBytes("t.dbf");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(test::text(after, t->headerLength(), 21), " one   " " two   " " r3    ");
  EXPECT_EQ(Bytes(after.begin(), after.begin() + t->headerLength()),
            Bytes(before.begin(), before.begin() + t->headerLength()));
  std::remove("error.log");
}

TEST_F(DbfRecordTest, WritesGatheredInOneRunAreReadBackAndReachTheFile) {
  DBF* t = table(5000);
  ASSERT_NE(t, nullptr);
  const uint32_t order[] = {7, 8, 9, 3, 4000, 4001, 8, 1, 2, 5000};
  for (uint32_t n : order) {
    t->moveTo(n);
    t->writeField(1, Value::text("w" + std::to_string(n)));
  }
  t->moveTo(0);
  for (uint32_t n : order) {
    t->moveTo(n);
    EXPECT_EQ(a().substr(0, 5), ("w" + std::to_string(n) + "    ").substr(0, 5)) << n;
  }
  EXPECT_EQ(a(), "w5000 ");
  DBCLOSEAREA();
  Bytes b = test::readBytes("t.dbf");
  size_t header = test::le16(b, 8);
  for (uint32_t n : order)
    EXPECT_EQ(test::text(b, header + (n - 1) * 7 + 1, 5), ("w" + std::to_string(n) + "    ").substr(0, 5)) << n;
  EXPECT_EQ(test::text(b, header + 5 * 7 + 1, 6), "r6    ");  // records never written are as they were
  EXPECT_TRUE(handler.records().empty());
}

// Records written back wait in the write-behind run until a record that
// cannot join it sends it: a write that then fails is raised while the
// cursor stands on that later record, so the error record names the record
// whose bytes failed as its argument. Here the disk fills up (a file size
// limit) in record 50 of a run of records 40 to 60, sent when record 5 is
// written back.
TEST_F(DbfRecordTest, AFailedWriteOfTheRunNamesTheRecordWhoseBytesFailed) {
  CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  DBF* t = table(100);
  ASSERT_NE(t, nullptr);
  {
    test::FileSizeLimit full(66 + 49 * 7 + 3);  // record 50 is cut after 3 bytes
    for (uint32_t n = 40; n <= 60; ++n) {
      ASSERT_TRUE(t->moveTo(n));
      ASSERT_TRUE(t->writeField(1, Value::text("w" + std::to_string(n))));
    }
    ASSERT_TRUE(t->moveTo(5));  // record 60 joins the run
    ASSERT_TRUE(t->writeField(1, Value::text("w5")));
    EXPECT_TRUE(handler.records().empty());
    EXPECT_FALSE(t->moveTo(6));  // record 5 cannot join: the run goes out and fails
    ASSERT_EQ(handler.count(), 1u);
    const ErrorRecord& r = handler.last();
    EXPECT_EQ(r.GenCode, 24);
    EXPECT_EQ(r.SubCode, 1011);
    EXPECT_EQ(r.FileName, "t.dbf");
    EXPECT_NE(r.OsCode, 0);
    ASSERT_TRUE(r.Args.isArray());
    ASSERT_EQ(r.Args.items().size(), 1u);
    EXPECT_EQ(r.Args.items()[0].asInt(), 50);
    EXPECT_EQ(RECNO(), 5u);  // the cursor did not move; record 5 stays changed
    EXPECT_TRUE(t->recordChanged());
  }
  handler.clear();
  DBCLOSEAREA();  // with room again, everything goes out
  EXPECT_TRUE(handler.records().empty());
  Bytes b = test::readBytes("t.dbf");
  for (uint32_t n : {5u, 40u, 49u, 50u, 60u})
    EXPECT_EQ(test::text(b, 66 + (n - 1) * 7 + 1, 3), ("w" + std::to_string(n) + "  ").substr(0, 3)) << n;
}

TEST_F(DbfRecordTest, AppendWritesAtTheNextMovementAndRewritesTheHeaderAtClose) {
  DBF* t = table(2);
  ASSERT_NE(t, nullptr);
  Bytes before = test::readBytes("t.dbf");
  ASSERT_TRUE(t->appendBlank());
  EXPECT_EQ(RECNO(), 3u);
  uint32_t n = 0;
  t->recordCount(&n);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(test::readBytes("t.dbf"), before);  // nothing written until the cursor moves
  EXPECT_TRUE(t->writeField(1, Value::text("new")));
  DBCLOSEAREA();
  Bytes after = test::readBytes("t.dbf");
  size_t header = 32 + 32 + 2;
  ASSERT_EQ(after.size(), header + 3 * 7 + 1);
  EXPECT_EQ(test::le32(after, 4), 3u);
  EXPECT_EQ(test::text(after, header + 14, 7), " new   ");
  EXPECT_EQ(after.back(), 0x1A);
}

TEST_F(DbfRecordTest, DeleteAndRecallKeepTheMarkerStyle) {
  DbfBytes d;
  d.fields = {{"A", 'C', 1}};
  d.records = {" a", "Db", "Ec"};
  d.write("marks.dbf");
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("marks"));
  DBF* t = dynamic_cast<DBF*>(currentArea());
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->markDeleted());  // " " -> "*"
  t->moveTo(2);
  ASSERT_TRUE(t->clearDeleted());  // "D" -> "E"
  ASSERT_TRUE(t->markDeleted());   // -> "D" again
  t->moveTo(3);
  ASSERT_TRUE(t->markDeleted());  // "E" -> "D"
  ASSERT_TRUE(t->writeField(1, Value::text("z")));  // a field write: plain "*"
  DBCLOSEAREA();
  Bytes after = test::readBytes("marks.dbf");
  size_t header = 32 + 32 + 2;
  EXPECT_EQ(test::text(after, header, 6), "*aDb*z");
  EXPECT_EQ(test::le32(after, 4), 3u);
}

TEST_F(DbfRecordTest, ReadOnlyTablesRefuseChanges) {
  table(1);
  DBCLOSEAREA();
  Bytes before = test::readBytes("t.dbf");
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("t"), Value(), Value(), Value::logical(true));
  DBF* t = dynamic_cast<DBF*>(currentArea());
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->writeField(1, Value::text("no")));
  EXPECT_FALSE(t->markDeleted());
  EXPECT_FALSE(t->appendBlank());
  ASSERT_EQ(handler.count(), 3u);
  EXPECT_THAT(handler.records(),
              Each(test::IsError({.genCode = 39, .subCode = 1025, .description = "Write not allowed", .flags = 0})));
  DBCLOSEAREA();
  EXPECT_EQ(test::readBytes("t.dbf"), before);
}

TEST_F(DbfRecordTest, SharedTablesAreReadOnlyInEffect) {
  table(1);
  DBCLOSEAREA();
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("t"), Value(), Value::logical(true));
  DBF* t = dynamic_cast<DBF*>(currentArea());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(a(), "r1    ");
  EXPECT_FALSE(t->writeField(1, Value::text("no")));
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 38, .subCode = 1022}));
  EXPECT_FALSE(t->appendBlank());
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 40, .subCode = 1024}));
}

TEST_F(DbfRecordTest, ARecordCutShortInTheFileIsAReadError) {
  CNM_SKIP_WITHOUT_OUTSIDE_CUT();
  DBF* t = table(3);
  ASSERT_NE(t, nullptr);
  // Another program cuts the file after the table was opened.
  ASSERT_TRUE(test::cutFromOutside("t.dbf", 32 + 32 + 2 + 7 + 2));
  t->moveTo(2);
  Value v;
  EXPECT_FALSE(t->readField(1, &v));
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 23, .subCode = 1010, .description = "Read error",
                                             .fileName = "t.dbf", .flags = 0}));
}

}  // namespace
}  // namespace cnm
