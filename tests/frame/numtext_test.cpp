// The numeric text form: layout, rounding on 16 significant digits, and
// the asterisks of a number that does not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/numtext.h"

namespace cnm {
namespace {

struct Case {
  Value number;
  int width;
  int decimals;
  const char* text;
  bool fits;
};

class NumericTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(NumericTextTest, Writes) {
  const Case& c = GetParam();
  std::string out;
  EXPECT_EQ(numericText(c.number, c.width, c.decimals, &out), c.fits);
  EXPECT_EQ(out, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumericTextTest,
    ::testing::Values(
        // Layout: right-aligned, point at w - d - 1, sign left of the digits.
        Case{Value::real(12.5), 7, 2, "  12.50", true}, Case{Value::integer(-1234), 5, 0, "-1234", true},
        Case{Value::integer(0), 6, 0, "     0", true}, Case{Value::real(0.25), 5, 2, " 0.25", true},
        Case{Value::integer(12), 6, 0, "    12", true}, Case{Value::integer(7), 6, 2, "  7.00", true},
        // A value that rounds to zero has no sign.
        Case{Value::real(-0.004), 5, 2, " 0.00", true}, Case{Value::real(-0.0), 3, 0, "  0", true},
        // Does not fit, or not finite: asterisks.
        Case{Value::integer(123456), 5, 0, "*****", false}, Case{Value::integer(-12345), 5, 0, "*****", false},
        Case{Value::integer(1000000), 6, 0, "******", false}, Case{Value::real(99.995), 5, 2, "*****", false},
        Case{Value::real(1.5), 2, 2, "**", false}, Case{Value::real(std::nan("")), 4, 0, "****", false},
        Case{Value::real(std::numeric_limits<double>::infinity()), 3, 1, "***", false},
        // Decimals that leave no place before the point, up to far more than the width.
        Case{Value::real(0.5), 3, 2, "***", false}, Case{Value::integer(0), 4, 4, "****", false},
        Case{Value::real(12.5), 10, 65535, "**********", false}, Case{Value::integer(-12), 0, 3, "", false},
        Case{Value::integer(0), 0, 0, "", false},
        // Rounding on the first dropped digit; a carry may add a digit.
        Case{Value::real(2.5), 3, 0, "  3", true}, Case{Value::real(-2.5), 3, 0, " -3", true},
        Case{Value::real(9.996), 6, 2, " 10.00", true}, Case{Value::real(0.125), 5, 2, " 0.13", true},
        // 2.675 is stored as 2.67499999999999982...: a dropped 4 followed by
        // nines up to the 16th digit and a 17th digit of 2 or more rounds up.
        Case{Value::real(2.675), 4, 2, "2.68", true}, Case{Value::real(1.0049999999999), 4, 2, "1.00", true},
        // Only 16 significant digits count; later positions are written 0.
        Case{Value::real(12345678901234567.0), 17, 0, "12345678901234560", true},
        Case{Value::real(0.1234567890123456789), 20, 18, "0.123456789012345600", true},
        // Integers keep all their digits.
        Case{Value::integer(1234567890123456789), 19, 0, "1234567890123456789", true},
        Case{Value::integer(std::numeric_limits<int64_t>::min()), 20, 0, "-9223372036854775808", true}));

TEST(DefaultNumberFormat, IntegersTakeTenPlacesDoublesAddTheirDecimals) {
  int w = 0, d = 0;
  defaultNumberFormat(Value::integer(5), &w, &d);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(d, 0);
  defaultNumberFormat(Value::integer(12345678901LL), &w, &d);
  EXPECT_EQ(w, 20);
  defaultNumberFormat(Value::real(2.5, 7, 2), &w, &d);  // as read from an N10.2 field
  EXPECT_EQ(w, 10);
  EXPECT_EQ(d, 2);
  defaultNumberFormat(Value::real(2.5), &w, &d);  // the Decimals setting: 2
  EXPECT_EQ(w, 13);
  EXPECT_EQ(d, 2);
}

}  // namespace
}  // namespace cnm
