// The header written after appends keeps what the engine does not own:
// the code-page byte and bit 0 of the table flags as read, the version
// byte as read (a memo table's turned into 0x83 unless it is 0x30), on
// tables written byte by byte with those bytes set; an outside reader
// reads the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "rdd/dbcmd.h"
#include "rdd/dbf1.h"
#include "rdd/table_test_support.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;

// Today's date as a header holds it: year - 1900, month, day.
Bytes today() {
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);  // (the tests run on one thread)
  return Bytes{static_cast<uint8_t>(local.tm_year), static_cast<uint8_t>(local.tm_mon + 1),
               static_cast<uint8_t>(local.tm_mday)};
}

TEST(HeaderRewrite, AppendsKeepTheCodePageTheFlagBitAndTheVersionRule) {
  struct Case {
    const char* what;
    uint8_t version, flags, codePage;
    bool memo;  // a memo field, and a memo file beside the table
    uint8_t writtenVersion, writtenFlags;
  } cases[] = {
      {"plain table", 0x03, 0x01, 0xC8, false, 0x03, 0x01},
      {"flag bit 1 without a memo is not kept", 0x03, 0x03, 0x57, false, 0x03, 0x01},
      {"0x30 table without memo", 0x30, 0x01, 0x03, false, 0x30, 0x01},
      {"memo table stored as 0x03", 0x03, 0x01, 0x64, true, 0x83, 0x01},
      {"0xF5 memo table", 0xF5, 0x00, 0x65, true, 0x83, 0x00},
      {"0x30 memo table", 0x30, 0x02, 0x02, true, 0x30, 0x02},
      {"0x30 memo table with flag bit 0", 0x30, 0x03, 0xC9, true, 0x30, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    test::EngineReset engine;
    test::TestHandler handler;
    DbfBytes t;
    t.version = c.version;
    t.flags = c.flags;
    t.codePage = c.codePage;
    t.terminatorZero = c.version != 0x30;  // a 0x30 header has no 0x00 after its terminator
    t.fields = {{"A", 'C', 6}};
    if (c.memo) t.fields.push_back({"NOTE", 'M', 10});
    std::string noMemo = c.memo ? std::string(10, ' ') : "";
    t.records = {" first " + noMemo, " second" + noMemo};
    t.write("t.dbf");
    if (c.memo) {
      Bytes dbt(512, 0);
      dbt[0] = 1;  // next free block
      test::writeBytes("t.dbt", dbt);
    }
    Bytes before = test::readBytes("t.dbf");
    size_t headerLength = test::le16(before, 8);

    DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("t"));
    DBF* table = dynamic_cast<DBF*>(currentArea());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->appendBlank());
    ASSERT_TRUE(table->writeField(1, Value::text("third")));
    Bytes dayBefore = today();
    DBCLOSEAREA();
    Bytes dayAfter = today();
    EXPECT_EQ(handler.count(), 0u);

    Bytes after = test::readBytes("t.dbf");
    size_t recordLength = test::le16(before, 10);
    ASSERT_EQ(after.size(), headerLength + 3 * recordLength + 1);
    EXPECT_EQ(after[0], c.writtenVersion);
    Bytes date(after.begin() + 1, after.begin() + 4);
    EXPECT_TRUE(date == dayBefore || date == dayAfter);
    EXPECT_EQ(test::le32(after, 4), 3u);
    EXPECT_EQ(test::le16(after, 8), headerLength);
    EXPECT_EQ(test::le16(after, 10), recordLength);
    EXPECT_EQ(after[28], c.writtenFlags);
    EXPECT_EQ(after[29], c.codePage);
    // The descriptors and the records already there are as they were.
    EXPECT_TRUE(std::equal(before.begin() + 32, before.begin() + static_cast<ptrdiff_t>(headerLength + 2 * recordLength),
                           after.begin() + 32));
    EXPECT_EQ(test::text(after, headerLength + 2 * recordLength, 7), " third ");
    EXPECT_EQ(after.back(), 0x1A);

    if (!test::kHasOutsideReaders) continue;
    std::string seen = test::runCommand(
        "/usr/bin/python3 -c \"import dbfread\n"
        "t=dbfread.DBF('t.dbf',raw=True,load=True)\n"
        "print(t.header.dbversion, t.header.numrecords, [r['A'] for r in t.records])\" 2>&1");
    EXPECT_EQ(seen, std::to_string(c.writtenVersion) + " 3 [b'first ', b'second', b'third ']\n");
  }
  CNM_SKIP_WITHOUT_OUTSIDE_READERS();
}

}  // namespace
}  // namespace cnm
