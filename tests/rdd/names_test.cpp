// Reading and writing names: fields shadow variables on reading only.
#include <gtest/gtest.h>

#include <string>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/memvar.h"
#include "rdd/dbcmd.h"
#include "rdd/names.h"
#include "rdd/workarea.h"
#include "support/fake_driver.h"
#include "support/recording_handler.h"

namespace cnm {
namespace {

Value t(const char* s) { return Value::text(s); }

class NamesTest : public test::FakeDriverTest {
 protected:
  void SetUp() override {
    test::fakeTables()["as.dbf"] = test::FakeTable{
        {test::charField("I", 3), test::charField("WEXTAR", 4)}, {{t("abc"), t("    ")}}};
    test::fakeTables()["pkwiucn.dbf"] = test::FakeTable{{test::charField("CN_2016", 4)}, {{t("1001")}}};
    DBSELECTAREA(Value::integer(1));
    DBUSEAREA(Value::logical(false), Value(), t("pkwiucn"));
    // AS has to be opened last: the tests expect its fields to be the current ones, and area 2 to
    // be current again after each alias read.
    DBSELECTAREA(Value::integer(2));
    DBUSEAREA(Value::logical(false), Value(), t("as"));
  }
  test::RecordingHandler handler;
};

TEST_F(NamesTest, AFieldShadowsTheVariableOnReadingButNotOnAssignment) {
  assignName("I", Value::integer(0));
  EXPECT_EQ(readName("i").str(), "abc");  // the field of the current table
  assignName("I", Value::integer(7));     // always the variable
  EXPECT_EQ(findVariable("I")->asInt(), 7);
  EXPECT_EQ(test::fakeTables()["as.dbf"].records[0][0].str(), "abc");
  // PKWIUCN has only CN_2016, so the same name now falls through to the variable and gives 7
  // instead of "abc".
  DBSELECTAREA(Value::integer(1));  // no field I there
  EXPECT_EQ(readName("I").asInt(), 7);
}

TEST_F(NamesTest, UnknownNameIsRetriedUntilItExists) {
  // The variable is made only in the call where Tries is 1; answering true asks for another
  // lookup, which then finds "01".
  ERRORBLOCK(FailureHandler([](ErrorRecord& r) {
    EXPECT_THAT(r, test::IsError({.subSystem = "BASE", .genCode = 14, .subCode = 1003,
                                  .description = "Variable does not exist", .operation = "M_PKWIU",
                                  .flags = kCanRetry}));
    if (r.Tries == 1) assignVariable("M_PKWIU", Value::text("01"));
    return Value::logical(true);
  }));
  EXPECT_EQ(readName("M_PKWIU").str(), "01");
}

TEST_F(NamesTest, NameValueReadsAVariableInPlaceAndAFieldIntoTheScratch) {
  assignName("I", Value::integer(7));
  assignName("M_PKWIU", t("0101"));
  Value scratch;
  const Value& field = nameValue(Symbol("I"), &scratch);  // AS has a field I
  EXPECT_EQ(&field, &scratch);
  EXPECT_EQ(field.str(), "abc");
  const Value& variable = nameValue(Symbol("M_PKWIU"), &scratch);
  EXPECT_EQ(&variable, findVariable("M_PKWIU"));
  EXPECT_EQ(variable.str(), "0101");

  // Variables made afterwards leave it where it is.
  for (int i = 0; i < 200; ++i) assignName("NEW" + std::to_string(i), Value::integer(i));
  // The reference has to survive 200 further variables, so storage that moved its values while
  // growing would fail here.
  EXPECT_EQ(&variable, findVariable("M_PKWIU"));
  EXPECT_EQ(variable.str(), "0101");

  // The scratch received "abc" from the field read above, so nil shows that a failed lookup does
  // not hand back an earlier value.
  const Value& missing = nameValue(Symbol("NOSUCH"), &scratch);  // the handler gives up
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 14, .subCode = 1003, .operation = "NOSUCH"}));
  EXPECT_EQ(&missing, &scratch);
  EXPECT_TRUE(missing.isNil());
}

TEST_F(NamesTest, FieldWriteNeedsAFieldOfTheCurrentTable) {
  writeFieldByName("wextar", t("1001"));
  EXPECT_EQ(test::fakeTables()["as.dbf"].records[0][1].str(), "1001");
  // CN_2016 is a field of PKWIUCN, open in area 1, but a write by bare name does not search other
  // areas.
  writeFieldByName("CN_2016", t("x"));  // not a field of AS
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 14, .subCode = 1003, .operation = "CN_2016"}));
  DBSELECTAREA(Value::integer(5));
  writeFieldByName("WEXTAR", t("x"));  // no table at all
  EXPECT_EQ(handler.count(), 2u);
}

TEST_F(NamesTest, AliasReadRestoresTheCurrentAreaAlsoOnFailure) {
  EXPECT_EQ(readAliasField("PKWIUCN", "CN_2016").str(), "1001");
  EXPECT_EQ(currentAreaNumber(), 2);
  EXPECT_EQ(readAliasField("a", "CN_2016").str(), "1001");  // letter A: area 1
  EXPECT_EQ(currentAreaNumber(), 2);

  // Here the alias is found and only the field is missing; area 2 must be current again on this
  // path too.
  readAliasField("PKWIUCN", "NOPE");
  EXPECT_THAT(handler.last(), test::IsError({.subCode = 1003, .operation = "NOPE"}));
  EXPECT_EQ(currentAreaNumber(), 2);

  readAliasField("NOSUCH", "CN_2016");
  // An unknown alias is a different error from an unknown field: code 1002 instead of 1003, with
  // the alias as the operation.
  EXPECT_THAT(handler.last(), test::IsError({.subSystem = "BASE", .genCode = 15, .subCode = 1002,
                                             .operation = "NOSUCH", .flags = kCanRetry}));
  EXPECT_EQ(currentAreaNumber(), 2);
}

// Into a value kept between reads: the field's text, or nil after a failure.
TEST_F(NamesTest, AliasReadIntoAGivenValue) {
  Value into = t("a text held before");
  readAliasField("PKWIUCN", Symbol("CN_2016"), &into);
  EXPECT_EQ(into.str(), "1001");
  readAliasField("PKWIUCN", Symbol("NOPE"), &into);
  EXPECT_TRUE(into.isNil());
  // Filled again because the failure before left it nil; otherwise the next check would pass even
  // if the call never touched the value.
  into = t("x");
  readAliasField("NOSUCH", Symbol("CN_2016"), &into);
  EXPECT_TRUE(into.isNil());
  EXPECT_EQ(handler.count(), 2u);
  EXPECT_EQ(currentAreaNumber(), 2);
}

TEST_F(NamesTest, AliasReadKnowsOnlyRegisteredAliasesAndTheLettersAToK) {
  // Area numbers and the letter M select areas elsewhere, but not here.
  for (const char* alias : {"1", "M", "L", " a"}) {
    // Cleared for each alias, so that the count of 1 below belongs to this read alone.
    handler.clear();
    EXPECT_TRUE(readAliasField(alias, "CN_2016").isNil()) << alias;
    ASSERT_EQ(handler.count(), 1u) << alias;
    EXPECT_THAT(handler.last(), test::IsError({.genCode = 15, .operation = alias}));
    EXPECT_EQ(currentAreaNumber(), 2);
  }
  EXPECT_EQ(readAliasField("A", "CN_2016").str(), "1001");
  EXPECT_EQ(readAliasField("pkwiucn", "CN_2016").str(), "1001");
}

}  // namespace
}  // namespace cnm
