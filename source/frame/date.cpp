/*
 * Converts between calendar dates, day numbers and their texts, and reads the local clock.
 * dayNumber() and civilDate() are inverse to each other over the valid range, and the text
 * functions go through them, so range checks sit in one place. Invalid input does not raise a
 * failure: it becomes day number 0, an all-zero date or blanks.
 */
#include "frame/date.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace cnm {
namespace {

constexpr int64_t kMinDay = 1721426;  // 0001-01-01
constexpr int64_t kMaxDay = 5373484;  // 9999-12-31

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// The last `width` decimal digits of value >= 0, with leading zeros.
void appendDigits(std::string& out, int value, size_t width) {
  std::string digits(width, '0');
  // Filled from the right, so higher digits are lost when the width is short: 2024 in width 2
  // gives "24".
  for (size_t i = width; i-- > 0; value /= 10) digits[i] = static_cast<char>('0' + value % 10);
  out += digits;
}

char lowerLetter(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool isValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  return day >= 1 && day <= daysInMonth(year, month);
}

int64_t dayNumber(int year, int month, int day) {
  if (!isValidDate(year, month, day)) return 0;
  // Days counted from 1 March of year 0 in 400-year eras, then shifted to
  // the Julian day count.
  int64_t y = month <= 2 ? year - 1 : year;
  // January and February belong to the year before, which puts the leap day at the end of a
  // counted year. A valid date gives y >= 0, so plain division is enough.
  int64_t era = y / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  // Months count from March as 0, and (153 * mp + 2) / 5 is the number of days before the month:
  // 31 for April, 61 for May.
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1 January 2000 has y 1999, era 4, yoe 399 and doy 306, so doe is 146037 and the sum is
  // 2451545.
  return era * 146097 + doe + 1721120;
}

bool civilDate(int64_t jd, CivilDate* out) {
  *out = CivilDate{};
  // The date was cleared first, so a false return leaves zeros. The empty date 0 fails the lower
  // limit.
  if (jd < kMinDay || jd > kMaxDay) return false;
  int64_t z = jd - 1721120;
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365; the last term keeps the final day of an era in
  // year 399. For doe 146037 this is 145940 / 365 = 399.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the shift of January and February to the year before.
  int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  out->year = static_cast<int>(y);
  out->month = static_cast<int>(m);
  out->day = static_cast<int>(d);
  return true;
}

// Writes exactly eight characters and no terminating zero.
void dateDigits(int64_t jd, char out[8]) {
  // dateText(jd, "yyyymmdd") without building a text: every stored date
  // field of a copied or changed record passes here.
  CivilDate date;
  if (!civilDate(jd, &date)) {
    std::memset(out, ' ', 8);
    return;
  }
  auto put = [](char* at, int value, int width) {
    for (int i = width; i-- > 0; value /= 10) at[i] = static_cast<char>('0' + value % 10);
  };
  put(out, date.year, 4);
  put(out + 4, date.month, 2);
  put(out + 6, date.day, 2);
}

std::string dateText(int64_t jd, std::string_view format) {
  CivilDate date;
  const bool blank = !civilDate(jd, &date);
  std::string out;
  for (size_t i = 0; i < format.size();) {
    const char c = lowerLetter(format[i]);
    size_t run = 1;
    while (i + run < format.size() && lowerLetter(format[i + run]) == c) ++run;
    size_t width = 0;
    int value = 0;
    if (c == 'y') {
      // The length of the run picks only between two and four digits, so "yyy" gives two. Day
      // 2451545 by "mm/dd/yy" is "01/01/00".
      width = run >= 4 ? 4 : 2;
      value = date.year;
    } else if (c == 'm') {
      width = 2;
      value = date.month;
    } else if (c == 'd') {
      width = 2;
      value = date.day;
    }
    if (width == 0) {
      // Copied from the format itself, so the letters keep their case.
      out.append(format.substr(i, run));
    } else if (blank) {
      out.append(width, ' ');
    } else {
      appendDigits(out, value, width);
    }
    i += run;
  }
  return out;
}

int64_t dayNumberFromDigits(const char text[8]) {
  int v[8];
  for (int i = 0; i < 8; ++i) {
    // Eight spaces, as dateDigits() writes for the empty date, come back as 0 here.
    if (text[i] < '0' || text[i] > '9') return 0;
    v[i] = text[i] - '0';
  }
  int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int month = v[4] * 10 + v[5];
  int day = v[6] * 10 + v[7];
  return dayNumber(year, month, day);
}

LocalTime localNow() {
  std::time_t now = std::time(nullptr);
  LocalTime t;
  // The reentrant form: the plain one looks at the system's zone file again
  // at every call (a file status query each time a table is stamped).
  std::tm tm{};
#if defined(_WIN32)
  const bool known = localtime_s(&tm, &now) == 0;
#else
  const bool known = localtime_r(&now, &tm) != nullptr;
#endif
  // If the clock cannot be converted, the result stays all zero, and dayNumber() turns such a date
  // into 0.
  if (known) {
    t.date.year = tm.tm_year + 1900;
    t.date.month = tm.tm_mon + 1;
    t.date.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
  }
  return t;
}

CivilDate today() { return localNow().date; }

}  // namespace cnm
