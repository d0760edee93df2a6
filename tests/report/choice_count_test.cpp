// The choice count on a real working copy and its index: distinct CN codes
// of the rows whose code begins with the matched prefix, deleted rows
// included, trailing blanks not counting, ten at most; codes whose
// fingerprints agree told apart in full; a prefix walked once; the work
// area where the job's seek left it.
#include "report/choice_count.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "job/job_test_support.h"
#include "rdd/dbcmd.h"
#include "rdd/names.h"
#include "rdd/table_test_support.h"
#include "rdd/workarea.h"
#include "rtl/text.h"

namespace cnm {
namespace choice_count_test {
namespace {

struct Row {
  std::string code;
  std::string cn;
  bool deleted = false;
};

// Two different codes with the same fingerprint, and one more of each kind.
std::pair<std::string, std::string> collidingCodes() {
  uint8_t wanted = CodeFingerprints::fingerprint("84719000");
  for (int n = 10000000; n < 10100000; ++n) {
    std::string code = std::to_string(n);
    if (CodeFingerprints::fingerprint(code) == wanted) return {"84719000", code};
  }
  return {"", ""};
}

void writeCopy(const std::vector<Row>& rows) {
  test::DbfBytes t;
  t.fields = {{"PKWIU_2015", 'C', 12}, {"CN_2016", 'C', 12}};
  for (const Row& r : rows) {
    std::string code = r.code, cn = r.cn;
    code.resize(12, ' ');
    cn.resize(12, ' ');
    t.records.push_back(std::string(r.deleted ? "*" : " ") + code + cn);
  }
  t.write("pkwiucn.dbf");
}

class ChoiceCountTest : public test::JobEngineTest {
 protected:
  // The working copy open in work area 1 with the job's index; each row
  // noted as the job's normalisation would (unless `note` is false).
  void openCopy(const std::vector<Row>& rows, bool note = true) {
    writeCopy(rows);
    DBSELECTAREA(Value::integer(1));
    DBUSEAREA(Value::logical(false), Value(), Value::text("pkwiucn"), Value(), Value(), Value::logical(false), Value());
    while (note && !DBEOF()) {
      counter->noteRow(currentArea());
      DBSKIP(Value::integer(1));
    }
    DBCREATEINDEX(Value::text("pkwiucn"), Value::text("pkwiu_2015+STR(RECNO(),6)"),
                  Value::block([](std::span<const Value>) {
                    return plus(readName("PKWIU_2015"), STR(Value::integer(RECNO()), Value::integer(6)));
                  }),
                  Value());
  }
  // Seeks `prefix` as the job does, then counts.
  int count(const std::string& prefix) {
    EXPECT_TRUE(DBSEEK(Value::text(prefix))) << prefix;
    uint32_t recno = RECNO();
    int n = counter->count(currentArea(), Value::text(prefix));
    EXPECT_EQ(RECNO(), recno);
    EXPECT_TRUE(FOUND());
    return n;
  }

  test::ScratchDir dir;
  test::RecordingHandler handler;
  std::unique_ptr<ChoiceCounter> counter = std::make_unique<ChoiceCounter>();
};

std::vector<Row> sampleRows() {
  auto [a, b] = collidingCodes();
  return {
      {"0111", "1001"},  {"0111", "1001  "}, {"01111", "1002"}, {"0111", "1003", true},  // 3 codes, one deleted
      {"0222", a},       {"0222", b},        {"0222", a},                                 // a twin fingerprint
      {"0333", "7"},     {"0333", "7"},                                                   // one code twice
      {"05", "1"},       {"05", "2"},        {"05", "3"},     {"05", "4"},  {"05", "5"},  {"05", "6"},
      {"05", "7"},       {"05", "8"},        {"05", "9"},     {"05", "10"}, {"05", "11"},  // eleven codes
      {"06", ""},                                                                         // a blank code
  };
}

TEST_F(ChoiceCountTest, DistinctCodesOfTheRunUpToTen) {
  ASSERT_NE(collidingCodes().first, "");
  for (bool note : {true, false}) {
    SCOPED_TRACE(note ? "fingerprints noted" : "records read");
    closeAllAreas();
    counter = std::make_unique<ChoiceCounter>();
    openCopy(sampleRows(), note);
    EXPECT_EQ(count("0111"), 3);
    EXPECT_EQ(count("01111"), 1);
    EXPECT_EQ(count("011"), 3);
    EXPECT_EQ(count("0222"), 2);
    EXPECT_EQ(count("0333"), 1);
    EXPECT_EQ(count("05"), 10);
    EXPECT_EQ(count("0"), 10);
    EXPECT_EQ(count("06"), 1);
  }
  EXPECT_EQ(handler.count(), 0u);
}

TEST_F(ChoiceCountTest, APrefixIsWalkedOnce) {
  openCopy(sampleRows());
  EXPECT_EQ(count("05"), 10);
  uint64_t walked = counter->keysWalked();
  EXPECT_EQ(walked, 10u);  // stopped at the tenth code
  EXPECT_EQ(count("05"), 10);
  EXPECT_EQ(count("05"), 10);
  EXPECT_EQ(counter->keysWalked(), walked);
  // A prefix no row begins with has nothing to count.
  EXPECT_FALSE(DBSEEK(Value::text("0111110")));
  EXPECT_EQ(counter->count(currentArea(), Value::text("0111110")), 0);
}

TEST_F(ChoiceCountTest, ALongRunOfOneCodeIsWalkedOnceOnly) {
  // A single digit over many rows that give few codes: the whole run is
  // walked the first time, and never again.
  std::vector<Row> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back(Row{"1" + std::to_string(i % 97), std::to_string(i % 3)});
  openCopy(rows);
  EXPECT_EQ(count("1"), 3);
  EXPECT_EQ(counter->keysWalked(), 3000u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(count("1"), 3);
  EXPECT_EQ(counter->keysWalked(), 3000u);
}

}  // namespace
}  // namespace choice_count_test
}  // namespace cnm
