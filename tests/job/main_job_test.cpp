// The job on real files in a scratch directory: the working copy, its
// index, the prefix-shortening search, the counters, and the failures the
// job meets, each on its source line.
#include <gtest/gtest.h>

#include <map>

#include "frame/callchain.h"
#include "frame/memvar.h"
#include "job/job.h"
#include "job/job_test_support.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/table_test_support.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "support/recording_handler.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;
using test::FieldSpec;

using Row = test::DbfRow;
using test::writeTable;

const std::vector<FieldSpec> kCorrespondence = {
    {"PKWIU_2015", 'C', 12}, {"CN_2016", 'C', 12}, {"OPIS", 'C', 20}};

void writeCorrespondence(const std::vector<Row>& rows) { writeTable("pkwiu_cn.dbf", kCorrespondence, rows); }

// Products with PKWIU C14 and WEXTAR C10 (or as given).
void writeProducts(const std::vector<std::string>& codes, std::vector<FieldSpec> fields = {},
                   std::vector<Row> rows = {}) {
  if (fields.empty()) fields = {{"INDEKS", 'C', 6}, {"PKWIU", 'C', 14}, {"WEXTAR", 'C', 10}};
  if (rows.empty())
    for (size_t i = 0; i < codes.size(); ++i) rows.push_back(Row{{"P" + std::to_string(i + 1), codes[i], ""}});
  writeTable("as.dbf", fields, rows);
}

// A field of every record of a table file, read straight from its bytes.
std::vector<std::string> column(const std::string& path, const std::string& name) {
  Bytes b = test::readBytes(path);
  size_t headerLength = test::le16(b, 8), recordLength = test::le16(b, 10);
  size_t offset = 1, length = 0;
  for (size_t d = 32; b[d] != 0x0D; d += 32) {
    std::string field(reinterpret_cast<const char*>(&b[d]));
    if (field == name) {
      length = b[d + 16];
      break;
    }
    offset += b[d + 16];
  }
  std::vector<std::string> out;
  for (size_t r = headerLength; r + recordLength <= b.size(); r += recordLength)
    out.push_back(test::text(b, r + offset, length));
  return out;
}

