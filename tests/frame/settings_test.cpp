// The settings record: every setting under its number, with its default.
#include <gtest/gtest.h>

#include "frame/settings.h"

namespace cnm {
namespace {

// One row of the table: a setting's number and the value SET must give for it after a reset.
struct Default {
  int number;
  Value value;
};

// Turns a value into text that also shows its kind, so a wrong kind fails the comparison as well:
// the number 2 becomes 2, the text 2 becomes "2" in quotes, and nil has a word of its own.
std::string shown(const Value& v) {
  if (v.isNil()) return "nil";
  if (v.isLogical()) return v.asLogical() ? ".T." : ".F.";
  if (v.isNumber()) return std::to_string(v.asInt());
  return "\"" + v.str() + "\"";
}

TEST(SettingsTest, EveryNumberGivesItsDefault) {
  resetSettings();
  const Value t = Value::logical(true), f = Value::logical(false);
  auto n = [](int v) { return Value::integer(v); };
  auto s = [](const char* v) { return Value::text(v); };
  const Default defaults[] = {
      {1, f},          {2, f},         {3, n(2)},      {4, s("mm/dd/yy")},
      {5, n(1900)},    {6, s("")},     {7, s("")},     {8, t},
      {9, f},          {10, f},        {11, f},        {12, t},
      {13, f},         {14, n(50)},    {15, s("W/N,N/W,N/N,N/N,N/W")},
      {16, n(1)},      {17, t},        {18, f},        {19, s("")},
      {20, s("SCREEN")}, {21, f},      {22, s("")},    {23, f},
      {24, s("PRN")},  {25, n(0)},     {26, f},        {27, f},
      {28, t},         {29, f},        {31, t},        {32, t},
      {33, f},         {34, s("::")},  {35, f},        {36, n(0)},
      {37, f},         {39, n(128)},   {43, f},        {47, n(0)},
      {105, n(0)},     {106, n(0)},    {107, s("\\")}, {108, n(8)},
      {110, n(0)},     {112, f},       {116, t},       {119, s("error.log")},
      {30, Value()},   {38, Value()},  {0, Value()},   {120, Value()},  // numbers without a setting
  };
  // SET with a number alone only reads, so the rows do not affect each other and may stand in any
  // order.
  for (const Default& d : defaults) EXPECT_EQ(shown(SET(d.number)), shown(d.value)) << "setting " << d.number;
  EXPECT_FALSE(settings().ErrorLogAppend);
}

TEST(SettingsTest, ANewValueOfTheSettingsKindIsStoredAndTheOldOneGiven) {
  resetSettings();
  // SET gives the value from before the call, so 8 comes back while the field already holds 3.
  // Number 108 and ErrorLoopLimit are two ways to the same setting.
  EXPECT_EQ(shown(SET(108, Value::integer(3))), "8");
  EXPECT_EQ(settings().ErrorLoopLimit, 3);
  EXPECT_EQ(shown(SET(8, Value::text("no"))), ".T.");  // a text is not a logical value: kept
  EXPECT_TRUE(settings().Exclusive);
  // The reset must also undo a value that was really changed, here from 3 back to 8.
  resetSettings();
  EXPECT_EQ(settings().ErrorLoopLimit, 8);
}

}  // namespace
}  // namespace cnm
