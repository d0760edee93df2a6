// Memo texts in DBT files: the block rules, nextFreeBlock, the memo file of
// a new table, the errors, and bad memo files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "rdd/dbcmd.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/table_test_support.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;

class MemoTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  test::EngineReset engine;
  test::TestHandler handler;

  // A table "memo" with fields ID C2 and NOTE M<length>, one record whose
  // memo field holds `reference`, and a memo file of `dbt` bytes.
  DBFDBT* table(const std::string& reference, const Bytes& dbt, uint8_t length = 10) {
    DbfBytes t;
    t.version = 0x83;
    t.fields = {{"ID", 'C', 2}, {"NOTE", 'M', length}};
    t.records = {" id" + reference};
    t.write("memo.dbf");
    test::writeBytes("memo.dbt", dbt);
    DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("memo"));
    return dynamic_cast<DBFDBT*>(currentArea());
  }

  static Bytes newDbt() {
    Bytes b(512, 0);
    b[0] = 1;
    return b;
  }

  std::string note() {
    Value v;
    EXPECT_TRUE(currentArea()->readField(2, &v));
    EXPECT_TRUE(v.isMemo());
    return v.str();
  }
};

TEST_F(MemoTest, BlockRulesOfWrites) {
  DBFDBT* t = table("          ", newDbt());
  ASSERT_NE(t, nullptr);
  std::string text600(600, 'a');
  ASSERT_TRUE(t->writeField(2, Value::text(text600)));
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  Bytes m = test::readBytes("memo.dbt");
  ASSERT_EQ(m.size(), 1536u);
  EXPECT_EQ(test::le32(m, 0), 3u);
  EXPECT_EQ(test::text(m, 512, 600), text600);
  EXPECT_EQ(test::text(m, 1112, 424), std::string(424, '\x1A'));
  EXPECT_EQ(note(), text600);

  std::string text100(100, 'b');  // a short text goes back into its block
  ASSERT_TRUE(t->writeField(2, Value::text(text100)));
  m = test::readBytes("memo.dbt");
  EXPECT_EQ(test::le32(m, 0), 3u);
  EXPECT_EQ(test::text(m, 512, 100), text100);
  EXPECT_EQ(test::text(m, 612, 412), std::string(412, '\x1A'));
  EXPECT_EQ(note(), text100);

  std::string other600(600, 'c');  // a long one goes to new blocks
  ASSERT_TRUE(t->writeField(2, Value::text(other600)));
  m = test::readBytes("memo.dbt");
  EXPECT_EQ(test::le32(m, 0), 5u);
  EXPECT_EQ(test::text(m, 1536, 600), other600);
  DBCLOSEAREA();
  Bytes d = test::readBytes("memo.dbf");
  EXPECT_EQ(test::text(d, 32 + 64 + 2 + 1 + 2, 10), "         3");

  // A text of exactly 512 bytes takes two blocks, the second all 0x1A.
  t = table("          ", newDbt());
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->writeField(2, Value::text(std::string(512, 'x'))));
  m = test::readBytes("memo.dbt");
  EXPECT_EQ(test::le32(m, 0), 3u);
  ASSERT_EQ(m.size(), 1536u);
  EXPECT_EQ(test::text(m, 1024, 512), std::string(512, '\x1A'));
  // The empty text is block 0 again.
  ASSERT_TRUE(t->writeField(2, Value::text("")));
  EXPECT_EQ(note(), "");
  DBCLOSEAREA();
  d = test::readBytes("memo.dbf");
  EXPECT_EQ(test::text(d, 32 + 64 + 2 + 1 + 2, 10), "          ");
  EXPECT_TRUE(handler.records().empty());
}

