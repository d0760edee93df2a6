// A run with the match report does what a run without it does: the same
// tables and index to the byte, the same counters, the same failures on
// the same source lines. A dry run leaves the product table as it was and
// reports the same lines as the real run.
#include "report/match_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/callchain.h"
#include "frame/memvar.h"
#include "job/job.h"
#include "job/job_test_support.h"
#include "rdd/table_test_support.h"
#include "rdd/workarea.h"
#include "rtl/console.h"

namespace cnm {
namespace match_report_test {
namespace {

namespace fs = std::filesystem;

// Runs the whole job on the same input under different hooks and compares what each run leaves
// behind. A scenario is written out as tables in a folder of its own, MAIN works there, and the
// files, counters and failures are gathered into an Outcome. The runs share the process's current
// folder, the job's variables and the failure handler, so run() sets these up and puts them back
// each time. A report is created before its run and committed after it.
struct Scenario {
  const char* name;
  std::vector<test::FieldSpec> productFields;
  std::vector<std::string> products;  // records without their flag byte
  // May be shorter than products: rows past its end are written as not deleted. In "mixed" five
  // flags serve seven rows.
  std::vector<bool> deleted;
};

// Writes into the current folder, so the caller must have changed to the right one. The file names
// are the same for each scenario.
void writeTables(const Scenario& s) {
  test::DbfBytes corr;
  corr.fields = {{"PKWIU_2015", 'C', 12}, {"CN_2016", 'C', 12}};
  const char* rows[][2] = {{"01.11.11.0", "1001 11 00"}, {"01.11.11.0", "1001 19 00"}, {"01.12", "1006"},
                           {"9", "9999"},               {"02.10", "0602 10 90"}};
  for (auto& r : rows) {
    std::string code = r[0], cn = r[1];
    code.resize(12, ' ');
    cn.resize(12, ' ');
    // With two records already stored, the third row (01.12 to 1006) gets the deleted flag, so the
    // correspondence table holds a deleted row too.
    corr.records.push_back((corr.records.size() == 2 ? "*" : " ") + code + cn);
  }
  corr.write("pkwiu_cn.dbf");
  test::DbfBytes as;
  as.fields = s.productFields;
  for (size_t i = 0; i < s.products.size(); ++i)
    as.records.push_back((i < s.deleted.size() && s.deleted[i] ? "*" : " ") + s.products[i]);
  as.write("as.dbf");
}

struct Outcome {
  std::vector<uint8_t> as, copy, index;
  // Stays -1 when the job left no such variable, which keeps that case apart from a count of zero.
  int64_t hits = -1, misses = -1;
  std::vector<std::string> failures;
};

class MatchReportTest : public test::JobEngineTest {
 protected:
  // Runs the job in folder `name` (made from `s`), with `hooks`.
  Outcome run(const Scenario& s, const std::string& name, const JobHooks& hooks) {
    fs::create_directory(fs::path(dir.path()) / name);
    fs::current_path(fs::path(dir.path()) / name);
    writeTables(s);
    // Failures of an earlier run in the same test must not count towards this one.
    handler.clear();
    // The key has to be there before the job starts, since nothing else here runs until MAIN
    // returns.
    putKey(13);
    MAIN(hooks);
    // The tables are closed before their bytes are read, so that the comparison sees finished
    // files.
    closeAllAreas();
    Outcome o;
    o.as = test::readBytes("as.dbf");
    o.copy = test::readBytes("pkwiucn.dbf");
    o.index = test::readBytes("pkwiucn.ntx");
    if (const Value* i = findVariable("I")) o.hits = i->asInt();
    if (const Value* j = findVariable("J")) o.misses = j->asInt();
    // Each record becomes one line of text with its procedure and source line. Comparing the lists
    // therefore checks the order and the place of the failures as well as their number.
    for (const ErrorRecord& r : handler.records())
      o.failures.push_back(r.SubSystem + "/" + std::to_string(r.SubCode) + " " + r.Operation + " " +
                           r.ProcName + "(" + std::to_string(r.ProcLine) + ")");
    releaseVariables();
    fs::current_path(dir.path());
    return o;
  }

