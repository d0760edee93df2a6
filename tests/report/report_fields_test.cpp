// The report's text of each kind of field, from its stored bytes or its
// value, and the code page a table's language-driver byte names.
#include "report/report_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_code_page.h"
#include "rtl/csv.h"

namespace cnm {
namespace {

// Turns one field at a time into its report text and compares it with the expected CSV text. The
// helper builds a record around the stored bytes, sets the field's place in it and gives
// putFieldText a buffer of the size fieldTextRoom asks for plus the scan slack. The bytes behind
// the record are quotes, so reading too far would show up as an extra quote or as quoting that was
// not expected. The end of the text must lie within the room itself, not in the slack.
std::string text(const FieldInfo& field, const std::string& stored, const Value& value = Value(),
                 CodePage page = CodePage::k852) {
  // The flag byte first; after the record, bytes that must not count.
  const std::string record = " " + stored + std::string(kScanSlack, '"');
  FieldInfo f = field;
  f.offset = 1;
  f.length = static_cast<uint16_t>(stored.size());
  std::vector<char> out(fieldTextRoom(f, value) + kScanSlack);
  char* end = putFieldText(out.data(), f, std::string_view(record).substr(0, 1 + stored.size()), value, page);
  EXPECT_LE(static_cast<size_t>(end - out.data()), fieldTextRoom(f, value));
  return std::string(out.data(), end);
}

// Only the kind matters here; text() fills in offset and length from the stored bytes.
FieldInfo kind(FieldKind k) {
  FieldInfo f;
  f.kind = k;
  return f;
}

// No value is passed in these cases, so the text can come from the stored bytes alone. In "a, b  "
// the trailing blanks go before the quotes are put on, and the comma is what calls for quotes.
TEST(ReportFieldsTest, EachKindAsAPersonReadsIt) {
  const FieldInfo c = kind(FieldKind::kCharacter), n = kind(FieldKind::kNumeric), d = kind(FieldKind::kDate),
                  l = kind(FieldKind::kLogical);
  struct Case {
    FieldInfo field;
    std::string stored;
    std::string expected;
  } cases[] = {
      {c, "Pszenica      ", "Pszenica"},
      {c, "  lead  \t  ", "  lead  \t"},       // only trailing blanks go
      {c, "\xA5\xA9 \x9D\x88      ", "\xC4\x85\xC4\x99 \xC5\x81\xC5\x82"},  // ąę Łł from 852
      {c, "a, b  ", "\"a, b\""},
      {c, "        ", ""},
      {n, "   12.50", "12.50"},
      {n, "      -3", "-3"},
      {n, "        ", ""},                     // a blank number stays blank
      {n, "********", "********"},             // as stored
      {d, "20250301", "2025-03-01"},
      {d, "        ", ""},
      {d, "20250230", ""},                     // digits that form no date
      {d, "20240229", "2024-02-29"},           // a leap day
      {d, "21000229", ""},                     // a century without one
      {d, "00000101", ""},                     // no year 0
      {d, "20241301", ""},
      {d, "2024 101", ""},
      {l, "T", "true"}, {l, "y", "true"}, {l, "F", "false"}, {l, "n", "false"}, {l, " ", ""}, {l, "?", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(text(k.field, k.stored), k.expected) << k.stored;
}

TEST(ReportFieldsTest, KindsReadFromTheirValues) {
  FieldInfo memo = kind(FieldKind::kMemo), integer = kind(FieldKind::kInteger), real = kind(FieldKind::kDouble),
            shortDate = kind(FieldKind::kDate);
  EXPECT_TRUE(fieldTextNeedsValue(memo));
  EXPECT_TRUE(fieldTextNeedsValue(integer));
  EXPECT_FALSE(fieldTextNeedsValue(kind(FieldKind::kCharacter)));
  // The record holds just "7" for the memo, while the text comes from the value. That is why the
  // room is asked for with the value: the text is longer than the field.
  EXPECT_EQ(text(memo, "         7", Value::text("line 1\r\nline 2   ", true)), "\"line 1\r\nline 2\"");
  EXPECT_EQ(text(integer, "\x2A\x00\x00\x00", Value::integer(42, 10)), "42");
  EXPECT_EQ(text(integer, "\xFE\xFF\xFF\xFF", Value::integer(-2, 10)), "-2");
  // Eight zero bytes are a stored 0.0, so 3.25 can only come from the value.
  EXPECT_EQ(text(real, std::string(8, '\0'), Value::real(3.25, 17, 2)), "3.25");
  // The last argument of 0 must not cost the number its fraction.
  EXPECT_EQ(text(real, std::string(8, '\0'), Value::real(0.1, 20, 0)), "0.1");
  // This length matters to the next line only, as text() sets its own from "abc". A date three
  // bytes long cannot hold eight digits, so its value is needed.
  shortDate.length = 3;
  EXPECT_TRUE(fieldTextNeedsValue(shortDate));
  // 2451545 is the Julian day number of 2000-01-01; day 0 below stands for an empty date and gives
  // no text.
  EXPECT_EQ(text(shortDate, "abc", Value::date(2451545)), "2000-01-01");
  EXPECT_EQ(text(shortDate, "abc", Value::date(0)), "");
  EXPECT_EQ(text(memo, "          ", Value()), "");  // a value that could not be read
}

TEST(ReportFieldsTest, TheLanguageDriverByteNamesTheCodePage) {
  struct Case {
    uint8_t mark;
    CodePage page;
  } cases[] = {
      {0x00, CodePage::k852},  {0x64, CodePage::k852},  {0x23, CodePage::k852},  {0x1F, CodePage::k852},
      {0x87, CodePage::k852},  {0xC8, CodePage::k1250}, {0x01, CodePage::k437},  {0x1B, CodePage::k437},
      {0x09, CodePage::k437},  {0x03, CodePage::k1252}, {0x57, CodePage::k1252}, {0x58, CodePage::k1252},
      {0x02, CodePage::k852},  {0x26, CodePage::k852},  {0xC9, CodePage::k852},  // 850, 866, 1251: not read
  };
  // The mark is printed as an int, since a uint8_t would come out as a character.
  for (const Case& c : cases) EXPECT_EQ(codePageOfMark(c.mark), c.page) << int{c.mark};
  // A page chosen by the caller wins over the mark: 0xC8 alone would give 1250.
  EXPECT_EQ(reportCodePage(0xC8, CodePage::kMazovia), CodePage::kMazovia);
  EXPECT_EQ(reportCodePage(0xC8, std::nullopt), CodePage::k1250);
}

TEST(ReportFieldsTest, NumbersInDecimal) {
  for (uint64_t n : {uint64_t{0}, uint64_t{7}, uint64_t{10}, uint64_t{99}, uint64_t{100}, uint64_t{101},
                     uint64_t{4294967295u}, uint64_t{1000000000000000000u}, UINT64_MAX}) {
    // The largest value has 20 digits, so 24 bytes are enough. The returned end bounds the string,
    // and no closing zero is needed.
    char out[24];
    EXPECT_EQ(std::string(out, putDigits(out, n)), std::to_string(n));
  }
}

}  // namespace
}  // namespace cnm
