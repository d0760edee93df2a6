// CYFRY: the digits of a text, with the optional limit and both failures.
#include <gtest/gtest.h>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "job/job.h"
#include "support/recording_handler.h"

namespace cnm {
namespace {

// Checks CYFRY through two call forms: one takes a span of arguments and returns a value, the
// other fills a Value supplied by the caller. The table rows drive both forms, though only
// one-argument rows reach the filling form. The failure tests then install a handler, provoke an
// error inside CYFRY and compare the call chain, the error record and the text that results from
// the handler's substitute. They reset the frame before and after each test, so no test depends on
// the state another one left.
Value txt(std::string s) { return Value::text(std::move(s)); }

struct Case {
  std::vector<Value> args;
  // Only a pointer is kept, so the text behind it must outlive the table: literals do, and so does
  // the namespace-level kLongDigits.
  const char* expected;
};

// Longer than any code: the digits gather beyond the buffer codes use.
const std::string kLongText = std::string(40, '1') + ".-" + std::string(40, '2');
const std::string kLongDigits = std::string(40, '1') + std::string(40, '2');

class CyfryTest : public ::testing::TestWithParam<Case> {};

TEST_P(CyfryTest, KeepsTheDigits) {
  const Case& c = GetParam();
  EXPECT_EQ(CYFRY(std::span<const Value>(c.args)).str(), c.expected);
}

// Into a value that held another text, and into the text's own value.
TEST_P(CyfryTest, FillsAGivenValue) {
  const Case& c = GetParam();
  // The filling form is called without a limit here, so rows with more arguments pass unchecked.
  if (c.args.size() != 1) return;
  // The old text holds digits itself, so appending to it instead of replacing it would show in the
  // result.
  Value into = txt("a longer text held before: 0123456789");
  CYFRY(c.args[0], &into);
  EXPECT_TRUE(into.isText() && !into.isMemo());
  EXPECT_EQ(into.str(), c.expected);
  // A copy, because the parameter is const; source and target are then one object, and the digits
  // must come out right although the text being read is also the one written.
  Value own = c.args[0];
  CYFRY(own, &own);
  EXPECT_EQ(own.str(), c.expected);
}

// The limit counts digits kept, not characters read: 3 on "12.34.56" gives "123", and 41 on the
// long text gives forty 1s and one 2. Zero, a negative number or a limit above the digit count
// leaves all six digits.
INSTANTIATE_TEST_SUITE_P(
    Table, CyfryTest,
    ::testing::Values(Case{{txt("")}, ""}, Case{{txt("01.11.11.0")}, "0111110"}, Case{{txt("  12-34 AB")}, "1234"},
                      Case{{txt("0111110   ")}, "0111110"}, Case{{txt("    ")}, ""}, Case{{txt("ABC")}, ""},
                      Case{{txt(std::string("1\x80" "2\0" "3\xB9", 6))}, "123"},  // high and zero bytes are non-digits
                      Case{{Value::text("12 34", true)}, "1234"},                // a memo value is a text
                      Case{{txt("12.34.56"), Value::integer(3)}, "123"},
                      Case{{txt("12.34.56"), Value::integer(0)}, "123456"},
                      Case{{txt("12.34.56"), Value::integer(-1)}, "123456"},
                      Case{{txt("12.34.56"), Value::integer(9)}, "123456"},
                      Case{{txt("12.34.56"), Value::real(2.5)}, "123456"},  // never equal to a count
                      Case{{txt("ab"), Value()}, ""},  // no digit: no comparison is made
                      Case{{txt("12"), Value::integer(1), Value::integer(1)}, "12"},  // three arguments: no limit
                      Case{{txt(kLongText)}, kLongDigits.c_str()},
                      Case{{txt(kLongText), Value::integer(41)}, "11111111111111111111111111111111111111112"}));

class CyfryFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { resetFrameForTests(); }
  void TearDown() override { resetFrameForTests(); }
};

TEST_F(CyfryFailureTest, FirstArgumentWithoutLengthFailsInLen) {
  std::string chain;
  ERRORBLOCK(FailureHandler([&](ErrorRecord&) {
    // Level 0 is the innermost procedure; an empty name marks the end of the chain.
    for (int level = 0; !PROCNAME(level).empty(); ++level)
      chain += PROCNAME(level) + "(" + std::to_string(PROCLINE(level)) + ") ";
    return Value::integer(0);  // substitute length 0: the walk ends at once
  }));
  EXPECT_EQ(CYFRY(Value::integer(5)).str(), "");
  EXPECT_EQ(chain, "LEN(0) CYFRY(65) ");

  test::RecordingHandler handler;
  handler.answer({Value::integer(0)});
  // Opens a caller around CYFRY, so the recorded depth is 3 where the chain above had two entries.
  ProcScope main("MAIN", kJobModule);
  main.setLine(15);
  EXPECT_EQ(CYFRY(Value::integer(5)).str(), "");
  ASSERT_EQ(handler.count(), 1u);
  const ErrorRecord& r = handler.last();
  EXPECT_THAT(r, test::IsError({.subSystem = "BASE", .genCode = 1, .subCode = 1111, .operation = "LEN",
                                .flags = kCanSubstitute}));
  ASSERT_EQ(r.Args.items().size(), 1u);
  EXPECT_EQ(r.Args.items()[0].asInt(), 5);
  EXPECT_EQ(r.ProcName, "LEN");
  EXPECT_EQ(r.chainDepth, 3u);  // MAIN, CYFRY, LEN
}

TEST_F(CyfryFailureTest, IntoAValueTheFailureIsTheSame) {
  std::string chain;
  ERRORBLOCK(FailureHandler([&](ErrorRecord&) {
    for (int level = 0; !PROCNAME(level).empty(); ++level)
      chain += PROCNAME(level) + "(" + std::to_string(PROCLINE(level)) + ") ";
    return Value::integer(0);
  }));
  // Starts with digits so that the empty result proves the old text is cleared even when LEN
  // fails.
  Value into = txt("12");
  CYFRY(Value::integer(5), &into);
  EXPECT_EQ(into.str(), "");
  EXPECT_EQ(chain, "LEN(0) CYFRY(65) ");
}

TEST_F(CyfryFailureTest, SecondArgumentWithoutValueFailsAtTheFirstDigit) {
  test::RecordingHandler handler;
  // False as the comparison's result means the limit never stops the walk, so both digits of
  // "a1b2" are kept.
  handler.answer({Value::logical(false)});
  std::vector<Value> args = {txt("a1b2"), Value()};
  EXPECT_EQ(CYFRY(std::span<const Value>(args)).str(), "12");
  ASSERT_EQ(handler.count(), 2u);  // once per digit appended
  const ErrorRecord& r = handler.records()[0];
  EXPECT_EQ(r.SubCode, 1075);
  EXPECT_EQ(r.Operation, ">");
  EXPECT_EQ(r.flags(), kCanSubstitute);
  ASSERT_EQ(r.Args.items().size(), 2u);
  // The operands are the missing limit and 0: the comparison that fails is limit > 0, not one with
  // the digit count.
  EXPECT_TRUE(r.Args.items()[0].isNil());
  EXPECT_EQ(r.Args.items()[1].asInt(), 0);
}

}  // namespace
}  // namespace cnm
