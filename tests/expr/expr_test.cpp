// The key expression compiler against a small fake work area.
#include "expr/expr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/numtext.h"
#include "rdd/area.h"
#include "rtl/text.h"

namespace cnm {
namespace {

// A work area of one record: fields read from `record` (flag byte first),
// the record number from `recno`.
class FakeArea : public Area {
 public:
  // The offsets follow from the order of these calls: the flag byte is at 0, PKWIU_2015 at 1,
  // CN_2016 at 11, PRICE at 19, QTY at 27, ADDED at 32 and OK at 40, 41 bytes in all. The record
  // can be sized only after the last field.
  FakeArea() {
    EXPECT_TRUE(takeAlias("PKWIUCN"));
    addField("PKWIU_2015", FieldKind::kCharacter, 10);
    addField("CN_2016", FieldKind::kCharacter, 8);
    addField("PRICE", FieldKind::kNumeric, 8, 2);
    addField("QTY", FieldKind::kNumeric, 5);
    addField("ADDED", FieldKind::kDate, 8);
    addField("OK", FieldKind::kLogical, 1);
    record.assign(recordLength, ' ');
  }
  ~FakeArea() override { close(); }  // frees the alias

  // Pads or cuts the bytes to the field's length, so the record keeps its size and the other
  // fields their offsets. Numbers are not right-aligned here; the caller supplies the leading
  // spaces.
  void set(const std::string& name, const std::string& bytes) {
    const FieldInfo& f = fieldList()[fieldIndex(name) - 1];
    std::string padded = bytes;
    padded.resize(f.length, ' ');
    record.replace(f.offset, f.length, padded);
  }

  bool readField(uint16_t position, Value* value) override {
    ++reads;
    // Leaves *value untouched, so a test can see whether the failure itself is passed on.
    if (failReads) return false;
    const FieldInfo& f = fieldList()[position - 1];
    std::string bytes = record.substr(f.offset, f.length);
    switch (f.kind) {
      case FieldKind::kNumeric:
        // The width given is that of the whole part: PRICE has 8 - 2 - 1 = 5, without the point
        // and the decimals. std::stod and std::stoll throw on blanks, so a test must set a numeric
        // field before reading it.
        if (f.decimals) *value = Value::real(std::stod(bytes), f.length - f.decimals - 1, f.decimals);
        else *value = Value::integer(std::stoll(bytes), f.length);
        return true;
      case FieldKind::kLogical: *value = Value::logical(bytes == "T"); return true;
      // A fixed day, whatever the record holds; the tests look only at the type of ADDED.
      case FieldKind::kDate: *value = Value::date(2460000); return true;
      default: *value = Value::text(bytes); return true;
    }
  }
  bool reportRecordNumber(uint32_t* out) override {
    *out = recno;
    return true;
  }

  std::string record;
  uint32_t recno = 1;
  int reads = 0;
  bool failReads = false;

