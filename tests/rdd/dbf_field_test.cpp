// Field values: what a write stores in the record, the width and type
// errors, and the number a numeric field's text holds.
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "frame/date.h"
#include "rdd/dbcmd.h"
#include "rdd/dbf1.h"
#include "rdd/dbf_field.h"
#include "platform/file_view.h"
#include "rdd/table_test_support.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;

// Checks what a field write leaves in the record and which error it raises, and tests the number
// and date conversions on their own. Most cases go through stored(): single() writes a fresh
// one-record table and opens it, one value is written to field 1, the table is closed, and the
// record is read raw from the file. The handler is shared by all cases of a test, so loops clear
// it before each one. The peekField test builds its own table, because it needs several records
// and an unfinished write.
class DbfFieldTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  test::EngineReset engine;
  test::TestHandler handler;

  // One field of the given type on one record of "#" bytes; opens it.
  DBF* single(char type, uint8_t length, uint8_t decimals = 0, char flag = ' ') {
    DbfBytes t;
    t.fields = {{"F", type, length, decimals}};
    // The "#" filler lets a test tell a field that was left alone from one that was written with
    // blanks, zeros or asterisks.
    t.records = {std::string(1, flag) + std::string(length, '#')};
    t.write("fld.dbf");
    DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("fld"));
    return dynamic_cast<DBF*>(currentArea());
  }

  // The field's bytes as a write of `v` leaves them in the file.
  std::string stored(char type, uint8_t length, uint8_t decimals, const Value& v, char flag = ' ') {
    // Each call writes fld.dbf anew, which relies on the previous call having closed it.
    DBF* t = single(type, length, decimals, flag);
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    // writeField() is expected to return true even in the cases that raise a width or type error;
    // those show only in the handler and in the stored bytes.
    EXPECT_TRUE(t->writeField(1, v));
    DBCLOSEAREA();
    Bytes b = test::readBytes("fld.dbf");
    // The record starts at 66, after the 32-byte header, one 32-byte descriptor and two closing
    // bytes. The result begins with the flag byte, so it is one longer than the field.
    return test::text(b, 32 + 32 + 2, 1 + length);
  }
};

// A field of a record further on, read where it lies for a hint: the
// file's bytes, none once the record waits in the write-behind run, and
// none without a view.
TEST_F(DbfFieldTest, AFieldIsReadInTheViewWithoutMovingOrLoading) {
  DbfBytes t;
  t.fields = {{"A", 'C', 3, 0}, {"B", 'C', 4, 0}};
  t.records = {" abc1234", " def5678", "*ghi9012"};
  t.write("ahead.dbf");
  DBUSEAREA(Value::logical(false), Value::text("DBFDBT"), Value::text("ahead"));
  DBF* table = dynamic_cast<DBF*>(currentArea());
  ASSERT_NE(table, nullptr);
  std::string_view bytes;
  if (!fileViewsAllowed()) {
    EXPECT_FALSE(table->peekField(2, 2, &bytes));
    return;
  }
  // Records and fields both count from 1. Record 3 is marked deleted and is read all the same.
  ASSERT_TRUE(table->peekField(3, 2, &bytes));
  EXPECT_EQ(bytes, "9012");
  ASSERT_TRUE(table->peekField(2, 1, &bytes));
  EXPECT_EQ(bytes, "def");
  // Record 0, record 4 of 3, field 0 and field 3 of 2 are all refused, just outside each range.
  for (auto [n, position] : {std::pair{0u, 1}, {4u, 1}, {1u, 0}, {1u, 3}}) EXPECT_FALSE(table->peekField(n, position, &bytes));
  uint32_t current = 0;
  table->reportRecordNumber(&current);
  // The cursor still stands on record 1 after peeks at records 2 and 3.
  EXPECT_EQ(current, 1u);

  table->moveTo(2);
  ASSERT_TRUE(table->writeField(1, Value::text("xyz")));
  ASSERT_TRUE(table->moveTo(1));  // record 2 goes to the write-behind run
  // The file still holds "def" while "xyz" waits to be written, so a peek that answered here would
  // return an outdated value.
  EXPECT_FALSE(table->peekField(2, 1, &bytes));
}

