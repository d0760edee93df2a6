// The numeric text form: how a number is written into a numeric field, a
// numeric key and by STR.
//
// Width w, decimals d:
//   - with d > 0 the decimal point is at position w - d - 1, followed by
//     exactly d digits; with d = 0 there is no point;
//   - the integer part is right-aligned before the point with at least one
//     digit; blanks to its left; "-" directly left of the first digit of a
//     negative value that does not round to zero;
//   - a double is rounded on its decimal digits, of which at most 16
//     significant ones count (later positions are written as "0"); the first
//     dropped digit rounds up from 5, and a dropped 4 also rounds up when the
//     digits after it up to the 16th are all 9 and the 17th is 2 or more;
//   - an integer is written with all its digits;
//   - a value that does not fit, or is not finite, gives w "*".
#pragma once

#include <cstdint>
#include <string>

#include "frame/value.h"

namespace cnm {

// Writes `number` in w characters with d decimals. Returns false (and w
// asterisks) when it does not fit. REQUIRES: number.isNumber(), w >= 0, d >= 0.
bool numericText(const Value& number, int width, int decimals, std::string* out);

// The width and decimals STR uses for a number given without them: the
// number's own, else 10 (20 when the integer part needs more) and, for a
// double without decimals of its own, the Decimals setting.
void defaultNumberFormat(const Value& number, int* width, int* decimals);

}  // namespace cnm
