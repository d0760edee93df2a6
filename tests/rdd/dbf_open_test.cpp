// Opening tables: validation of the header and the descriptors, the error
// records of bad files and failed opens, and exclusive use between opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "rdd/dbcmd.h"
#include "rdd/dbf1.h"
#include "rdd/table_test_support.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;

// The tests write a table by bytes, open it through use() and then check the fields or the records
// that the handler collected. Members are destroyed in reverse order, so the handler and the
// engine reset go before the scratch directory in which the tables lie.
class DbfOpenTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  test::EngineReset engine;
  test::TestHandler handler;

  // Opens `name` in the current work area; the table or nullptr.
  DBF* use(const std::string& name, const char* driver = "DBFDBT", bool shared = false) {
    // The alias is left empty, so it comes from the file name: "bad" takes the alias BAD, which a
    // later test checks. A failed open leaves no current area, and the cast of a null pointer
    // gives nullptr again.
    DBUSEAREA(Value::logical(false), Value::text(driver), Value::text(name), Value(), Value::logical(shared));
    return dynamic_cast<DBF*>(currentArea());
  }

  // Needs an open table, since the area is used without a null check. A failed read is reported
  // with the field name but does not stop the test; the value returned is then whatever readField
  // left in it.
  Value field(const char* name) {
    Value v;
    Area* area = currentArea();
    EXPECT_TRUE(area->readField(area->fieldIndex(name), &v)) << name;
    return v;
  }
};

// Gives the low `bytes` bytes, lowest first; `bytes` must not exceed 8, or the shift is undefined.
// Negative numbers keep their two's complement form: le(-300, 2) is 0xFED4, stored as D4 FE.
std::string le(int64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
  return s;
}

// Copies the bit pattern instead of converting the number, and le() then fixes the byte order
// whatever the host's own order is.
std::string leDouble(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return le(static_cast<int64_t>(bits), 8);
}

// Every field type of the descriptor table, one record of values and one of
// blanks.
DbfBytes everyType() {
  DbfBytes t;
  t.fields = {{"NAME", 'C', 6},  {"PRICE", 'N', 7, 2}, {"QTY", 'N', 5},   {"RATIO", 'F', 6, 3},
              {"BIG", 'N', 12},  {"BORN", 'D', 8},     {"SHORTD", 'D', 3}, {"OK", 'L', 1},
              {"I1", 'I', 1},    {"I2", 'I', 2},       {"I3", 'I', 3},     {"I8", 'I', 8},
              {"TWO", '2', 2},   {"FOUR", '4', 4},     {"DBL", 'B', 8, 2}, {"EIGHT", '8', 8}};
  // The pieces follow the descriptors without separators, so each must fill its declared width:
  // the marker and 84 bytes of fields make 85. BORN holds its date as text, SHORTD as a 3-byte day
  // number (2451545 is 2000-01-01).
  std::string r1 = std::string(" ") + "abc   " + "  12.50" + "  -42" + " 1.250" + "  1234567890" + "20240229" +
                   le(2451545, 3) + "y" + le(-5, 1) + le(-300, 2) + le(-70000, 3) + le(-5000000000LL, 8) +
                   le(1234, 2) + le(-123456, 4) + leDouble(3.25) + leDouble(-0.5);
  std::string r2 = std::string(" ") + "      " + "       " + "*****" + "      " + "            " + "        " +
                   le(0, 3) + " " + le(0, 1) + le(0, 2) + le(0, 3) + le(0, 8) + le(0, 2) + le(0, 4) + le(0, 8) +
                   le(0, 8) + le(0, 4);
  t.records = {r1, r2};
  return t;
}