  test::ScratchDir dir;
  test::RecordingHandler handler;
};

// Must stand before kScenarios, which copies it during initialisation; variables of one source
// file are initialised in the order they are defined.
const std::vector<test::FieldSpec> kFields = {{"INDEKS", 'C', 4}, {"PKWIU", 'C', 14}, {"WEXTAR", 'C', 6}};

const Scenario kScenarios[] = {
    {"mixed", kFields,
     {"P1  01.11.11.0    OLD   ", "P2  01.11.1             ", "P3  01.12.10.0          ", "P4  99              ",
      "P5  55                  ", "P6                      ", "P7  02.10.11      X     "},
     {false, true, false, false, true}},
    {"shadowing", {{"PKWIU", 'C', 14}, {"WEXTAR", 'C', 10}, {"I", 'N', 3}},
     {"0111          1         41", "0111                     9"}, {}},
    {"wextar numeric", {{"PKWIU", 'C', 14}, {"WEXTAR", 'N', 10}}, {"0111              42", "99                  "}, {}},
    {"no wextar", {{"PKWIU", 'C', 14}}, {"01.11.11.0    ", "55            "}, {}},
};

TEST_F(MatchReportTest, TheJobDoesWhatItDoesWithoutTheReport) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    Outcome plain = run(s, std::string("plain ") + s.name, JobHooks{});
    MatchReport report;
    std::string reason;
    // The report lies beside the run folders, not inside one, so it does not depend on the folder
    // changes in run().
    ASSERT_TRUE(report.create((fs::path(dir.path()) / (std::string(s.name) + ".csv")).string(), std::nullopt,
                              &reason))
        << reason;
    Outcome reported = run(s, std::string("report ") + s.name, JobHooks{&report, false});
    EXPECT_EQ(reported.as, plain.as);
    EXPECT_EQ(reported.copy, plain.copy);
    EXPECT_EQ(reported.index, plain.index);
    EXPECT_EQ(reported.hits, plain.hits);
    EXPECT_EQ(reported.misses, plain.misses);
    EXPECT_EQ(reported.failures, plain.failures);
    EXPECT_TRUE(report.ended());
    ASSERT_TRUE(report.commit(&reason)) << reason;
  }
}

TEST_F(MatchReportTest, ADryRunWritesNoProductAndReportsWhatTheRealRunDoes) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    std::string realFile = (fs::path(dir.path()) / (std::string("real ") + s.name + ".csv")).string();
    std::string dryFile = (fs::path(dir.path()) / (std::string("dry ") + s.name + ".csv")).string();
    std::string reason;
    MatchReport real, dry;
    ASSERT_TRUE(real.create(realFile, std::nullopt, &reason)) << reason;
    ASSERT_TRUE(dry.create(dryFile, std::nullopt, &reason)) << reason;
    Outcome done = run(s, std::string("real ") + s.name, JobHooks{&real, false});
    Outcome dried = run(s, std::string("dry ") + s.name, JobHooks{&dry, true});
    ASSERT_TRUE(real.commit(&reason)) << reason;
    ASSERT_TRUE(dry.commit(&reason)) << reason;
    // run() has returned to the scratch folder, so this makes a fresh as.dbf there and leaves the
    // results in the run folders alone. The dry run's product table is compared with this input,
    // not with the real run's result.
    writeTables(s);  // the tables as they were, for comparison
    EXPECT_EQ(dried.as, test::readBytes("as.dbf"));
    EXPECT_EQ(dried.copy, done.copy);
    EXPECT_EQ(dried.hits, done.hits);
    EXPECT_EQ(dried.misses, done.misses);
    // Both reports are committed by now, so these are the final files.
    EXPECT_EQ(test::readBytes(dryFile), test::readBytes(realFile));
    // A dry run meets the missing field where the real run does; a field
    // of the wrong kind it never writes to.
    if (std::string(s.name) != "wextar numeric") {
      EXPECT_EQ(dried.failures, done.failures);
    }
  }
}

}  // namespace
}  // namespace match_report_test
}  // namespace cnm
