// Creating tables, rewriting the header, closing, dropping; files the
// engine writes checked to the byte and by outside readers.

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/date.h"
#include "rdd/dbcmd.h"
#include "rdd/dbf1.h"
#include "rdd/table_test_support.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;

// Builds tables through the engine and compares the resulting files with expected bytes, sizes and
// raised errors. The usual path is create(), which defines and writes a table and gives its work
// area back, then use(), which opens it again for appends and edits, then DBCLOSEAREA, after which
// the file is read raw. Closing first matters because the record count and the final 0x1A are
// checked as they stand after the close. Errors raised on the way collect in the shared handler,
// so an empty record list is itself part of many expectations.
class DbfCreateTest : public ::testing::Test {
 protected:
  // Members are constructed in this order and destroyed in reverse, so the scratch directory
  // outlives both the engine reset and the handler.
  test::ScratchDir dir;
  test::EngineReset engine;
  test::TestHandler handler;

  // Creates `name` with the rows in a new work area and releases the area.
  bool create(const std::string& name, const std::vector<StructureRow>& rows, const char* driver = "DBFDBT") {
    // The new area's number is not known in advance, which is why the request takes it from
    // currentAreaNumber() only after createArea() has succeeded.
    selectArea(0);
    if (!createArea(driver)) return false;
    Area* area = currentArea();
    OpenRequest request;
    request.area = currentAreaNumber();
    request.fileName = name;
    // The && keeps create() from running when defineFields() refuses the structure, so a refused
    // structure never reaches the file step. The area is released on both outcomes.
    bool ok = area->defineFields(rows) && area->create(request);
    releaseCurrentArea();
    return ok;
  }

  // The cast gives null when no area is open or the area is not a DBF, so callers assert on the
  // result. The pointer belongs to the work area and must not be used after DBCLOSEAREA.
  DBF* use(const std::string& name) {
    DBUSEAREA(Value::logical(true), Value::text("DBFDBT"), Value::text(name));
    return dynamic_cast<DBF*>(currentArea());
  }
};

// The header date bytes a write made today carries (the test may run
// across midnight: either day is accepted).
void expectToday(const Bytes& b, const CivilDate& before) {
  CivilDate after = today();
  // The year byte holds the years since 1900 modulo 256, so 2024 is stored as 124.
  bool first = b[1] == (before.year - 1900) % 256 && b[2] == before.month && b[3] == before.day;
  bool second = b[1] == (after.year - 1900) % 256 && b[2] == after.month && b[3] == after.day;
  EXPECT_TRUE(first || second) << int(b[1]) << "-" << int(b[2]) << "-" << int(b[3]);
}