// The table `before` with the field at `offset` (`width` bytes) of some
// records replaced: record index (0-based) -> new value, padded with spaces.
Bytes withField(Bytes table, size_t offset, size_t width, const std::map<size_t, std::string>& written) {
  size_t headerLength = test::le16(table, 8), recordLength = test::le16(table, 10);
  for (const auto& [index, value] : written) {
    std::string v = value;
    v.resize(width, ' ');
    std::copy(v.begin(), v.end(), table.begin() + static_cast<ptrdiff_t>(headerLength + index * recordLength + offset));
  }
  return table;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class JobTest : public test::JobEngineTest {
 protected:
  // Runs the job as the frame does: MAIN, then every table closed. A key
  // waits in the type-ahead buffer so that the final wait ends at once.
  void runJob() {
    putKey(13);
    MAIN();
    closeAllAreas();
    hits = findVariable("I") ? findVariable("I")->asInt() : -1;
    misses = findVariable("J") ? findVariable("J")->asInt() : -1;
  }

  std::vector<std::string> wextar() {
    std::vector<std::string> out;
    for (const std::string& v : column("as.dbf", "WEXTAR")) out.push_back(trimmed(v));
    return out;
  }

  test::ScratchDir dir;
  test::RecordingHandler handler;
  int64_t hits = -1, misses = -1;
};

TEST_F(JobTest, LongestMatchingPrefixGivesTheCode) {
  writeCorrespondence({
      Row{{"01.11.11.0", "1001 11 00"}},
      Row{{"01.11.12.0", "1001 19 00"}},
      Row{{"01.12", "1006"}},
      Row{{"9", "9999"}},
      Row{{"02.10.11", "0602 10 90"}},
      Row{{"02.10.11", "0602 20 00"}},  // same code, higher record number: loses
  });
  writeProducts({
      "01.11.11.0",       // exact
      "01.11.1",          // shorter than every code: the smallest longer one
      "01.12.10.0",       // shortened down to 0112
      "99",               // shortened down to 9
      "02.10.11.0",       // shortened to 021011: two rows, the lower wins
      "55",               // no code shares a digit: a miss
      "    ",             // no digit: a miss without a seek
      "A.B.C",            // letters only: likewise
      "01.11.11.0.99.9",  // twelve digits: only the first ten take part
  });
  Bytes before = test::readBytes("as.dbf");
  runJob();
  EXPECT_EQ(handler.count(), 0u) << handler.last().Description;
  EXPECT_EQ(wextar(), (std::vector<std::string>{"10011100", "10011100", "1006", "9999", "06021090", "", "", "",
                                                "10011100"}));
  // Nothing else changed: WEXTAR (after INDEKS C6 and PKWIU C14) of the
  // matched records is the only difference, byte for byte.
  EXPECT_EQ(test::readBytes("as.dbf"),
            withField(before, 21, 10,
                      {{0, "10011100"}, {1, "10011100"}, {2, "1006"}, {3, "9999"}, {4, "06021090"}, {8, "10011100"}}));
  EXPECT_EQ(hits, 6);
  EXPECT_EQ(misses, 3);
  // The working copy holds only digits, padded with spaces.
  EXPECT_EQ(column("pkwiucn.dbf", "PKWIU_2015")[0], "0111110     ");
  EXPECT_EQ(column("pkwiucn.dbf", "CN_2016")[0], "10011100    ");
}

TEST_F(JobTest, EqualCodeBeatsLongerCodesAndTheSmallestLongerCodeWins) {
  writeCorrespondence({Row{{"01111100", "2"}}, Row{{"0111110", "1"}}, Row{{"0111111", "3"}}});
  writeProducts({"0111110"});
  runJob();
  EXPECT_EQ(wextar(), (std::vector<std::string>{"1"}));

  closeAllAreas();
  writeCorrespondence({Row{{"0111111", "3"}}, Row{{"01111100", "2"}}});
  writeProducts({"0111110"});
  runJob();
  EXPECT_EQ(wextar(), (std::vector<std::string>{"2"}));  // found at the first seek
}

TEST_F(JobTest, DeletedRecordsAreCopiedMatchedAndCounted) {
  writeCorrespondence({Row{{"0111", "1"}, true}, Row{{"0222", "2"}}});
  writeProducts({}, {{"PKWIU", 'C', 14}, {"WEXTAR", 'C', 10}},
                {Row{{"0111", "old"}, true}, Row{{"5333", "keep"}}});
  Bytes before = test::readBytes("as.dbf");
  runJob();
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(misses, 1);
  EXPECT_EQ(wextar(), (std::vector<std::string>{"1", "keep"}));  // a miss keeps its old value
  EXPECT_EQ(test::readBytes("as.dbf"), withField(before, 15, 10, {{0, "1"}}));  // still marked deleted
  Bytes copy = test::readBytes("pkwiucn.dbf");
  EXPECT_EQ(copy[test::le16(copy, 8)], '*');  // still marked deleted in the copy
}

TEST_F(JobTest, NarrowWextarCutsTheCode) {
  writeCorrespondence({Row{{"0111", "1001 11 00"}}});
  writeProducts({}, {{"PKWIU", 'C', 14}, {"WEXTAR", 'C', 4}}, {Row{{"0111"}}});
  runJob();
  EXPECT_EQ(column("as.dbf", "WEXTAR")[0], "1001");
}

TEST_F(JobTest, EmptyTables) {
  writeCorrespondence({});
  writeProducts({"0111", ""});
  runJob();
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(misses, 2);
  EXPECT_EQ(test::readBytes("pkwiucn.ntx").size(), 2048u);

  closeAllAreas();
  writeCorrespondence({Row{{"0111", "1"}}});
  writeProducts({});
  runJob();
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(misses, 0);
}

TEST_F(JobTest, ProductHeaderStaysAsItWasAndASecondRunGivesTheSameResult) {
  writeCorrespondence({Row{{"01.11", "1001"}}, Row{{"02", "0602"}}});
  writeProducts({"01.11.11.0", "02.30", "13"});
  Bytes before = test::readBytes("as.dbf");
  runJob();
  Bytes first = test::readBytes("as.dbf");
  ASSERT_EQ(first.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + test::le16(before, 8), first.begin()));
  EXPECT_EQ(first, withField(before, 21, 10, {{0, "1001"}, {1, "0602"}}));
  closeAllAreas();
  runJob();
  EXPECT_EQ(test::readBytes("as.dbf"), first);
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(misses, 1);
}

