// Tables and memo files written by other people's programs (see
// tests/fixtures/realworld/SOURCES.md): what opens, what is refused, and
// memo texts read the way an outside reader reads them.
#include <gtest/gtest.h>

#include "rdd/dbcmd.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/table_test_support.h"

namespace cnm {
namespace {

using test::Bytes;

// Fixture whose tests work on copies in a scratch directory, so a test can compare a table with
// its untouched original afterwards. Members are destroyed in reverse order: the handler goes
// first and the directory last.
class RealWorldTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  test::EngineReset engine;
  test::TestHandler handler;

  // Copies fixtures into the scratch directory and opens the first one.
  Area* use(std::initializer_list<const char*> files, const char* alias = "REAL") {
    // Every file keeps its own name, but only the first is opened; later ones, such as a memo
    // file, just have to lie beside it.
    for (const char* f : files) test::writeBytes(f, test::readBytes(test::fixturePath(std::string("realworld/") + f)));
    DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text(*files.begin()), Value::text(alias));
    return currentArea();
  }

  // Reads from the current record of the current area, so callers position first. A failed read is
  // recorded and the test goes on with a default Value.
  Value field(const char* name) {
    Value v;
    Area* a = currentArea();
    EXPECT_TRUE(a->readField(a->fieldIndex(name), &v)) << name;
    return v;
  }
};

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a byte of 0x80 or above in a signed char would index digits with a
  // negative number. Byte 0x1A gives "1a".
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

