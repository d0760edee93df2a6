// Dates as day numbers, and the two texts a day number becomes.
//
// A date is held as its Julian day number (1 January 2000 is 2451545); 0 is
// the empty date. Valid dates have years 1 to 9999 in the proleptic
// Gregorian calendar (leap years every 4 years, except centuries not
// divisible by 400).
//
// Every date text of the system comes from here: the eight digits YYYYMMDD
// (a date field, an index key, the operand list of a failure report) from
// dateDigits, and the text by a date format (a date on the console, the
// date line of the error log) from dateText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cnm {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

struct LocalTime {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Whether year/month/day name a day of the years 1 to 9999.
bool isValidDate(int year, int month, int day);

// The day number of a valid date; 0 when the date is not valid.
int64_t dayNumber(int year, int month, int day);

// The calendar date of a day number. False (and an all-zero date) for the
// empty date and for day numbers outside the years 1 to 9999.
bool civilDate(int64_t dayNumber, CivilDate* out);

// The eight characters YYYYMMDD of a day number into out[0..7]; eight
// spaces for the empty date or a day number outside the years 1 to 9999.
void dateDigits(int64_t dayNumber, char out[8]);

// The text of a day number by a date format such as "mm/dd/yy" (the
// DateFormat setting), letters taken without regard to case: a run of "m"
// gives the month and a run of "d" the day, both in two digits; a run of
// four or more "y" gives the year in four digits, a shorter run its last
// two. Any other character stands as it is. The empty date, and a day
// number outside the years 1 to 9999, keep the characters and show blanks
// in place of the digits ("  /  /  ").
std::string dateText(int64_t dayNumber, std::string_view format);

// The day number of eight characters YYYYMMDD; 0 unless all eight are
// digits forming a valid date.
int64_t dayNumberFromDigits(const char text[8]);

// Today's date and the time of day on the local clock.
LocalTime localNow();
CivilDate today();

}  // namespace cnm