TEST_F(DbfFieldTest, NumbersIntoNumericFields) {
  // The sign takes a column, so -1234 fills a width of 5 and -12345 overflows it. A value that
  // rounds to zero loses its minus: -0.004 gives 0.00. The double nearest 2.675 lies slightly
  // below it, yet 2.68 is expected, so plain rounding of the binary value would not pass.
  struct Case {
    Value value;
    uint8_t length, decimals;
    const char* bytes;  // flag byte, then the field
    int errors;
  } cases[] = {
      {Value::real(12.5), 7, 2, "   12.50", 0},
      {Value::integer(-1234), 5, 0, " -1234", 0},
      {Value::integer(123456), 5, 0, "*****", 1},
      {Value::integer(-12345), 5, 0, "*****", 1},
      {Value::real(-0.004), 5, 2, "  0.00", 0},
      {Value::integer(7), 6, 2, "   7.00", 0},
      {Value::real(2.675), 6, 2, "   2.68", 0},
      {Value::real(std::numeric_limits<double>::infinity()), 4, 0, "****", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    handler.clear();
    std::string got = stored('N', c.length, c.decimals, c.value);
    if (c.errors == 0) {
      EXPECT_EQ(got, c.bytes);
    } else {
      // In the error cases the expected text holds the field alone, so the flag byte is cut off
      // before comparing.
      EXPECT_EQ(got.substr(1), c.bytes);  // the asterisks
      ASSERT_EQ(handler.count(), 1u);
      EXPECT_THAT(handler.last(), test::IsError({.genCode = 34, .subCode = 1021, .description = "Data width error",
                                                 .fileName = "", .flags = kCanDefault}));
    }
    if (c.errors == 0) {
      EXPECT_EQ(handler.count(), 0u);
    }
  }
}

TEST_F(DbfFieldTest, CharacterValuesAreCutOrPadded) {
  // Text that is too long is cut without an error, unlike a number that is too wide.
  EXPECT_EQ(stored('C', 10, 0, Value::text("123456789012")), " 1234567890");
  EXPECT_EQ(stored('C', 10, 0, Value::text("12")), " 12        ");
  EXPECT_EQ(stored('C', 10, 0, Value::text("memo", true)), " memo      ");
  EXPECT_TRUE(handler.records().empty());
}

TEST_F(DbfFieldTest, DatesLogicalsIntegersAndDoubles) {
  int64_t leapDay = dayNumber(2024, 2, 29);
  EXPECT_EQ(stored('D', 8, 0, Value::date(leapDay)), " 20240229");
  // Day number 0 is the blank date and is stored as eight spaces.
  EXPECT_EQ(stored('D', 8, 0, Value::date(0)), "         ");
  std::string d3 = stored('D', 3, 0, Value::date(2451545));
  // A three-byte date is the day number with its low byte first: 2451545 is 0x256859, stored as 59
  // 68 25.
  EXPECT_EQ(d3, std::string(" \x59\x68\x25", 4));
  EXPECT_EQ(stored('L', 1, 0, Value::logical(true)), " T");
  EXPECT_EQ(stored('L', 1, 0, Value::logical(false)), " F");
  EXPECT_EQ(stored('I', 2, 0, Value::integer(-2)), std::string(" \xFE\xFF", 3));
  // The fraction is dropped toward zero, not rounded to -70001. In three bytes -70000 is 0xFEEE90,
  // stored low byte first.
  EXPECT_EQ(stored('I', 3, 0, Value::real(-70000.9)), std::string(" \x90\xEE\xFE", 4));  // truncated to -70000
  EXPECT_EQ(stored('I', 8, 0, Value::integer(1)), std::string(" \x01\0\0\0\0\0\0\0", 9));
  std::string dbl = stored('B', 8, 0, Value::real(1.5));
  EXPECT_EQ(dbl, std::string(" \0\0\0\0\0\0\xF8\x3F", 9));
  EXPECT_TRUE(handler.records().empty());
}

TEST_F(DbfFieldTest, IntegerTooWideForItsFieldLeavesItUnchanged) {
  // Each integer lies one step outside the signed range of its length, such as 128 for one byte
  // (-128 to 127). The two doubles, 1e19 and NaN, have no 64-bit integer value.
  struct Case {
    uint8_t length;
    Value value;
  } cases[] = {{1, Value::integer(128)},
               {2, Value::integer(-32769)},
               {3, Value::integer(8388608)},
               {4, Value::integer(2147483648LL)},
               {8, Value::real(1e19)},
               {8, Value::real(std::nan(""))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.length));
    handler.clear();
    std::string got = stored('I', c.length, 0, c.value);
    // No asterisks here, unlike a numeric field: the old bytes stay.
    EXPECT_EQ(got, " " + std::string(c.length, '#'));
    ASSERT_EQ(handler.count(), 1u);
    EXPECT_THAT(handler.last(), test::IsError({.genCode = 34, .flags = kCanDefault}));
  }
}

