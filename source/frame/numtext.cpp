#include "frame/numtext.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "frame/settings.h"

namespace cnm {
namespace {

// Fills `out` from the integer-part digits (most significant first) and the
// decimal digits; false when sign and digits overflow the integer room.
bool compose(bool negative, const std::string& intDigits, const std::string& fracDigits, int width, int decimals,
             std::string* out) {
  int room = decimals > 0 ? width - decimals - 1 : width;
  int need = static_cast<int>(intDigits.size()) + (negative ? 1 : 0);
  if (room < 1 || need > room) {
    out->assign(static_cast<size_t>(width < 0 ? 0 : width), '*');
    return false;
  }
  out->assign(static_cast<size_t>(room - need), ' ');
  if (negative) out->push_back('-');
  out->append(intDigits);
  if (decimals > 0) {
    out->push_back('.');
    out->append(fracDigits);
  }
  return true;
}

bool integerText(int64_t v, int width, int decimals, std::string* out) {
  bool negative = v < 0;
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string digits = std::to_string(mag);
  return compose(negative, digits, std::string(static_cast<size_t>(decimals), '0'), width, decimals, out);
}

bool doubleText(double v, int width, int decimals, std::string* out) {
  if (!std::isfinite(v)) {
    out->assign(static_cast<size_t>(width < 0 ? 0 : width), '*');
    return false;
  }
  bool negative = std::signbit(v);
  double mag = std::fabs(v);
  // 17 significant digits D[0..16] with D[0] at the 10^e position.
  int sig[17] = {0};
  int e = 0;
  if (mag != 0) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.16e", mag);
    sig[0] = buf[0] - '0';
    for (int i = 1; i < 17; ++i) sig[i] = buf[i + 1] - '0';
    e = std::atoi(buf + 19);
  }
  auto digitAt = [&](int k) {  // digit at the 10^k position; only 16 count
    int i = e - k;
    return (mag != 0 && i >= 0 && i <= 15) ? sig[i] : 0;
  };
  int top = e > 0 ? e : 0;
  // Digits for positions top .. -decimals, most significant first.
  std::vector<int> digits;
  for (int k = top; k >= -decimals; --k) digits.push_back(digitAt(k));
  // The first dropped digit decides the rounding.
  int i = e + decimals + 1;  // significant index of position -decimals-1
  bool roundUp = false;
  if (mag != 0 && i >= 0 && i <= 15) {
    int dropped = sig[i];
    if (dropped >= 5) {
      roundUp = true;
    } else if (dropped == 4) {
      bool nines = true;
      for (int j = i + 1; j <= 15; ++j) nines = nines && sig[j] == 9;
      roundUp = nines && sig[16] >= 2;
    }
  }
  bool carry = roundUp;
  for (size_t j = digits.size(); carry && j-- > 0;) {
    if (++digits[j] == 10) {
      digits[j] = 0;
    } else {
      carry = false;
    }
  }
  std::string intDigits = carry ? "1" : "";
  size_t intCount = digits.size() - static_cast<size_t>(decimals);
  for (size_t j = 0; j < intCount; ++j) intDigits.push_back(static_cast<char>('0' + digits[j]));
  size_t firstNonZero = intDigits.find_first_not_of('0');
  intDigits = firstNonZero == std::string::npos ? "0" : intDigits.substr(firstNonZero);
  std::string frac;
  bool allZero = intDigits == "0";
  for (size_t j = intCount; j < digits.size(); ++j) {
    frac.push_back(static_cast<char>('0' + digits[j]));
    allZero = allZero && digits[j] == 0;
  }
  return compose(negative && !allZero, intDigits, frac, width, decimals, out);
}

}  // namespace

bool numericText(const Value& number, int width, int decimals, std::string* out) {
  if (width < 0) width = 0;
  if (decimals < 0) decimals = 0;
  // No room for a digit before the point (decimals as many as the width,
  // as an index's header may claim): stars, without working out thousands
  // of digits that would not be written.
  if ((decimals > 0 ? width - decimals - 1 : width) < 1) {
    out->assign(static_cast<size_t>(width), '*');
    return false;
  }
  if (number.isDouble()) return doubleText(number.asDouble(), width, decimals, out);
  return integerText(number.asInt(), width, decimals, out);
}

void defaultNumberFormat(const Value& number, int* width, int* decimals) {
  int d = number.decimals();
  if (d == kDefaultWidth) d = number.isDouble() ? settings().Decimals : 0;
  int w = number.width();
  if (w == kDefaultWidth) {
    // The integer part gets 10 places, or 20 when that is not enough.
    double mag = std::fabs(number.asDouble());
    w = mag < 1e10 ? 10 : 20;
  }
  *width = d > 0 ? w + d + 1 : w;
  *decimals = d;
}

}  // namespace cnm
