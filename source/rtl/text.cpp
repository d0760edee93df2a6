/*
 * Implements the text, number and comparison operations on Value. Each one checks the kinds of its
 * operands first; a combination it cannot handle goes to argumentError(), which launches an error
 * record and returns the substitute. The operations that return a Value pass that substitute on as
 * it is, while greater() and equal() accept only a logical one. Numeric arguments pass through
 * wholeNumber() before they serve as positions or counts.
 */
#include "rtl/text.h"

#include <cmath>
#include <limits>
#include <string>

#include "frame/callchain.h"
#include "frame/launch.h"
#include "frame/numtext.h"

namespace cnm {
namespace {

// An argument error of a built-in operation: BASE 1/subCode with the
// operands; only a substitute result is allowed, and it is the result.
Value argumentError(int subCode, const char* operation, Array operands) {
  ErrorRecord r = makeError("BASE", gen::kArgument, subCode, operation, kCanSubstitute, Value::array(std::move(operands)));
  return launchSubstitute(r);
}

// Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
int64_t wholeNumber(const Value& v, int64_t fallback) {
  if (!v.isNumber()) return fallback;
  double d = std::trunc(v.asDouble());
  // Converting a double beyond the range of int64_t is undefined, so large values stop at 1e15,
  // which also leaves room for the additions in SUBSTR.
  if (d > 1e15) return static_cast<int64_t>(1e15);
  if (d < -1e15) return static_cast<int64_t>(-1e15);
  return static_cast<int64_t>(d);
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Value SPACE(const Value& count) {
  ProcScope scope("SPACE");
  int64_t n = wholeNumber(count, 0);
  if (!count.isNumber()) return argumentError(1105, "SPACE", {count});
  return Value::text(std::string(n > 0 ? static_cast<size_t>(n) : 0, ' '));
}

Value SUBSTR(const Value& text, const Value& start, const Value& count) {
  ProcScope scope("SUBSTR");
  if (!text.isText() || !start.isNumber() || !(count.isNil() || count.isNumber()))
    return argumentError(1110, "SUBSTR", {text, start, count});
  const std::string& s = text.str();
  int64_t from = wholeNumber(start, 1);
  int64_t size = static_cast<int64_t>(s.size());
  // A negative start counts from the end.
  if (from < 0) from = size + from + 1;
  // With "ABCDE", start -2 became 5 - 2 + 1 = 4, the "D". Start 0 and starts before the text, such
  // as -9, end up here and count as 1.
  if (from < 1) from = 1;
  if (from > size) return Value::text("");
  // At least 1 here, since from lies within the text. From position 4 of 5 two bytes are left, so
  // a count of 10 is cut to 2.
  int64_t left = size - from + 1;
  int64_t n = count.isNil() ? left : wholeNumber(count, 0);
  if (n < 1) return Value::text("");
  if (n > left) n = left;
  return Value::text(s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(n)));
}

Value ALLTRIM(const Value& text) {
  ProcScope scope("ALLTRIM");
  if (!text.isText()) return argumentError(2022, "ALLTRIM", {text});
  const std::string& s = text.str();
  // The right end goes first and drops spaces only: a text ending in a line feed keeps it and any
  // spaces before it. The left loop stops at end, so an all-blank text gives the empty text.
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  size_t begin = 0;
  while (begin < end && isWhite(s[begin])) ++begin;
  return Value::text(s.substr(begin, end - begin));
}

Value LEN(const Value& value) {
  ProcScope scope("LEN");
  if (value.isText()) return Value::integer(static_cast<int64_t>(value.str().size()));
  if (value.isArray()) return Value::integer(static_cast<int64_t>(value.items().size()));
  return argumentError(1111, "LEN", {value});
}

// Has an answer for every kind, so unlike LEN it raises no argument error. A block is never empty.
bool EMPTY(const Value& value) {
  switch (value.type()) {
    case Type::kNil: return true;
    case Type::kCharacter:
      for (char c : value.str())
        if (!isWhite(c)) return false;
      return true;
    case Type::kNumber: return value.asDouble() == 0;
    case Type::kDate: return value.dayNumber() == 0;
    case Type::kLogical: return !value.asLogical();
    case Type::kArray: return value.items().empty();
    case Type::kBlock: return false;
  }
  return true;
}

Value STR(const Value& number, const Value& width, const Value& decimals) {
  ProcScope scope("STR");
  if (!number.isNumber() || !(width.isNil() || width.isNumber()) || !(decimals.isNil() || decimals.isNumber()))
    return argumentError(1099, "STR", {number, width, decimals});
  int w = 0;
  int d = 0;
  if (width.isNil()) {
    defaultNumberFormat(number, &w, &d);
  } else {
    w = static_cast<int>(wholeNumber(width, 10));
    d = decimals.isNil() ? 0 : static_cast<int>(wholeNumber(decimals, 0));
    // A width below 1 counts as no width: the number's default format is asked for again, with the
    // decimals passed along to be set too.
    if (w < 1) defaultNumberFormat(number, &w, &d);
    if (d < 0) d = 0;
  }
  std::string out;
  numericText(number, w, d, &out);
  return Value::text(std::move(out));
}

Value plus(const Value& a, const Value& b) {
  if (a.isText() && b.isText()) {
    std::string s;
    s.reserve(a.str().size() + b.str().size());
    s += a.str();
    s += b.str();
    return Value::text(std::move(s));
  }
  if (a.isNumber() && b.isNumber()) {
    if (!a.isDouble() && !b.isDouble()) {
      int64_t sum;
      // Two integers stay an integer only while the sum fits 64 bits; on overflow the addition is
      // done again below as a real.
      if (!__builtin_add_overflow(a.asInt(), b.asInt(), &sum)) return Value::integer(sum);
    }
    // kDefaultWidth stands for unspecified decimals and counts as 0. The sum keeps the larger
    // count, so 2 and 1 decimals give 2.
    int da = a.decimals() == kDefaultWidth ? 0 : a.decimals();
    int db = b.decimals() == kDefaultWidth ? 0 : b.decimals();
    return Value::real(a.asDouble() + b.asDouble(), kDefaultWidth, std::max(da, db));
  }
  if (a.isDate() && b.isNumber()) return Value::date(a.dayNumber() + b.asInt());
  if (a.isNumber() && b.isDate()) return Value::date(b.dayNumber() + a.asInt());
  return argumentError(1081, "+", {a, b});
}

void plusInto(Value* out, const Value& a, const Value& b) {
  // out must not be an operand: if it were b, assigning a would destroy b before it is appended.
  // Such calls, and memo targets, go through plus(), which builds a separate result.
  if (a.isText() && b.isText() && out->isText() && !out->isMemo() && out != &a && out != &b) {
    std::string& s = out->mutableStr();
    s.assign(a.str());
    s += b.str();
    return;
  }
  *out = plus(a, b);
}

bool greater(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return a.asDouble() > b.asDouble();
  if (a.isText() && b.isText()) return a.str() > b.str();
  if (a.isDate() && b.isDate()) return a.dayNumber() > b.dayNumber();
  // Only true against false is greater.
  if (a.isLogical() && b.isLogical()) return a.asLogical() && !b.asLogical();
  // A substitute that is not logical counts as false.
  Value answer = argumentError(1075, ">", {a, b});
  return answer.isLogical() && answer.asLogical();
}

bool equal(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return a.asDouble() == b.asDouble();
  if (a.isDate() && b.isDate()) return a.dayNumber() == b.dayNumber();
  if (a.isLogical() && b.isLogical()) return a.asLogical() == b.asLogical();
  if (a.isNil() && b.isNil()) return true;
  if (a.isText() && b.isText()) {
    // Without Exact, a text equals another that it begins with.
    const std::string& x = a.str();
    const std::string& y = b.str();
    // The order of the operands matters: "ABC" = "AB" holds, "AB" = "ABC" does not, and every text
    // equals an empty right operand.
    return y.size() <= x.size() && x.compare(0, y.size(), y) == 0;
  }
  Value answer = argumentError(1071, "=", {a, b});
  return answer.isLogical() && answer.asLogical();
}

}  // namespace cnm