TEST_F(DbfCreateTest, CreatedTableToTheByte) {
  CivilDate start = today();
  ASSERT_TRUE(create("new", {{"FIRST", "C", 10, 0}, {"SECOND", "c", 6, 0}}));
  Bytes b = test::readBytes("new.dbf");
  // 99 = 32 header bytes + 2 descriptors of 32 + the two bytes 0x0D 0x00 + one 0x1A. The header
  // length at offset 8 is 98 because it leaves out the 0x1A, and the record length is 17 = 1 flag
  // byte + 10 + 6.
  ASSERT_EQ(b.size(), 99u);
  EXPECT_EQ(b[0], 0x03);
  expectToday(b, start);
  EXPECT_EQ(test::le32(b, 4), 0u);
  EXPECT_EQ(test::le16(b, 8), 98);
  EXPECT_EQ(test::le16(b, 10), 17);
  for (size_t i = 12; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(test::text(b, 32, 11), std::string("FIRST\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b[32 + 16], 10);
  EXPECT_EQ(test::text(b, 64, 11), std::string("SECOND\0\0\0\0\0", 11));
  // The structure row gave a lowercase "c"; the descriptor holds the uppercase letter.
  EXPECT_EQ(b[64 + 11], 'C');
  EXPECT_EQ(b[64 + 16], 6);
  EXPECT_EQ(b[96], 0x0D);
  EXPECT_EQ(b[97], 0x00);
  EXPECT_EQ(b[98], 0x1A);

  // Three appended records, then close.
  DBF* t = use("new");
  ASSERT_NE(t, nullptr);
  for (const char* v : {"one", "two", "three"}) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->writeField(1, Value::text(v)));
    ASSERT_TRUE(t->writeField(2, Value::text(v)));
  }
  DBCLOSEAREA();
  b = test::readBytes("new.dbf");
  // 98 header bytes + 3 records of 17 + 0x1A = 150. The first record overwrites the old 0x1A at
  // offset 98, and the third starts at 98 + 2 * 17 = 132.
  ASSERT_EQ(b.size(), 150u);
  EXPECT_EQ(test::le32(b, 4), 3u);
  expectToday(b, start);
  EXPECT_EQ(b[149], 0x1A);
  EXPECT_EQ(test::text(b, 98, 17), " one       one   ");
  EXPECT_EQ(test::text(b, 132, 17), " three     three ");
  EXPECT_TRUE(handler.records().empty());
}

TEST_F(DbfCreateTest, FieldLengthsOnCreate) {
  ASSERT_TRUE(create("lens", {{"LONG", "C", 300, 0},
                              {"I8", "I", 8, 0},
                              {"I6", "I", 6, 0},
                              {"D3", "D", 3, 0},
                              {"D9", "D", 9, 0},
                              {"M4", "M", 4, 0},
                              {"M7", "M", 7, 0},
                              {"L", "L", 9, 0},
                              {"B", "8", 3, 2},
                              {"N", "F", 12, 3}}));
  Bytes b = test::readBytes("lens.dbf");
  // Expected descriptor bytes, in the order of the rows above. A character length over 255 spills
  // into the decimals byte: 300 = 1 * 256 + 44, hence 44 and 1. Lengths that a type does not allow
  // are replaced rather than refused: I6 becomes 4, D9 becomes 8, M7 becomes 10 and L9 becomes 1.
  // The type letters "8" and "F" are stored as B and N.
  struct {
    char type;
    uint8_t length, decimals;
  } expected[] = {{'C', 44, 1}, {'I', 8, 0}, {'I', 4, 0}, {'D', 3, 0}, {'D', 8, 0},
                  {'M', 4, 0},  {'M', 10, 0}, {'L', 1, 0}, {'B', 8, 2}, {'N', 12, 3}};
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[32 + 32 * i + 11], expected[i].type);
    EXPECT_EQ(b[32 + 32 * i + 16], expected[i].length);
    EXPECT_EQ(b[32 + 32 * i + 17], expected[i].decimals);
  }
  EXPECT_EQ(b[0], 0x83);  // memo fields
  DBF* t = use("lens");
  ASSERT_NE(t, nullptr);
  // Opening joins the two bytes again, 44 + 1 * 256 = 300, and the record length below counts the
  // full 300.
  EXPECT_EQ(t->fieldList()[0].length, 300);
  EXPECT_EQ(t->recordLength(), 1 + 300 + 8 + 4 + 3 + 8 + 4 + 10 + 1 + 8 + 12);
}

TEST_F(DbfCreateTest, RefusedStructures) {
  // A length of 300 is refused here although the character field above accepts it; the spill into
  // the decimals byte is not open to numeric fields.
  EXPECT_FALSE(create("bad", {{"N", "N", 300, 0}}));
  EXPECT_FALSE(create("bad", {{"X", "Q", 1, 0}}));
  EXPECT_FALSE(create("bad", {{"  ", "C", 1, 0}}));
  EXPECT_FALSE(create("bad", {{"A", "C", 65535, 0}}));  // the record would pass 65535 bytes
  // A refusal leaves no bytes under the table's name and raises no error; the false result is the
  // only sign of it.
  EXPECT_FALSE(test::readBytes("bad.dbf").size());
  EXPECT_TRUE(handler.records().empty());
}

TEST_F(DbfCreateTest, AnEditedTableKeepsItsHeaderAndLength) {
  DbfBytes t;
  t.fields = {{"A", 'C', 3}};
  t.records = {" abc", " def"};
  t.recordCountOverride = 7;  // a wrong count that nobody rewrites
  t.trailer = "";             // and no end-of-file byte
  t.write("edit.dbf");
  Bytes before = test::readBytes("edit.dbf");
  DBF* d = use("edit");
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->writeField(1, Value::text("xyz")));
  ASSERT_TRUE(d->markDeleted());
  DBSKIP();
  ASSERT_TRUE(d->writeField(1, Value::text("uvw")));
  ASSERT_TRUE(d->flush());
  DBCLOSEAREA();
  Bytes after = test::readBytes("edit.dbf");
  // Nothing was appended, so the close adds no 0x1A and the file stays at 66 + 2 * 4 = 74 bytes.
  // The 66 bytes compared next include the date and the count of 7, which therefore both survive
  // two edits and a flush.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 32 + 32 + 2, after.begin()));
  EXPECT_EQ(test::text(after, 66, 8), "*xyz uvw");
}