TEST_F(RealWorldTest, TablesThatOpen) {
  struct Case {
    const char* file;
    uint32_t records;
    uint32_t deleted;
  } cases[] = {{"PYACFL.DBF", 45, 30},
               {"mazovia.dbf", 2, 0},
               {"boolean-property.dbf", 9, 0},
               {"countries.dbf", 177, 0},
               {"continents_no_header_record_terminator.dbf", 7, 0},
               {"rb_gps03.dbf", 14, 0},
               {"rb_v83memo.dbf", 67, 0},
               {"plx_test.dbf", 3, 1},
               {"php_memo83.dbf", 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string base = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
    // Each table gets an empty memo file first, since a table that needs one is refused without
    // it; the loop below overwrites it where a real one exists.
    test::writeBytes(base + ".dbt", Bytes());
    for (const char* memo : {"rb_v83memo.dbt", "plx_test.dbt", "php_memo83.dbt"})
      if (base + ".dbt" == memo) test::writeBytes(memo, test::readBytes(test::fixturePath(std::string("realworld/") + memo)));
    Area* a = use({c.file});
    ASSERT_NE(a, nullptr);
    uint32_t count = 0;
    a->recordCount(&count);
    EXPECT_EQ(count, c.records);
    uint32_t deleted = 0, visited = 0;
    Value v;
    while (!DBEOF()) {
      bool d = false;
      ASSERT_TRUE(a->isDeleted(&d));
      // A bool adds 0 or 1, so this counts the marked records.
      deleted += d;
      uint16_t n = 0;
      a->fieldCount(&n);
      // Field numbers start at 1, hence the inclusive upper bound.
      for (uint16_t i = 1; i <= n; ++i) ASSERT_TRUE(a->readField(i, &v)) << i;
      ++visited;
      DBSKIP();
    }
    // Deleted records are visited as well: PYACFL.DBF must give 45 visits, 30 of them marked.
    EXPECT_EQ(visited, c.records);
    EXPECT_EQ(deleted, c.deleted);
    DBCLOSEAREA();
    // Compared after the close, so anything written on closing would show up too.
    EXPECT_EQ(test::readBytes(c.file), test::readBytes(test::fixturePath(std::string("realworld/") + c.file)));
  }
  // The handler is not cleared between cases, so this covers all the tables at once.
  EXPECT_TRUE(handler.records().empty());
}

TEST_F(RealWorldTest, ValuesOfRealFiles) {
  ASSERT_NE(use({"boolean-property.dbf"}), nullptr);
  std::string logicals;
  while (!DBEOF()) {
    // Both letter cases count, and the undecided '?' reads as false.
    logicals += field("FOO").asLogical() ? 'T' : 'F';
    DBSKIP();
  }
  EXPECT_EQ(logicals, "FTTFFTTFF");  // ? Y y N n T t F f
  DBCLOSEAREA();

  ASSERT_NE(use({"rb_gps03.dbf"}), nullptr);
  // fieldIndex counts from 1 and the list from 0, hence the subtraction.
  EXPECT_EQ(currentArea()->fieldList()[currentArea()->fieldIndex("POINT_ID") - 1].kind, FieldKind::kCharacter);
  DBCLOSEAREA();

  ASSERT_NE(use({"countries.dbf"}), nullptr);
  Value pop = field("POP_EST");
  EXPECT_TRUE(pop.isDouble());
  EXPECT_EQ(pop.decimals(), 2);
  EXPECT_GT(pop.asDouble(), 0);
}

TEST_F(RealWorldTest, MemoTextsMatchAnOutsideReader) {
  struct Case {
    const char* table;
    const char* memo;
    const char* field;
  } cases[] = {{"rb_v83memo.dbf", "rb_v83memo.dbt", "DESC"}, {"plx_test.dbf", "plx_test.dbt", "NOTE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Area* a = use({c.table, c.memo});
    ASSERT_NE(a, nullptr);
    std::string ours;
    while (!DBEOF()) {
      Value v = field(c.field);
      EXPECT_TRUE(v.isMemo());
      // One hex line per record keeps line breaks and binary bytes inside a memo from blurring the
      // comparison; an empty memo gives a blank line.
      ours += hex(v.str()) + "\n";
      DBSKIP();
    }
    DBCLOSEAREA();
    // The checks above have already run without the outside reader; only the comparison is left
    // out.
    if (!test::kHasOutsideReaders) continue;
    // The outside reader's memo file class, fed with references taken from
    // the record bytes at offsets computed from its own field list.
    std::string theirs = test::runCommand(std::string("/usr/bin/python3 -c \"") + R"(
import dbfread, struct, sys
from dbfread.memo import DB3MemoFile
f = open(sys.argv[1], 'rb').read()
hl, rl = struct.unpack('<HH', f[8:12])
d = dbfread.DBF(sys.argv[1], raw=True, load=False)
k = [x.name for x in d.fields].index(sys.argv[2])
off = 1 + sum(x.length for x in d.fields[:k])
m = DB3MemoFile(sys.argv[1][:-4] + '.dbt')
for i in range((len(f) - hl) // rl):
    ref = f[hl + i * rl + off:hl + i * rl + off + d.fields[k].length].strip()
    print((m[int(ref) if ref else 0] or b'').hex())
)" + "\" " + c.table + " " + c.field + " 2>&1");
    // The script also prints one lowercase hex line per record, deleted ones included. Its error
    // output is merged in, so a failing script shows up as a mismatch here.
    EXPECT_EQ(ours, theirs);
  }
  // Comes last so that the skip does not cut off the checks on either table.
  CNM_SKIP_WITHOUT_OUTSIDE_READERS();
}

TEST_F(RealWorldTest, TablesThatAreRefused) {
  // A header record length that disagrees with the descriptors.
  for (const char* file : {"lessThanActualRecords.dbf", "wrong-exented-character-field.dbf", "powiaty_head.dbf"}) {
    SCOPED_TRACE(file);
    // Cleared for each file, so the count of one below belongs to this open alone.
    handler.clear();
    EXPECT_EQ(use({file}), nullptr);
    ASSERT_EQ(handler.count(), 1u);
    EXPECT_THAT(handler.last(), test::IsError({.genCode = 32, .subCode = 1012, .fileName = file}));
    // A refusal must leave the table's bytes as they were.
    EXPECT_EQ(test::readBytes(file), test::readBytes(test::fixturePath(std::string("realworld/") + file)));
  }
  // A memo file that is not there under the name the table implies (where
  // file names ignore case, one under another case is that name).
  struct {
    std::initializer_list<const char*> files;
    const char* memoName;
    bool thereInAnotherCase;
  } memoCases[] = {{{"pr90.dbf"}, "pr90.dbt", false}, {{"agencias.dbf", "AGENCIAS.DBT"}, "agencias.dbt", true}};
  for (const auto& c : memoCases) {
    SCOPED_TRACE(c.memoName);
    handler.clear();
    // With case ignored, AGENCIAS.DBT answers to agencias.dbt and the open succeeds silently;
    // elsewhere the same pair falls through to the refusal below.
    if (c.thereInAnotherCase && test::kFileNamesIgnoreCase) {
      EXPECT_NE(use(c.files), nullptr);
      EXPECT_EQ(handler.count(), 0u);
      DBCLOSEAREA();
      continue;
    }
    EXPECT_EQ(use(c.files), nullptr);
    ASSERT_EQ(handler.count(), 1u);
    // The error names the memo file looked for, not the table being opened.
    EXPECT_THAT(handler.last(), test::IsError({.genCode = 21, .fileName = c.memoName}));
  }
}

}  // namespace
}  // namespace cnm