TEST_F(MemoTest, ReferencesOfBothForms) {
  Bytes dbt = newDbt();
  dbt[0] = 3;
  for (const char* text : {"first", "second"}) {
    Bytes block(512, 0x1A);
    std::memcpy(block.data(), text, std::strlen(text));
    dbt.insert(dbt.end(), block.begin(), block.end());
  }
  // Digits anywhere among the first 10 bytes count; other bytes are skipped.
  struct {
    std::string reference;
    const char* text;
  } cases[] = {{"         1", "first"}, {"0000000002", "second"}, {"  2       ", "second"}, {"          ", ""},
               {"         9", ""}};  // a block beyond the file reads as no text
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    ASSERT_NE(table(c.reference, dbt), nullptr);
    EXPECT_EQ(note(), c.text);
    DBCLOSEAREA();
    EXPECT_EQ(test::readBytes("memo.dbt"), dbt);
  }
  // A 4-byte field holds the block number in binary.
  ASSERT_NE(table(std::string("\x02\0\0\0", 4), dbt, 4), nullptr);
  EXPECT_EQ(note(), "second");
  ASSERT_TRUE(currentArea()->writeField(2, Value::text("third")));  // short: back into block 2
  ASSERT_TRUE(currentArea()->writeField(2, Value::text(std::string(600, 'L'))));  // long: blocks 3 and 4
  DBCLOSEAREA();
  Bytes d = test::readBytes("memo.dbf");
  EXPECT_EQ(test::text(d, 32 + 64 + 2 + 1 + 2, 4), std::string("\x03\0\0\0", 4));
  Bytes m = test::readBytes("memo.dbt");
  EXPECT_EQ(test::text(m, 1024, 6), "third\x1A");
  EXPECT_EQ(test::le32(m, 0), 5u);
  EXPECT_TRUE(handler.records().empty());
}

// A text ends at its first 0x1A or at the end of the file, wherever that
// falls: in its first block, on a block boundary, or far into the file
// (the reader takes longer pieces as a text goes on).
TEST_F(MemoTest, TextsEndAtTheirEndMarkOrTheFileEnd) {
  struct {
    size_t length;  // of the text, from block 1
    bool endMark;   // followed by 0x1A (else the file ends after it)
  } cases[] = {{0, true},      {1, true},     {511, true},    {512, true},   {513, true},  {1535, true},
               {1536, true},   {3583, true},  {70000, true},  {200000, true}, {1, false},  {512, false},
               {1537, false},  {3584, false}, {70001, false}, {200000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.endMark ? " with its end mark" : " to the end of the file"));
    Bytes dbt = newDbt();
    for (size_t i = 0; i < c.length; ++i) dbt.push_back(static_cast<uint8_t>('a' + i % 26));
    if (c.endMark) dbt.insert(dbt.end(), 700, 0x1A);  // and a text after it that is not read
    if (c.endMark) dbt.insert(dbt.end(), 100, 'z');
    ASSERT_NE(table("         1", dbt), nullptr);
    std::string expected(c.length, ' ');
    for (size_t i = 0; i < c.length; ++i) expected[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(note(), expected);
    DBCLOSEAREA();
  }
  EXPECT_TRUE(handler.records().empty());
}

// A broken nextFreeBlock never makes a write overwrite the header block or
// leave a hole of arbitrary size: the text goes after the bytes the file holds.
TEST_F(MemoTest, ABrokenNextFreeBlockIsNotTrusted) {
  for (uint32_t stored : {0u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(stored);
    Bytes dbt = newDbt();
    dbt[0] = static_cast<uint8_t>(stored);
    dbt[1] = dbt[2] = dbt[3] = static_cast<uint8_t>(stored >> 8);
    DBFDBT* t = table("          ", dbt);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->writeField(2, Value::text("safe")));
    CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
    Bytes m = test::readBytes("memo.dbt");
    ASSERT_EQ(m.size(), 1024u);
    EXPECT_EQ(test::le32(m, 0), 2u);
    EXPECT_EQ(test::text(m, 512, 5), "safe\x1A");
    EXPECT_EQ(note(), "safe");
    DBCLOSEAREA();
  }
  // A reference beyond the used part is not rewritten in place.
  Bytes dbt = newDbt();
  DBFDBT* t = table("      4000", dbt);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->writeField(2, Value::text("short")));
  EXPECT_EQ(test::readBytes("memo.dbt").size(), 1024u);
}