 private:
  void addField(const char* name, FieldKind kind, uint16_t length, uint16_t decimals = 0) {
    FieldInfo f;
    f.name = name;
    f.kind = kind;
    f.length = length;
    f.decimals = decimals;
    f.offset = recordLength;
    recordLength += length;
    defineField(f);
  }
  uint32_t recordLength = 1;
};

// Evaluates through the area, so fields come from readField(). The marker text makes a result of
// another kind fail the comparison.
std::string eval(const CompiledExpression& e, FakeArea& area) {
  Value v;
  EXPECT_TRUE(e.evaluate(area, &v));
  return v.isText() ? v.str() : "<not text>";
}

// Builds the key straight from the record's bytes and the record number, without readField(). The
// pointer starts at the flag byte, as the field offsets expect.
std::string raw(const CompiledExpression& e, const FakeArea& area) {
  std::string out;
  e.writeRaw(reinterpret_cast<const uint8_t*>(area.record.data()), area.recno, &out);
  return out;
}

TEST(Expr, TheJobsKeyEqualsItsOwnComputationAndTheRawPlan) {
  FakeArea area;
  auto e = compileExpression("pkwiu_2015+STR(RECNO(),6)", area);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->resultType(), Type::kCharacter);
  ASSERT_TRUE(e->rawPlan());
  // 999999 is the last number that fits six characters; 1000000 and the largest uint32_t overflow
  // to asterisks. The only even number, 1000000, is also the one tested with a blank field.
  for (uint32_t recno : {1u, 7u, 999999u, 1000000u, 4294967295u}) {
    area.recno = recno;
    area.set("PKWIU_2015", recno % 2 ? "0111" : "");
    // The expected key comes from plus() and STR() themselves, with the field cut out after the
    // flag byte. Evaluation and the raw plan must both match it byte for byte.
    std::string job = plus(Value::text(area.record.substr(1, 10)), STR(Value::integer(recno), Value::integer(6))).str();
    EXPECT_EQ(eval(*e, area), job) << recno;
    EXPECT_EQ(raw(*e, area), job) << recno;
  }
  area.recno = 3;
  area.set("PKWIU_2015", "12");
  // The field pads "12" to ten characters and STR gives five spaces and "3", so 13 spaces stand
  // between them.
  EXPECT_EQ(eval(*e, area), "12             3");
}

TEST(Expr, NamesInAnyCaseAndTheTablesOwnAlias) {
  FakeArea area;
  area.set("PKWIU_2015", "0111");
  area.set("CN_2016", "10011100");
  for (const char* text : {"PKWIU_2015", "Pkwiu_2015", "pkwiucn->pkwiu_2015", "PKWIUCN -> PKWIU_2015", "( pkwiu_2015 )"})
    EXPECT_EQ(eval(*compileExpression(text, area), area), "0111      ") << text;
  // Both quote styles work. Record number 1 in three characters adds two spaces before the digit.
  auto e = compileExpression("cn_2016 + \"-\" + 'x' + str(recno(), 3)", area);
  ASSERT_TRUE(e);
  EXPECT_EQ(eval(*e, area), "10011100-x  1");
  EXPECT_EQ(raw(*e, area), "10011100-x  1");
}

TEST(Expr, StrTakesOneToThreeArgumentsLikeTheTextOperation) {
  FakeArea area;
  area.set("PRICE", "   12.50");
  area.set("QTY", "  123");
  area.recno = 42;
  struct Case {
    const char* text;
    Value width;
    Value decimals;
    const char* field;
  } cases[] = {
      {"STR(QTY)", Value(), Value(), "QTY"},
      {"STR(QTY, 8)", Value::integer(8), Value(), "QTY"},
      {"STR(QTY, 2)", Value::integer(2), Value(), "QTY"},
      {"STR(PRICE)", Value(), Value(), "PRICE"},
      {"STR(PRICE, 10, 3)", Value::integer(10), Value::integer(3), "PRICE"},
      {"STR(PRICE, 6, 1)", Value::integer(6), Value::integer(1), "PRICE"},
      {"STR(RECNO())", Value(), Value(), nullptr},
      {"STR(RECNO(), 0)", Value::integer(0), Value(), nullptr},
      {"STR(RECNO(), 6, 0)", Value::integer(6), Value::integer(0), nullptr},
  };
  // The expected text is computed by STR() on the same number, so compiled expressions cannot
  // drift from the operation. The cases include 123 in width 2, which does not fit, and width 0,
  // which falls back to the default.
  for (const Case& c : cases) {
    auto e = compileExpression(c.text, area);
    ASSERT_TRUE(e) << c.text;
    Value number;
    if (c.field) area.readField(area.fieldIndex(c.field), &number); else number = Value::integer(area.recno);
    EXPECT_EQ(eval(*e, area), STR(number, c.width, c.decimals).str()) << c.text;
    // Not every expression has a raw plan; where there is one, it must agree with evaluation.
    if (e->rawPlan()) {
      EXPECT_EQ(raw(*e, area), eval(*e, area)) << c.text;
    }
  }
  EXPECT_EQ(eval(*compileExpression("STR(1.5)", area), area), STR(Value::real(1.5, kDefaultWidth, 1)).str());
}

TEST(Expr, AFieldAloneKeepsItsTypeAndIsReadThroughTheArea) {
  FakeArea area;
  area.set("QTY", "   77");
  area.set("OK", "T");
  Value v;
  auto qty = compileExpression("qty", area);
  ASSERT_TRUE(qty);
  EXPECT_FALSE(qty->rawPlan());
  EXPECT_EQ(qty->resultType(), Type::kNumber);
  ASSERT_TRUE(qty->evaluate(area, &v));
  EXPECT_EQ(v.asInt(), 77);
  // The width comes from the field's length, which shows that the value passed through unchanged.
  EXPECT_EQ(v.width(), 5);
  EXPECT_EQ(compileExpression("ADDED", area)->resultType(), Type::kDate);
  EXPECT_EQ(compileExpression("ok", area)->resultType(), Type::kLogical);
  // A failed read must surface as false from evaluate().
  area.failReads = true;
  EXPECT_FALSE(qty->evaluate(area, &v));
}

TEST(Expr, AnythingElseFailsToCompile) {
  FakeArea area;
  // Covers missing operands, unknown names and functions, wrong argument counts and kinds, another
  // table's alias, unbalanced quotes and parentheses, and malformed numbers. "qty + qty" is
  // refused although plus() can add two numbers.
  for (const char* text : {"", " ", "nofield", "pkwiu_2015+", "+pkwiu_2015", "pkwiu_2015 + qty", "qty + qty",
                           "UPPER(pkwiu_2015)", "STR()", "STR(qty,1,2,3)", "STR(pkwiu_2015)", "STR(qty,'a')",
                           "other->pkwiu_2015", "RECNO(1)", "RECNO(", "pkwiu_2015-cn_2016", "'open", "\"a\" \"b\"",
                           "(pkwiu_2015", "pkwiu_2015)", "pkwiucn->", "1.2.3", "."})
    EXPECT_FALSE(compileExpression(text, area)) << text;
}

TEST(Expr, TheBlockEvaluatesOnTheArea) {
  FakeArea area;
  area.set("PKWIU_2015", "01");
  area.recno = 5;
  std::shared_ptr<const CompiledExpression> e = compileExpression("PKWIU_2015+STR(RECNO(),6)", area);
  // The block is given the area's address, so the area has to outlive it; here it is declared
  // first and destroyed last.
  Value block = expressionBlock(e, &area);
  ASSERT_TRUE(block.isBlock());
  EXPECT_EQ(block.call().str(), std::string("01        ") + "     5");
  area.failReads = true;
  // A block has no success flag to return, so a failed read shows as nil.
  EXPECT_TRUE(block.call().isNil());
}

TEST(Expr, RecordNumberTextMatchesTheNumericTextForm) {
  // The numbers sit on both sides of the powers of ten, where the digit count changes. 4294967295
  // has ten digits: it just fits width 10, leaves two spaces in 12 and overflows 6.
  for (uint32_t width : {1u, 3u, 6u, 10u, 12u})
    for (uint32_t n : {0u, 1u, 9u, 10u, 99u, 100u, 999u, 1000u, 99999u, 999999u, 1000000u, 4294967295u}) {
      std::string ours;
      writeRecordNumberText(n, width, &ours);
      std::string expected;
      numericText(Value::integer(n), static_cast<int>(width), 0, &expected);
      EXPECT_EQ(ours, expected) << n << " in " << width;
    }
}

}  // namespace
}  // namespace cnm
