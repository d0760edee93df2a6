// Text operations as the job uses them, and their argument errors.
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "rtl/text.h"
#include "support/recording_handler.h"

namespace cnm {
namespace {

Value t(const char* s) { return Value::text(s); }
Value n(int64_t v) { return Value::integer(v); }

TEST(TextTest, Substr) {
  struct Case {
    const char* text;
    int64_t start;
    Value count;
    const char* expected;
  } cases[] = {
      {"0111110", 1, n(6), "011111"},  // drops exactly the last character
      {"7", 1, n(0), ""},              // a one-character code becomes empty
      {"abc", 2, Value(), "bc"},       // no count: the rest
      {"abc", 4, n(1), ""},            // start beyond the end
      {"abc", 2, n(10), "bc"},         // count cut to what is left
      {"abc", 1, n(-1), ""},           // count below 1
      {"abc", 0, n(2), "ab"},          // start 0 counts as 1
      {"abc", -2, n(1), "b"},          // negative start counts from the end
      {"", 1, n(1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SUBSTR(t(c.text), n(c.start), c.count).str(), c.expected) << c.text;
}

TEST(TextTest, AlltrimSpaceLenEmpty) {
  EXPECT_EQ(ALLTRIM(t(" \t\r\n12 34  ")).str(), "12 34");
  EXPECT_EQ(ALLTRIM(t("12\t ")).str(), "12\t");  // only spaces go at the end
  EXPECT_EQ(ALLTRIM(t("   ")).str(), "");
  EXPECT_EQ(SPACE(n(3)).str(), "   ");
  EXPECT_EQ(SPACE(n(-2)).str(), "");
  EXPECT_EQ(LEN(t("0111")).asInt(), 4);
  EXPECT_EQ(LEN(Value::array({n(1), n(2)})).asInt(), 2);
  EXPECT_TRUE(EMPTY(t("")));
  EXPECT_TRUE(EMPTY(t(" \t\r\n")));
  EXPECT_FALSE(EMPTY(t(" 0")));
  EXPECT_TRUE(EMPTY(n(0)));
  EXPECT_TRUE(EMPTY(Value()));
}

TEST(TextTest, StrFormatsCountersAndKeys) {
  EXPECT_EQ(STR(n(12), n(6)).str(), "    12");
  EXPECT_EQ(STR(n(0), n(6)).str(), "     0");
  EXPECT_EQ(STR(n(999999), n(6)).str(), "999999");
  EXPECT_EQ(STR(n(1000000), n(6)).str(), "******");
  EXPECT_EQ(STR(Value::real(3.14159), n(8), n(3)).str(), "   3.142");
  EXPECT_EQ(STR(n(5)).str(), "         5");                   // default width 10
  EXPECT_EQ(STR(Value::real(12.5, 4, 2)).str(), "  12.50");  // a number read from an N7.2 field
  EXPECT_EQ(STR(Value::integer(42, 3)).str(), " 42");          // read from an N3 field
  EXPECT_EQ(plus(t("Trafionych:"), STR(n(5), n(6))).str(), "Trafionych:     5");
}

TEST(TextTest, ArgumentErrorsAllowOnlyASubstitute) {
  resetFrameForTests();
  test::RecordingHandler handler;
  handler.answer({n(4), t("x"), Value::logical(true)});
  EXPECT_EQ(LEN(n(123)).asInt(), 4);
  const ErrorRecord& r = handler.last();
  EXPECT_THAT(r, test::IsError({.subSystem = "BASE", .genCode = 1, .subCode = 1111, .operation = "LEN",
                                .flags = kCanSubstitute}));
  EXPECT_EQ(r.ProcName, "LEN");
  ASSERT_TRUE(r.Args.isArray());
  EXPECT_EQ(r.Args.items()[0].asInt(), 123);

  EXPECT_EQ(plus(t("a"), n(1)).str(), "x");
  EXPECT_THAT(handler.last(), test::IsError({.subCode = 1081, .operation = "+"}));

  EXPECT_TRUE(greater(Value(), n(0)));
  EXPECT_THAT(handler.last(), test::IsError({.subCode = 1075, .operation = ">"}));
  resetFrameForTests();
}

}  // namespace
}  // namespace cnm
