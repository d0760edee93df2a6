// CYFRY, the digit filter.
#include <array>
#include <cstdint>

#include "frame/callchain.h"
#include "job/job.h"
#include "rtl/text.h"

namespace cnm {
namespace {

constexpr const char kDigits[] = "1234567890";
constexpr size_t kLocalDigits = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 1 for each digit byte, 0 for every other: one load per character where
// the loop below keeps its count.
constexpr std::array<uint8_t, 256> kDigitCount = [] {
  std::array<uint8_t, 256> counts{};
  for (int c = '0'; c <= '9'; ++c) counts[c] = 1;
  return counts;
}();

// Source lines the failure reports show for CYFRY.
enum Line {
  kSetUp = 64,
  kFirstLengthTest = 65,
  kTakeChar = 66,
  kDigitTest = 67,
  kAppend = 68,
  kCount = 70,
  kArgCountTest = 71,
  kLimitTest = 72,
  kNextPosition = 77,
  kReturn = 78,
};

// The walk statement by statement, each step on its source line, so that a
// failure on the way (a first argument without a length, a second one that
// is no number) shows where it happened.
Value walk(ProcScope& proc, std::span<const Value> args) {
  const Value& input = args[0];
  if (!proc.at(kSetUp)) return Value();
  Value result = Value::text("");
  Value count = Value::integer(0);
  Value position = Value::integer(1);
  if (!proc.at(kFirstLengthTest)) return Value();
  Value length = LEN(input);
  while (length.isNumber() && position.asDouble() <= length.asDouble()) {
    if (!proc.at(kTakeChar)) return Value();
    Value c = SUBSTR(input, position, Value::integer(1));
    if (!proc.at(kDigitTest)) return Value();
    if (c.isText() && c.str().size() == 1 && std::string_view(kDigits).find(c.str()[0]) != std::string_view::npos) {
      if (!proc.at(kAppend)) return Value();
      result = plus(result, c);
      if (!proc.at(kCount)) return Value();
      count = plus(count, Value::integer(1));
      if (!proc.at(kArgCountTest)) return Value();
      if (args.size() == 2) {
        if (!proc.at(kLimitTest)) return Value();
        if (greater(args[1], Value::integer(0)) && equal(count, args[1])) break;
      }
    }
    if (!proc.at(kNextPosition)) return Value();
    position = plus(position, Value::integer(1));
    length = LEN(input);
  }
  if (!proc.at(kReturn)) return Value();
  return result;
}

// The direct path: the digits of `s`, at most `limit` of them when it is
// above zero. They gather in a buffer on the stack when the text fits it
// (codes always do) and go into *digits in one copy, which reuses its text
// buffer (s may be its own text: it is read whole first).
void digitsOf(const std::string& s, double limit, Value* digits) {
  char local[kLocalDigits];
  std::string heap;
  char* out = local;
  if (s.size() > sizeof local) {
    heap.resize(s.size());
    out = heap.data();
  }
  const char* in = s.data();
  size_t count = 0;
  if (limit > 0) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (!isDigit(in[i])) continue;
      out[count++] = in[i];
      if (static_cast<double>(count) == limit) break;
    }
  } else {
    // Without a limit every character is stored and only a digit kept:
    // no branch per character.
    for (size_t i = 0, n = s.size(); i < n; ++i) {
      const char c = in[i];
      out[count] = c;
      count += kDigitCount[static_cast<uint8_t>(c)];
    }
  }
  digits->setText(out, count);
}

}  // namespace

Value CYFRY(std::span<const Value> args) {
  ProcScope proc("CYFRY", kJobModule);
  const Value none;
  if (args.empty()) args = std::span<const Value>(&none, 1);
  // A text with no limit, or a number limit, cannot fail anywhere in the
  // walk; it takes the direct path, which gives the same result.
  bool numberLimit = args.size() == 2 && args[1].isNumber();
  if (!args[0].isText() || (args.size() == 2 && !numberLimit)) return walk(proc, args);
  proc.setLine(kReturn);
  Value digits;
  digitsOf(args[0].str(), numberLimit ? args[1].asDouble() : 0, &digits);
  return digits;
}

void CYFRY(const Value& text, Value* digits) {
  if (!text.isText()) {
    *digits = CYFRY(text);
    return;
  }
  ProcScope proc("CYFRY", kJobModule);
  proc.setLine(kReturn);
  digitsOf(text.str(), 0, digits);
}

}  // namespace cnm