TEST_F(DbfOpenTest, ReadsEveryFieldType) {
  everyType().write("types.dbf");
  ASSERT_NE(use("types"), nullptr);
  EXPECT_EQ(field("NAME").str(), "abc   ");
  Value price = field("PRICE");
  EXPECT_DOUBLE_EQ(price.asDouble(), 12.5);
  // The width counts the places before the decimal point: 7 declared, less 2 decimals and the
  // point, leaves 4.
  EXPECT_EQ(price.width(), 4);
  EXPECT_EQ(price.decimals(), 2);
  Value qty = field("QTY");
  EXPECT_FALSE(qty.isDouble());
  EXPECT_EQ(qty.asInt(), -42);
  EXPECT_EQ(qty.width(), 5);
  EXPECT_DOUBLE_EQ(field("RATIO").asDouble(), 1.25);
  Value big = field("BIG");
  // 1234567890 would fit in 32 bits, yet a field 12 wide is expected as a double, unlike QTY with
  // its 5 places.
  EXPECT_TRUE(big.isDouble());
  EXPECT_EQ(big.asDouble(), 1234567890.0);
  EXPECT_EQ(big.width(), 12);
  EXPECT_EQ(big.decimals(), 0);
  EXPECT_EQ(field("BORN").dayNumber(), 2460370);  // 2024-02-29
  EXPECT_EQ(field("SHORTD").dayNumber(), 2451545);
  EXPECT_TRUE(field("OK").asLogical());
  // The widths are for display, not storage: 4 has room for -128 and 6 for -32768. The negative
  // values check that the sign survives in each size, 3 bytes included, and -5000000000 needs more
  // than 32 bits.
  struct {
    const char* name;
    int64_t value;
    int width;
  } ints[] = {{"I1", -5, 4},       {"I2", -300, 6},   {"I3", -70000, 10},
              {"I8", -5000000000LL, 20}, {"TWO", 1234, 6}, {"FOUR", -123456, 10}};
  for (const auto& c : ints) {
    Value v = field(c.name);
    EXPECT_EQ(v.asInt(), c.value) << c.name;
    EXPECT_EQ(v.width(), c.width) << c.name;
  }
  Value dbl = field("DBL");
  EXPECT_DOUBLE_EQ(dbl.asDouble(), 3.25);
  EXPECT_EQ(dbl.width(), 17);
  EXPECT_EQ(dbl.decimals(), 2);
  EXPECT_EQ(field("EIGHT").width(), 20);

  // The blank record: spaces and "*" read as 0, blank dates as empty, a space as false.
  DBSKIP();
  EXPECT_EQ(field("PRICE").asDouble(), 0);
  EXPECT_EQ(field("QTY").asInt(), 0);
  EXPECT_EQ(field("BORN").dayNumber(), 0);
  EXPECT_EQ(field("SHORTD").dayNumber(), 0);
  EXPECT_FALSE(field("OK").asLogical());
  EXPECT_TRUE(handler.records().empty());
}

TEST_F(DbfOpenTest, DeletionMarkersOfBothStyles) {
  DbfBytes t;
  t.fields = {{"A", 'C', 1}};
  // The explicit length is needed for the last marker, as a plain literal would end at its zero
  // byte.
  t.records = {" 1", "*2", "E3", "D4", std::string("\0", 1) + "5"};
  t.write("flags.dbf");
  ASSERT_NE(use("flags"), nullptr);
  DBF* d = dynamic_cast<DBF*>(currentArea());
  // Taken together, the two tables tell the styles apart: "E" is a live record and "D" a deleted
  // one of the alternative style, while a zero byte counts as a plain live record.
  bool expectedDeleted[] = {false, true, false, true, false};
  bool expectedAlt[] = {false, false, true, true, false};
  for (int i = 0; i < 5; ++i) {
    // Starts from the opposite of the expected answer, so a call that succeeds without setting the
    // flag is noticed.
    bool deleted = !expectedDeleted[i];
    ASSERT_TRUE(d->isDeleted(&deleted));
    EXPECT_EQ(deleted, expectedDeleted[i]) << i;
    EXPECT_EQ(d->altMarker(), expectedAlt[i]) << i;
    DBSKIP();
  }
  EXPECT_TRUE(DBEOF());
}

TEST_F(DbfOpenTest, RecordCountComesFromTheFileSize) {
  DbfBytes t;
  t.fields = {{"A", 'C', 3}};
  t.records = {" one", " two", " six"};
  // A wrong count on purpose. Each record takes 4 bytes and the trailer has 3, so the 15 bytes
  // after the header hold 3 whole records, and neither the 99 nor the leftover bytes may show.
  t.recordCountOverride = 99;
  t.trailer = std::string("\x1A") + "pa";  // end-of-file byte, then a partial record
  t.write("count.dbf");
  ASSERT_NE(use("count"), nullptr);
  uint32_t n = 0;
  currentArea()->recordCount(&n);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(RECNO(), 1u);
  EXPECT_FALSE(DBEOF());
}

