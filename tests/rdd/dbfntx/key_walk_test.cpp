// Readers beside the cursor: the walk over the run of keys that begin with
// a value (from where a seek of that value left the cursor, or from a
// search of its own) and records peeked by number. Neither moves the
// table: its record, flags and buffer stay, and the order finds its place
// again at the next step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rdd/dbcmd.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/dbfntx/ntx_test_support.h"
#include "rdd/names.h"
#include "rdd/table_test_support.h"
#include "rtl/text.h"

namespace cnm {
namespace key_walk_test {
namespace {

using test::DbfBytes;
using test::kNone;
using test::num;
using test::open;
using test::txt;

struct Row {
  std::string code;
  std::string cn;
  bool deleted;
};

// Rows of many codes; the run of 0111 is long enough to cross pages.
std::vector<Row> makeRows() {
  std::vector<Row> rows;
  std::mt19937 random(20160101);
  const char* codes[] = {"0111", "01111", "0111110", "01112", "0112", "011", "02", "9"};
  for (int i = 0; i < 400; ++i) {
    std::string code = codes[random() % 8];
    rows.push_back(Row{code, std::to_string(1000 + random() % 50), random() % 9 == 0});
  }
  return rows;
}

void writeRows(const std::string& path, const std::vector<Row>& rows) {
  DbfBytes t;
  t.fields = {{"PKWIU_2015", 'C', 10}, {"CN_2016", 'C', 8}};
  for (const Row& r : rows) {
    std::string code = r.code, cn = r.cn;
    code.resize(10, ' ');
    cn.resize(8, ' ');
    t.records.push_back(std::string(r.deleted ? "*" : " ") + code + cn);
  }
  t.write(path);
}

void createJobIndex() {
  DBCREATEINDEX(txt("pkwiucn"), txt("pkwiu_2015+STR(RECNO(),6)"), Value::block([](std::span<const Value>) {
                  return plus(readName("PKWIU_2015"), STR(num(RECNO()), num(6)));
                }),
                kNone);
}

// The records whose code begins with `prefix`, in key order (code padded,
// then record number): what the walk must visit.
std::vector<uint32_t> modelRun(const std::vector<Row>& rows, const std::string& prefix) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (uint32_t i = 0; i < rows.size(); ++i) {
    std::string code = rows[i].code;
    code.resize(10, ' ');
    if (code.compare(0, prefix.size(), prefix) == 0) keys.emplace_back(code, i + 1);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> out;
  for (auto& k : keys) out.push_back(k.second);
  return out;
}

class Collect : public Area::KeyRunVisitor {
 public:
  explicit Collect(size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
  bool visitKey(const uint8_t* key, uint32_t n) override {
    records.push_back(n);
    keys.emplace_back(reinterpret_cast<const char*>(key), 16);
    return records.size() < stopAfter_;
  }
  std::vector<uint32_t> records;
  std::vector<std::string> keys;

 private:
  size_t stopAfter_;
};

struct State {
  uint32_t recno;
  bool found, eof, bof;
  std::string code;
  bool operator==(const State&) const = default;
};
State state() { return State{RECNO(), FOUND(), DBEOF(), BOF(), readName("PKWIU_2015").str()}; }

TEST(KeyWalkTest, TheRunAfterASeekIsWalkedAndTheTableStaysWhereTheSeekLeftIt) {
  test::NtxEngine engine;
  test::ScratchDir dir;
  test::TestHandler handler;
  std::vector<Row> rows = makeRows();
  writeRows("pkwiucn.dbf", rows);
  open("pkwiucn");
  createJobIndex();
  for (const char* prefix : {"0111", "01111", "0111110", "011", "0", "9", "01112"}) {
    SCOPED_TRACE(prefix);
    ASSERT_TRUE(DBSEEK(txt(prefix)));
    State before = state();
    Collect walk;
    ASSERT_TRUE(test::area()->walkKeyRun(txt(prefix), walk));
    EXPECT_EQ(walk.records, modelRun(rows, prefix));
    EXPECT_EQ(walk.records.front(), before.recno);
    for (const std::string& key : walk.keys) EXPECT_EQ(key.compare(0, strlen(prefix), prefix), 0) << key;
    EXPECT_EQ(state(), before);
    // The order finds its place again: the next step is the run's second key.
    DBSKIP(num(1));
    EXPECT_EQ(RECNO(), walk.records.size() > 1 ? walk.records[1] : modelRun(rows, "")[0]);
  }
  EXPECT_EQ(handler.count(), 0u);
}

TEST(KeyWalkTest, AWalkWithoutASeekSearchesAndCanBeStopped) {
  test::NtxEngine engine;
  test::ScratchDir dir;
  test::TestHandler handler;
  std::vector<Row> rows = makeRows();
  writeRows("pkwiucn.dbf", rows);
  open("pkwiucn");
  createJobIndex();
  test::area()->moveTo(17);
  State before = state();
  Collect all, three(3), none;
  ASSERT_TRUE(test::area()->walkKeyRun(txt("0111"), all));
  ASSERT_TRUE(test::area()->walkKeyRun(txt("0111"), three));
  ASSERT_TRUE(test::area()->walkKeyRun(txt("0113"), none));
  EXPECT_EQ(all.records, modelRun(rows, "0111"));
  EXPECT_EQ(three.records, std::vector<uint32_t>(all.records.begin(), all.records.begin() + 3));
  EXPECT_TRUE(none.records.empty());
  EXPECT_EQ(state(), before);
  // A seek of another value does not let a walk start where it stands.
  ASSERT_TRUE(DBSEEK(txt("02")));
  Collect other;
  ASSERT_TRUE(test::area()->walkKeyRun(txt("0112"), other));
  EXPECT_EQ(other.records, modelRun(rows, "0112"));
  EXPECT_FALSE(test::area()->walkKeyRun(num(12), other));  // no text, no walk
  EXPECT_EQ(handler.count(), 0u);
}

TEST(KeyWalkTest, APeekedRecordIsAsTheFileHoldsItAndTheCursorStays) {
  test::NtxEngine engine;
  test::ScratchDir dir;
  test::TestHandler handler;
  std::vector<Row> rows = makeRows();
  writeRows("pkwiucn.dbf", rows);
  open("pkwiucn");
  DBF* table = test::area();
  // A change written back but not yet sent to the file is seen too.
  table->moveTo(3);
  writeFieldByName("CN_2016", txt("NEW"));
  table->moveTo(5);
  State before = state();
  std::vector<uint8_t> record(table->recordLength());
  ASSERT_TRUE(table->peekRecord(3, record.data()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 11, 8), "NEW     ");
  ASSERT_TRUE(table->peekRecord(400, record.data()));
  EXPECT_EQ(record[0], rows[399].deleted ? '*' : ' ');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 1, 10).substr(0, rows[399].code.size()),
            rows[399].code);
  EXPECT_EQ(state(), before);
  std::string_view current;
  ASSERT_TRUE(table->recordAsStored(&current));
  EXPECT_EQ(current.size(), table->recordLength());
  EXPECT_EQ(current.substr(1, rows[4].code.size()), rows[4].code);
  EXPECT_EQ(handler.count(), 0u);
}

}  // namespace
}  // namespace key_walk_test
}  // namespace cnm