TEST_F(DbfCreateTest, CreateAndDropDoNotTouchATableAnotherOpenHolds) {
  DbfBytes t;
  t.fields = {{"A", 'C', 3}};
  t.records = {" abc"};
  t.write("held.dbf");
  Bytes before = test::readBytes("held.dbf");
  ASSERT_NE(use("held"), nullptr);
  const uint16_t holder = currentAreaNumber();
  // One retry means the same failure is raised twice, with tries 0 and then 1, before create()
  // gives up.
  handler.retries(1);
  EXPECT_FALSE(create("held", {{"B", "C", 1, 0}}));
  ASSERT_EQ(handler.count(), 2u);
  for (int i = 0; i < 2; ++i)
    EXPECT_THAT(handler.records()[i],
                test::IsError({.genCode = 20, .subCode = 1004, .description = "Create error", .fileName = "held.dbf",
                               .osCode = 32, .flags = kCanRetry | kCanDefault, .tries = i}));
  EXPECT_FALSE(DBF::dropTable("held"));
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  EXPECT_EQ(test::readBytes("held.dbf"), before);
  // create() moved to another area and released it, so the holder has to be selected again before
  // closing; only then can the same drop that failed above succeed.
  selectArea(holder);
  DBCLOSEAREA();
  EXPECT_TRUE(DBF::tableExists("held"));
  EXPECT_TRUE(DBF::dropTable("held"));
  EXPECT_FALSE(DBF::tableExists("held"));
  EXPECT_FALSE(DBF::dropTable(""));
}

TEST_F(DbfCreateTest, TableExistsAndDropTableCompleteNamesDifferently) {
  test::writeBytes("a.dbf", Bytes{1});
  test::writeBytes("dir.x", Bytes{});
  EXPECT_TRUE(DBF::tableExists("a"));
  EXPECT_TRUE(DBF::tableExists("a.dbf"));
  EXPECT_FALSE(DBF::tableExists("./a"));  // a "." anywhere counts as an extension
  // The drop has to come after the lookups, since it removes the a.dbf they find.
  EXPECT_TRUE(DBF::dropTable("./a"));     // while dropTable looks at the base name only
  EXPECT_FALSE(DBF::tableExists("a"));
}

TEST_F(DbfCreateTest, AFullDiskIsAWriteErrorNeverASilentSuccess) {
  CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  ASSERT_TRUE(create("full", {{"A", "C", 100, 0}}));  // header 66, records 101
  DBF* t = use("full");
  ASSERT_NE(t, nullptr);
  {
    // The limit is 217 bytes. Record 1 ends at 66 + 101 = 167 and fits; record 2 would end at 268
    // and does not. The block ends the limit before the area is closed and the file is read.
    test::FileSizeLimit limit(66 + 101 + 50);  // room for one record, not for two
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->writeField(1, Value::text("first")));
    ASSERT_TRUE(t->appendBlank());  // writes record 1
    ASSERT_TRUE(t->writeField(1, Value::text("second")));
    EXPECT_FALSE(t->flush());  // record 2 does not fit
    ASSERT_GE(handler.count(), 1u);
    // With flags 0 neither a retry nor a default is offered, unlike the create error on a held
    // table.
    EXPECT_THAT(handler.records()[0], test::IsError({.genCode = 24, .subCode = 1011, .description = "Write error",
                                                     .fileName = "full.dbf", .osCode = 112, .flags = 0}));
    handler.clear();
    EXPECT_FALSE(t->close());  // raised again, then closed all the same
    EXPECT_GE(handler.count(), 1u);
    EXPECT_FALSE(t->isOpen());
  }
  DBCLOSEAREA();
  // The header counts only the record that reached the file.
  Bytes b = test::readBytes("full.dbf");
  EXPECT_EQ(test::le32(b, 4), 1u);
  // The 50 bytes of room after record 1 hold no remains of record 2: the file ends at 168, with
  // the 0x1A directly after the one counted record.
  ASSERT_EQ(b.size(), 66u + 101 + 1);
  EXPECT_EQ(b.back(), 0x1A);
  EXPECT_EQ(test::text(b, 66, 6), " first");

  // A header write that fails is reported too.
  handler.clear();
  t = use("full");
  ASSERT_NE(t, nullptr);
  {
    // The file has 168 bytes, so the limit is 268 = 66 + 2 * 101. The new record takes the place
    // of the old 0x1A and ends exactly at the limit, so writeBack() succeeds and the failure first
    // shows in close().
    test::FileSizeLimit limit(b.size() + 100);  // the record fits exactly, the 0x1A after it not
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->writeField(1, Value::text("x")));
    EXPECT_TRUE(t->writeBack());
    EXPECT_FALSE(t->close());
  }
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 24, .subCode = 1011, .description = "Write error",
                                             .fileName = "full.dbf", .osCode = 112, .flags = 0}));
}