TEST_F(DbfOpenTest, FieldNamesAreTrimmedAndUpperCased) {
  DbfBytes t;
  // A leading blank is skipped, but a blank after the first letter ends the name, so " name " and
  // "x y" take different paths. The second name fills all 11 bytes of the descriptor's name.
  t.fields = {{" name ", 'C', 2}, {"abcdefghijk", 'C', 1}, {"x y", 'C', 1}};
  t.records = {" hiZQ"};
  t.write("names.dbf");
  ASSERT_NE(use("names"), nullptr);
  std::string name;
  currentArea()->fieldName(1, &name);
  EXPECT_EQ(name, "NAME");
  currentArea()->fieldName(2, &name);
  EXPECT_EQ(name, "ABCDEFGHIJ");  // byte 10 never counts
  currentArea()->fieldName(3, &name);
  EXPECT_EQ(name, "X");  // the name ends at its first blank
  EXPECT_EQ(field("NAME").str(), "hi");
}

TEST_F(DbfOpenTest, VersionThirtyEndsFieldsAtATypeByteOfZero) {
  DbfBytes t;
  t.version = 0x30;
  t.fields = {{"A", 'C', 2}, {"GHOST", '\0', 9}};
  // This length leaves room for several descriptors after the first 32 bytes, so the count of 1
  // has to come from the zero type byte of GHOST.
  t.headerLengthOverride = 32 + 64 + 1 + 263;
  // One marker byte and the 2 bytes of A; the 9 bytes declared for GHOST do not count.
  t.recordLengthOverride = 3;
  t.records = {" ok"};
  t.write("v30.dbf");
  ASSERT_NE(use("v30"), nullptr);
  uint16_t count = 0;
  currentArea()->fieldCount(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(field("A").str(), "ok");
}

// Each broken file gives "Corruption detected" (32/1012) for the file, with
// retry and default allowed; the header faults are retried while the
// handler asks, the structure faults are raised once. The file is left
// exactly as it was, and the work area is empty again.
TEST_F(DbfOpenTest, BrokenFilesGiveCorruptionDetected) {
  // A sound table with a record length of 1 + 4 + 3 = 8. The cases below start from a fresh copy,
  // so a change made for one does not reach the next.
  auto base = [] {
    DbfBytes t;
    t.fields = {{"A", 'C', 4}, {"B", 'N', 3}};
    t.records = {"  abc 12"};
    return t;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    bool retried;
  };
  std::vector<Case> cases;
  {
    DbfBytes t = base();
    t.version = 0x04;
    cases.push_back({"version byte 0x04", t.build(), true});
  }
  {
    Bytes b = base().build();
    // Shorter than the 32 bytes of the fixed header part.
    b.resize(20);
    cases.push_back({"truncated header", b, true});
  }
  {
    DbfBytes t = base();
    t.headerLengthOverride = 5000;
    Bytes b = t.build();
    b.resize(200);
    cases.push_back({"header length beyond the file", b, true});
  }
  {
    DbfBytes t = base();
    t.fields[1].type = 'c';
    cases.push_back({"type letter c", t.build(), false});
  }
  {
    DbfBytes t = base();
    t.fields[0].name = "   ";
    cases.push_back({"blank field name", t.build(), false});
  }
  {
    DbfBytes t = base();
    t.fields = {{"", 'C', 1}};
    // The name begins with 0x0D, the byte that also ends a descriptor list in DBF files;
    // corruption is expected whichever way it is read.
    t.fields[0].name = std::string("\r\t ", 3);
    cases.push_back({"field name of blanks", t.build(), false});
  }
  {
    DbfBytes t = base();
    // Leaves 8 bytes after the fixed part, while a descriptor takes 32.
    t.headerLengthOverride = 40;
    cases.push_back({"no descriptor slot", t.build(), false});
  }
  {
    DbfBytes t;
    // For a character field the second number is the high byte of the length: 255 + 255 * 256 =
    // 65535. A sum kept in 16 bits would wrap round to a small number and hide the fault.
    t.fields = {{"A", 'C', 255, 255}, {"B", 'C', 2}};  // 65535 + 2 bytes
    t.recordLengthOverride = 0;
    cases.push_back({"record length above 65535", t.build(), false});
  }
  {
    DbfBytes t = base();
    t.recordLengthOverride = 10;  // the fields add up to 8
    cases.push_back({"record length of the header disagrees", t.build(), false});
  }
  {
    DbfBytes t = base();
    // With the marker and A, the header counts 1 + 4 + 10 = 15 bytes, but the fields really take 1
    // + 4 + 8 = 13.
    t.fields[1].type = 'D';  // declared 10 wide: the header counts 10, a date takes 8
    t.fields[1].length = 10;
    cases.push_back({"date field declared 10 wide", t.build(), false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeBytes("bad.dbf", c.bytes);
    handler.clear();
    // The handler is ready to retry twice in every case. Header faults therefore give three
    // records, with tries 0, 1 and 2, while structure faults stop at one although a retry was on
    // offer.
    handler.retries(2);
    EXPECT_EQ(use("bad"), nullptr);
    EXPECT_TRUE(NETERR());
    EXPECT_EQ(currentArea(), nullptr);
    ASSERT_EQ(handler.count(), c.retried ? 3u : 1u);
    for (size_t i = 0; i < handler.count(); ++i)
      EXPECT_THAT(handler.records()[i],
                  test::IsError({.subSystem = "DBFDBT", .genCode = 32, .subCode = 1012,
                                 .description = "Corruption detected", .operation = "", .fileName = "bad.dbf",
                                 .osCode = 0, .flags = kCanRetry | kCanDefault, .tries = static_cast<int>(i),
                                 .severity = 2}));
    EXPECT_EQ(test::readBytes("bad.dbf"), c.bytes);
    // The alias is free again.
    EXPECT_FALSE(aliasInUse("BAD"));
  }
}

TEST_F(DbfOpenTest, OpenErrorsCarryTheRequestedNameAndTheOsCode) {
  ASSERT_TRUE(std::filesystem::create_directory("adir.dbf"));
  struct Case {
    const char* name;
    const char* fileName;
    std::optional<int> osCode;
  };
  // A directory is not a table: code 1 here; the Windows build gives the
  // system's own code (access denied; a sharing violation under Wine).
#ifndef _WIN32
  const std::optional<int> directoryCode = 1;
#else
  const std::optional<int> directoryCode = std::nullopt;
#endif
  // Code 2 stands for a missing file and 3 for a missing directory. The extension is added when
  // the name has none, so "other.txt" is looked for as it is.
  std::vector<Case> cases = {
      {"missing", "missing.dbf", 2},
      {"nodir/missing", "nodir/missing.dbf", 3},
      {"adir", "adir.dbf", directoryCode},
      {"other.txt", "other.txt", 2},
  };
  if (test::kHasFifos) {  // (Windows has no FIFO in the file system)
    ASSERT_TRUE(test::makeFifo("pipe.dbf"));
    cases.push_back({"pipe", "pipe.dbf", 1});  // nor is a FIFO: no hang waiting for a writer
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handler.clear();
    handler.retries(1);
    EXPECT_EQ(use(c.name), nullptr);
    ASSERT_EQ(handler.count(), 2u);
    for (int i = 0; i < 2; ++i)
      EXPECT_THAT(handler.records()[i],
                  test::IsError({.genCode = 21, .subCode = 1001, .description = "Open error",
                                 .fileName = c.fileName, .osCode = c.osCode, .flags = kCanRetry | kCanDefault,
                                 .tries = i}));
    EXPECT_TRUE(NETERR());
  }
}

TEST_F(DbfOpenTest, RetryRepeatsTheSearch) {
  DbfBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {" x"};
  handler.retries(5);
  // The first search fails with tries 0 and the first retry with tries 1. The file is written
  // during that second record, so the third search finds it and the other retries stay unused.
  handler.onRecord([&](const ErrorRecord& r) {
    if (r.Tries == 1) t.write("late.dbf");  // appears before the second retry
  });
  ASSERT_NE(use("late"), nullptr);
  EXPECT_EQ(handler.count(), 2u);
  EXPECT_EQ(field("A").str(), "x");
}

TEST_F(DbfOpenTest, DefaultAndPathAreSearched) {
  ASSERT_TRUE(std::filesystem::create_directory("d1"));
  ASSERT_TRUE(std::filesystem::create_directory("d2"));
  DbfBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {" p"};
  t.write("d2/found.dbf");
  // d1 exists but is empty and "nowhere" does not exist, so the search has to pass over both
  // before it reaches d2.
  settings().Default = "d1";
  settings().Path = "nowhere;d2";
  ASSERT_NE(use("found"), nullptr);
  Value full;
  currentArea()->tableInfo(TableInfo::kFullPath, &full);
  // The path is built from the Path entry as written, not made absolute.
  EXPECT_EQ(full.str(), "d2/found.dbf");
}

TEST_F(DbfOpenTest, SecondOpenInThisProcessIsASharingViolation) {
  DbfBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {" x"};
  t.write("t.dbf");
  ASSERT_NE(use("t"), nullptr);
  DBSELECTAREA(Value::integer(2));
  // The alias OTHER keeps the name T, taken by area 1, out of the matter: the open has to fail on
  // the file itself. Leaving out the last argument asks for exclusive use.
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("t"), Value::text("OTHER"));
  EXPECT_EQ(currentArea(), nullptr);
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 21, .fileName = "t.dbf", .osCode = 32}));
  // Shared opens share with each other but not with an exclusive one.
  DBSELECTAREA(Value::integer(1));
  DBCLOSEAREA();
  handler.clear();
  ASSERT_NE(use("t", "DBFDBT", true), nullptr);
  DBSELECTAREA(Value::integer(2));
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("t"), Value::text("OTHER"), Value::logical(true));
  EXPECT_NE(currentArea(), nullptr);
  DBSELECTAREA(Value::integer(3));
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("t"), Value::text("THIRD"));
  EXPECT_EQ(currentArea(), nullptr);
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_EQ(handler.last().OsCode, 32);
}

