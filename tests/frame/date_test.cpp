// Dates as text: the one function every date text of the system comes from,
// by a date format and as the eight digits YYYYMMDD.
#include <gtest/gtest.h>

#include <string>

#include "frame/date.h"

namespace cnm {
namespace {

constexpr int64_t k17March2024 = 2460387;
constexpr int64_t kFirstDay = 1721426;  // 0001-01-01
constexpr int64_t kLastDay = 5373484;   // 9999-12-31

TEST(DateText, FollowsTheFormatWithoutLosingADigit) {
  ASSERT_EQ(dayNumber(2024, 3, 17), k17March2024);
  struct Case {
    int64_t day;
    const char* format;
    const char* text;
  } cases[] = {
      {k17March2024, "mm/dd/yy", "03/17/24"},
      {k17March2024, "dd.mm.yyyy", "17.03.2024"},
      {k17March2024, "YYYY-MM-DD", "2024-03-17"},
      {k17March2024, "Dd/mM/Yy", "17/03/24"},       // letters in any case
      {k17March2024, "d/m/yy", "17/03/24"},         // a single letter still gives both digits
      {dayNumber(2024, 3, 5), "m/d/y", "03/05/24"},
      {k17March2024, "yyyyyy", "2024"},             // six y: still the four-digit year
      {k17March2024, "yyy", "24"},
      {k17March2024, "dd de mm", "17 17e 03"},      // each run of one letter is one part
      {k17March2024, "", ""},
      {kFirstDay, "yyyymmdd", "00010101"},
      {kLastDay, "mm/dd/yyyy", "12/31/9999"},
      {0, "mm/dd/yy", "  /  /  "},                  // the empty date: blanks in place of digits
      {0, "dd.mm.yyyy", "  .  .    "},
      {kFirstDay - 1, "mm/dd/yy", "  /  /  "},      // outside the years 1 to 9999
      {kLastDay + 1, "yyyymmdd", "        "},
  };
  for (const Case& c : cases) EXPECT_EQ(dateText(c.day, c.format), c.text) << c.format << " " << c.day;
}

TEST(DateText, EightDigitsForFieldsKeysAndReports) {
  struct Case {
    int64_t day;
    const char* digits;
  } cases[] = {
      {2451545, "20000101"}, {k17March2024, "20240317"}, {kFirstDay, "00010101"}, {kLastDay, "99991231"},
      {0, "        "},       {5, "        "},             {kLastDay + 1, "        "},
  };
  for (const Case& c : cases) {
    char out[8];
    dateDigits(c.day, out);
    EXPECT_EQ(std::string(out, 8), c.digits) << c.day;
    if (c.digits[0] != ' ') {
      EXPECT_EQ(dayNumberFromDigits(out), c.day);
    }
  }
}

}  // namespace
}  // namespace cnm