TEST_F(DbfCreateTest, CreateIntoDefaultDirectory) {
  ASSERT_TRUE(std::filesystem::create_directory("data"));
  settings().Default = "data";
  // The bare name "placed" lands in the directory named by the setting, and the extension is still
  // added.
  ASSERT_TRUE(create("placed", {{"A", "C", 1, 0}}));
  EXPECT_EQ(test::readBytes("data/placed.dbf").size(), 32u + 32 + 2 + 1);
}

// Every kind of field written by the engine, read back by two outside
// readers with every value equal.
TEST_F(DbfCreateTest, OutsideReadersReadWhatTheEngineWrites) {
  ASSERT_TRUE(create("out", {{"NAME", "C", 12, 0},
                             {"PRICE", "N", 9, 2},
                             {"QTY", "N", 5, 0},
                             {"BORN", "D", 8, 0},
                             {"OK", "L", 1, 0},
                             {"NOTE", "M", 10, 0}}));
  DBF* t = use("out");
  ASSERT_NE(t, nullptr);
  struct Row {
    const char* name;
    double price;
    int qty;
    int y, m, d;
    bool ok;
    const char* note;
    bool deleted;
  } rows[] = {{"Alpha", 12.5, 3, 2024, 2, 29, true, "first memo\r\nline two", false},
              {"Beta Gamma", -0.25, -17, 1999, 12, 31, false, "", false},
              {"Gone", 1, 0, 2000, 1, 1, true, "", true},
              {"Zeta", 1234.56, 99999, 1, 1, 1, false, "last", false}};
  // 700 bytes do not fit one 512-byte memo block. The note takes blocks 2 and 3, after the first
  // memo in block 1, so the last row's memo starts at block 4; the dbview listing below shows that
  // number.
  std::string longNote(700, 'x');
  for (Row& r : rows) {
    ASSERT_TRUE(t->appendBlank());
    t->writeField(1, Value::text(r.name));
    t->writeField(2, Value::real(r.price));
    t->writeField(3, Value::integer(r.qty));
    t->writeField(4, Value::date(dayNumber(r.y, r.m, r.d)));
    t->writeField(5, Value::logical(r.ok));
    t->writeField(6, Value::text(r.deleted ? longNote : r.note));
    if (r.deleted) t->markDeleted();
  }
  // The readers open the files themselves, so the table must be closed first for its records,
  // count and memo texts to be on disk.
  DBCLOSEAREA();
  EXPECT_TRUE(handler.records().empty());

  CNM_SKIP_WITHOUT_OUTSIDE_READERS();
  // Live records are printed before deleted ones, so "Gone" comes last although it is the third
  // row. A missing memo file is made an error, and stderr is merged into the output so that any
  // failure shows up in the comparison.
  std::string script =
      "/usr/bin/python3 -c \"import dbfread\n"
      "t=dbfread.DBF('out.dbf',load=True,ignore_missing_memofile=False)\n"
      "for rs in (t.records,t.deleted):\n"
      " for r in rs:\n"
      "  print('|'.join([r['NAME'],'%.2f'%r['PRICE'],str(r['QTY']),r['BORN'].isoformat(),str(r['OK']),"
      "repr(r['NOTE'])]))\"";
  std::string got = test::runCommand(script + " 2>&1");
  std::string expected =
      "Alpha|12.50|3|2024-02-29|True|'first memo\\r\\nline two'\n"
      "Beta Gamma|-0.25|-17|1999-12-31|False|None\n"  // that reader's empty memo
      "Zeta|1234.56|99999|0001-01-01|False|'last'\n"
      "Gone|1.00|0|2000-01-01|True|'" + longNote + "'\n";
  EXPECT_EQ(got, expected);

  std::string view = test::runCommand("dbview -b -t -d '|' out.dbf 2>&1");
  // The deleted row is absent from this listing, and an empty memo shows as an empty column
  // because it has no block.
  EXPECT_EQ(view,
            "Alpha|12.50|3|20240229|T|1|\n"
            "Beta Gamma|-0.25|-17|19991231|F||\n"
            "Zeta|1234.56|99999|00010101|F|4|\n");  // memo fields show their block
}

}  // namespace
}  // namespace cnm