TEST_F(DbfOpenTest, OpenFromAnotherProcessIsASharingViolation) {
  CNM_SKIP_WITHOUT_FORK();
  DbfBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {" x"};
  t.write("t.dbf");
  ASSERT_NE(use("t"), nullptr);
  // An exit code is all that comes back from the child: 100 if the table opened, 101 for an
  // unexpected failure, else the OS code of the open error.
  int code = test::exitCodeOfChild([] {
    // The child has its own descriptors; the parent's lock still holds.
    closeAllAreas();
    test::TestHandler h;
    DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("t"));
    return currentArea() ? 100 : (h.count() == 1 && h.last().GenCode == 21 ? h.last().OsCode : 101);
  });
  EXPECT_EQ(code, 32);
  // A table held by another program (an open-file lock of its own).
  DBCLOSEAREA();
  // A start and length of 0 lock the whole file. The script then blocks reading its input, so it
  // holds the lock until pclose ends the pipe.
  std::string holder = "/usr/bin/python3 -c \"import fcntl,os,struct,sys,time\n"
                       "fd=os.open('t.dbf',os.O_RDWR)\n"
                       "fcntl.fcntl(fd,fcntl.F_OFD_SETLKW,struct.pack('hhqqi',fcntl.F_WRLCK,0,0,0,0))\n"
                       "print('locked',flush=True)\n"
                       "sys.stdin.read()\"";
  FILE* p = ::popen(holder.c_str(), "w");
  ASSERT_NE(p, nullptr);
  // Wait until the lock is held: the holder's first line goes to our stdout,
  // so poll the lock itself instead.
  for (int i = 0; i < 200; ++i) {
    File f;
    int os = 0;
    if (!f.open("t.dbf", true, Share::kShared, &os) && os == 32) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  handler.clear();
  EXPECT_EQ(use("t"), nullptr);
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_EQ(handler.last().OsCode, 32);
  ::pclose(p);
  handler.clear();
  // pclose has waited for the holder to exit, and its lock went with it.
  EXPECT_NE(use("t"), nullptr);
}

TEST_F(DbfOpenTest, TheDbfDriverAloneRefusesMemoTables) {
  DbfBytes t;
  t.version = 0x83;
  t.fields = {{"A", 'C', 1}, {"M", 'M', 10}};
  t.records = {" x          "};
  t.write("memo.dbf");
  // The memo file is there, so the refusal cannot come from a missing one; it comes from the
  // driver, which is named "DBF" in the error record.
  test::writeBytes("memo.dbt", Bytes(512, 0));
  EXPECT_EQ(use("memo", "DBF"), nullptr);
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.subSystem = "DBF", .genCode = 30}));
}

}  // namespace
}  // namespace cnm