TEST_F(JobTest, AFieldNamedLikeAVariableIsReadInsteadOfIt) {
  // The product table has a numeric field I: where AS is current, reading I
  // gives the field, while the job's assignments still go to its variable.
  writeCorrespondence({Row{{"0111", "1"}}});
  writeProducts({}, {{"PKWIU", 'C', 14}, {"WEXTAR", 'C', 10}, {"I", 'N', 3}},
                {Row{{"0111", "", " 41"}}, Row{{"0111", "", "  9"}}});
  runJob();
  EXPECT_EQ(hits, 10);  // I := I + 1 read the field of the current record (9) last
  EXPECT_EQ(misses, 0);
}

TEST_F(JobTest, MissingProductTableIsReportedOnLine28AndGivenUp) {
  writeCorrespondence({Row{{"0111", "1"}}});
  std::string chain;
  ERRORBLOCK(FailureHandler([&](ErrorRecord& r) {
    chain = r.ProcName + "(" + std::to_string(r.ProcLine) + ") " + PROCNAME(1) + "(" + std::to_string(PROCLINE(1)) +
            ")";
    EXPECT_THAT(r, test::IsError({.subSystem = "DBFNTX", .genCode = 21, .subCode = 1001, .fileName = "as.dbf",
                                  .osCode = 2, .flags = kCanRetry | kCanDefault}));
    return Value::logical(false);
  }));
  runJob();
  EXPECT_EQ(chain, "DBUSEAREA(0) MAIN(28)");
  EXPECT_EQ(hits, 0);  // the loop does not run on an empty work area
  EXPECT_EQ(misses, 0);
}

TEST_F(JobTest, FailuresOfTheFieldsTheJobUses) {
  struct Case {
    std::vector<FieldSpec> productFields;
    std::vector<Row> products;
    std::string subSystem;
    int genCode, subCode;
    std::string operation;
    int flags;
  } cases[] = {
      // PKWIU missing: the name cannot be read.
      {{{"KOD", 'C', 14}, {"WEXTAR", 'C', 10}}, {Row{{"0111"}}}, "BASE", 14, 1003, "PKWIU", kCanRetry},
      // PKWIU numeric: CYFRY cannot take its length.
      {{{"PKWIU", 'N', 8}, {"WEXTAR", 'C', 10}}, {Row{{"    0111"}}}, "BASE", 1, 1111, "LEN", kCanSubstitute},
      // WEXTAR not character: the write is refused, the field keeps its value.
      {{{"PKWIU", 'C', 14}, {"WEXTAR", 'N', 10}}, {Row{{"0111", "        42"}}}, "DBFNTX", 33, 1020, "",
       kCanDefault},
  };
  for (const Case& c : cases) {
    closeAllAreas();
    handler.clear();
    writeCorrespondence({Row{{"0111", "1"}}});
    writeProducts({}, c.productFields, c.products);
    runJob();  // the handler gives up: default (or false as substitute), else break
    ASSERT_GE(handler.count(), 1u) << c.operation;
    EXPECT_THAT(handler.records()[0], test::IsError({.subSystem = c.subSystem, .genCode = c.genCode,
                                                     .subCode = c.subCode, .operation = c.operation,
                                                     .flags = c.flags}));
  }
  EXPECT_EQ(column("as.dbf", "WEXTAR")[0], "        42");
}

TEST_F(JobTest, MissingCorrespondenceTableLeadsToEmptyAreaFailuresInOrder) {
  writeProducts({"0111"});
  std::vector<std::string> seen;
  ERRORBLOCK(FailureHandler([&](ErrorRecord& r) {
    int level = 0;
    while (PROCNAME(level) != "MAIN") ++level;
    seen.push_back(r.SubSystem + "/" + std::to_string(r.SubCode) + " " + r.Operation + " " + r.FileName + " @" +
                   std::to_string(PROCLINE(level)));
    if (r.CanDefault) return Value::logical(false);
    requestBreak();
    return Value();
  }));
  runJob();
  ASSERT_GE(seen.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 7),
            (std::vector<std::string>{"DBFNTX/1001  pkwiu_cn.dbf @10", "DBCMD/2001 DBAPP  @11",
                                      "DBFNTX/1001  pkwiucn.dbf @13", "DBCMD/2001 ORDCREATE  @20",
                                      "DBCMD/2001 ORDLISTCLEAR  @21", "DBCMD/2001 ORDLISTADD  @21",
                                      "DBCMD/2001 DBSEEK  @34"}));
  EXPECT_EQ(misses, 1);  // every seek on the empty area fails
}

}  // namespace
}  // namespace cnm
