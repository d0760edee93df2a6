// Dates as day numbers.
//
// A date is held as its Julian day number (1 January 2000 is 2451545); 0 is
// the empty date. Valid dates have years 1 to 9999 in the proleptic
// Gregorian calendar (leap years every 4 years, except centuries not
// divisible by 400).
#pragma once

#include <cstdint>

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

// The day number of eight characters YYYYMMDD; 0 unless all eight are
// digits forming a valid date.
int64_t dayNumberFromDigits(const char text[8]);

// Today's date and the time of day on the local clock.
LocalTime localNow();
CivilDate today();

}  // namespace cnm