TEST_F(DbfFieldTest, AValueOfTheWrongKindIsADataTypeError) {
  // Nothing is converted between kinds, so even the text "1" for a numeric field or "T" for a
  // logical one is refused.
  struct Case {
    char type;
    uint8_t length;
    Value value;
  } cases[] = {{'C', 3, Value::integer(1)},    {'N', 3, Value::text("1")},  {'D', 8, Value::logical(true)},
               {'L', 1, Value::text("T")},     {'I', 4, Value::date(5)},    {'B', 8, Value()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    handler.clear();
    // The flag byte stays as it was after a failed conversion ("D" here).
    std::string got = stored(c.type, c.length, 0, c.value, 'D');
    EXPECT_EQ(got, "D" + std::string(c.length, '#'));
    ASSERT_EQ(handler.count(), 1u);
    EXPECT_THAT(handler.last(), test::IsError({.genCode = 33, .subCode = 1020, .description = "Data type error",
                                               .flags = kCanDefault}));
  }
}

TEST_F(DbfFieldTest, AFieldWriteTurnsTheMarkerIntoItsPlainForm) {
  // A successful write replaces "D" with "*" and "E" with a space; "*" stays. A refused value, as
  // in the test above, leaves "D" in place.
  EXPECT_EQ(stored('C', 1, 0, Value::text("a"), 'D'), "*a");
  EXPECT_EQ(stored('C', 1, 0, Value::text("a"), 'E'), " a");
  EXPECT_EQ(stored('C', 1, 0, Value::text("a"), '*'), "*a");
}

TEST_F(DbfFieldTest, NumericTextParsing) {
  // Parsing skips leading blanks and tabs and stops at the first character that does not fit: "  1
  // 2" gives 1 and "1.2.3" gives 1.2. Text without digits gives integer 0. A decimal point makes
  // the result a double, and so do digits beyond 64 bits.
  struct Case {
    const char* text;
    bool isDouble;
    double value;
  } cases[] = {
      {"     ", false, 0},       {"*****", false, 0},     {"  1 2", false, 1},
      {" -42 ", false, -42},     {"+7", false, 7},        {"\t 12.50", true, 12.5},
      {"-0.25", true, -0.25},    {"1.2.3", true, 1.2},    {"-", false, 0},
      {"9223372036854775807", false, 9223372036854775807.0},
      {"-9223372036854775808", false, -9223372036854775808.0},
      {"99999999999999999999", true, 1e20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FieldNumber n = parseFieldNumber(c.text, std::strlen(c.text));
    EXPECT_EQ(n.isDouble, c.isDouble);
    EXPECT_DOUBLE_EQ(n.isDouble ? n.real : static_cast<double>(n.integer), c.value);
  }
  // Checked again as an integer, because the comparison in the loop goes through double, where
  // neighbouring values this large look equal. The length 20 is the sign plus 19 digits.
  EXPECT_EQ(parseFieldNumber("-9223372036854775808", 20).integer, INT64_MIN);
}

TEST_F(DbfFieldTest, DatesOfBothLengthsRoundTrip) {
  struct Case {
    int y, m, d;
    int64_t jd;
  } cases[] = {{2000, 1, 1, 2451545}, {1, 1, 1, 1721426}, {9999, 12, 31, 5373484}, {1900, 3, 1, 2415080}};
  for (const Case& c : cases) {
    EXPECT_EQ(dayNumber(c.y, c.m, c.d), c.jd);
    CivilDate back;
    ASSERT_TRUE(civilDate(c.jd, &back));
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
  const char* invalid[] = {"20230229", "19000229", "20241301", "00000101", "2024 101", "        "};
  // Refused digits give 0, the same number as a blank date. 1900 is no leap year while 2000 is, so
  // only the latter's 29 February is accepted.
  for (const char* t : invalid) EXPECT_EQ(dayNumberFromDigits(t), 0) << t;
  EXPECT_NE(dayNumberFromDigits("20000229"), 0);
  // dateDigits() fills exactly eight characters and there is no room for a terminator, so the
  // strings below are built with an explicit length.
  char out[8];
  dateDigits(0, out);
  EXPECT_EQ(std::string(out, 8), "        ");
  dateDigits(2451545, out);
  EXPECT_EQ(std::string(out, 8), "20000101");
}

}  // namespace
}  // namespace cnm