TEST_F(MemoTest, NewTableGetsAMemoFile) {
  selectArea(0);
  ASSERT_TRUE(createArea("DBFDBT"));
  OpenRequest request;
  request.area = currentAreaNumber();
  request.fileName = "fresh";
  test::writeBytes("fresh.dbt", Bytes(4000, 'z'));  // replaced
  std::vector<StructureRow> rows = {{"A", "C", 3, 0}, {"NOTE", "M", 10, 0}};
  bool created = currentArea()->defineFields(rows) && currentArea()->create(request);
  ASSERT_TRUE(created);
  releaseCurrentArea();
  Bytes d = test::readBytes("fresh.dbf");
  EXPECT_EQ(d[0], 0x83);
  Bytes m = test::readBytes("fresh.dbt");
  ASSERT_EQ(m.size(), 512u);
  EXPECT_EQ(m[0], 1);
  for (size_t i = 1; i < 512; ++i) ASSERT_EQ(m[i], 0) << i;
  Value ext;
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("fresh"));
  ASSERT_NE(currentArea(), nullptr);
  currentArea()->tableInfo(TableInfo::kMemoExtension, &ext);
  EXPECT_EQ(ext.str(), ".dbt");
  currentArea()->tableInfo(TableInfo::kMemoBlockSize, &ext);
  EXPECT_EQ(ext.asInt(), 512);
}

TEST_F(MemoTest, ErrorsOfMemoFields) {
  DBFDBT* t = table("          ", newDbt());
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->writeField(2, Value::integer(5)));
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 33, .subCode = 1020, .flags = kCanDefault}));
  DBCLOSEAREA();

  // No memo file beside the table: "Open error" with the memo name, OS code 0.
  handler.clear();
  handler.retries(1);
  DbfBytes bare;
  bare.version = 0x83;
  bare.fields = {{"ID", 'C', 2}};
  bare.records = {" id"};
  bare.write("bare.dbf");
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("bare"));
  EXPECT_EQ(currentArea(), nullptr);
  ASSERT_EQ(handler.count(), 2u);
  for (int i = 0; i < 2; ++i)
    EXPECT_THAT(handler.records()[i], test::IsError({.genCode = 21, .subCode = 1001, .fileName = "bare.dbt",
                                                     .osCode = 0, .flags = kCanRetry | kCanDefault, .tries = i}));
  EXPECT_FALSE(aliasInUse("BARE"));
  // The table itself was closed again: it opens once the memo file is there.
  test::writeBytes("bare.dbt", newDbt());
  handler.clear();
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("bare"));
  EXPECT_NE(currentArea(), nullptr);
  EXPECT_TRUE(handler.records().empty());
}

// A directory or a FIFO under the memo file's name is no memo file: "Open
// error" at once (no wait for a writer), and the table is not opened.
TEST_F(MemoTest, OnlyARegularFileIsOpenedAsTheMemoFile) {
  DbfBytes t;
  t.version = 0x83;
  t.fields = {{"NOTE", 'M', 10}};
  t.records = {"           "};
  t.write("odd.dbf");
  for (bool fifo : {false, true}) {
    if (fifo && !test::kHasFifos) continue;  // (Windows has no FIFO in the file system)
    SCOPED_TRACE(fifo);
    std::filesystem::remove("odd.dbt");
    ASSERT_TRUE(fifo ? test::makeFifo("odd.dbt") : std::filesystem::create_directory("odd.dbt"));
    handler.clear();
    DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("odd"));
    EXPECT_EQ(currentArea(), nullptr);
    ASSERT_EQ(handler.count(), 1u);
    EXPECT_THAT(handler.last(), test::IsError({.genCode = 21, .subCode = 1001, .fileName = "odd.dbt"}));
  }
}

TEST_F(MemoTest, MemoFileThatCannotBeCreated) {
  ASSERT_TRUE(std::filesystem::create_directory("blocked.dbt"));  // a directory stands where the memo file goes
  selectArea(0);
  ASSERT_TRUE(createArea("DBFDBT"));
  OpenRequest request;
  request.area = currentAreaNumber();
  request.fileName = "blocked";
  handler.retries(1);
  std::vector<StructureRow> rows = {{"NOTE", "M", 10, 0}};
  EXPECT_TRUE(currentArea()->defineFields(rows));
  EXPECT_FALSE(currentArea()->create(request));
  releaseCurrentArea();
  ASSERT_EQ(handler.count(), 2u);
  // Retry or quit, no default.
  EXPECT_THAT(handler.records()[0], test::IsError({.genCode = 20, .subCode = 1004, .fileName = "blocked.dbt",
                                                   .osCode = 0, .flags = kCanRetry}));
  EXPECT_EQ(handler.records()[1].Tries, 1);
}

}  // namespace
}  // namespace cnm
