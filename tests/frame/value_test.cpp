// Texts set into a value: from outside bytes, and from the value's own.
#include <gtest/gtest.h>

#include <string>

#include "frame/value.h"

namespace cnm {
namespace {

TEST(ValueTextTest, SetTextTakesOutsideAndOwnBytes) {
  struct Case {
    const char* before;  // the value's text first (null: a number)
    int from;            // -1: outside bytes "0123456789ABCDEFGHIJ"; else an offset into the value's own text
    size_t length;
    const char* after;
  };
  const std::string outside = "0123456789ABCDEFGHIJ";
  const Case cases[] = {
      {nullptr, -1, 4, "0123"},                            // a number becomes a text
      {"abcd", -1, 4, "0123"},                             // the same width, in place
      {"abcdefgh", -1, 2, "01"},                           // shorter
      {"ab", -1, 20, "0123456789ABCDEFGHIJ"},              // longer than the short buffer
      {"abcdefghijklmnopqrstuvwxyz", 3, 5, "defgh"},       // its own bytes, from the middle
      {"abcdefghijklmnopqrstuvwxyz", 0, 26, "abcdefghijklmnopqrstuvwxyz"},
      {"abcdef", 2, 0, ""},                                // nothing
  };
  for (const Case& c : cases) {
    Value v = c.before ? Value::text(c.before) : Value::integer(5);
    const char* bytes = c.from < 0 ? outside.data() : v.str().data() + c.from;
    v.setText(bytes, c.length);
    EXPECT_TRUE(v.isText());
    EXPECT_FALSE(v.isMemo());
    EXPECT_EQ(v.str(), c.after) << (c.before ? c.before : "(number)") << " from " << c.from;
  }
  // Nil becomes a text as plain as one made by Value::text.
  Value nil;
  nil.setText(outside.data(), 3);
  EXPECT_TRUE(nil.isText());
  EXPECT_FALSE(nil.isMemo());
  EXPECT_EQ(nil.str(), "012");
  EXPECT_EQ(nil.width(), kDefaultWidth);
  EXPECT_EQ(nil.decimals(), kDefaultWidth);
}

}  // namespace
}  // namespace cnm
