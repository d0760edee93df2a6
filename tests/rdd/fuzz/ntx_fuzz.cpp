// Fuzz target for the index reader: the input becomes an index file over a
// fixed table of twenty records (fields CODE C10, NUM N6.2, DAY D8, FLAG
// L1), which is opened as the table's order, sought (twice) with values of
// every key type, walked from the top and from the bottom for a bounded number
// of steps, and given key changes: one record gets new values in all four
// fields (so the key changes whatever the order's key is made of: the
// order deletes the old key and inserts the new one, which may split pages
// and take pages from the free list), and a record is appended.
// make_seeds.py writes the seed indexes over the same table.
#include <cstdint>
#include <string>
#include <vector>

#include "frame/date.h"
#include "rdd/dbcmd.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/fuzz/fuzz_support.h"
#include "rdd/fuzz/fuzz_targets.h"
#include "rdd/workarea.h"

namespace cnm::fuzz {
namespace {

// CODE, NUM, DAY, FLAG of each record, as stored (make_seeds.py's RECORDS
// holds the same: keep the two the same).
const char* const kRecords[][4] = {
    {"0111", "  1.50", "20240115", "T"}, {"12", "-12.25", "19991231", "F"},  {"123", "  0.00", "        ", "T"},
    {"", "999.99", "20000229", "F"},     {"99", "  7.00", "20240101", "T"},  {"0111", " -0.50", "18991231", "F"},
    {"5", " 12.50", "21001231", "T"},    {"55", "  3.33", "19700101", "?"},  {"a b", "      ", "20240115", " "},
    {"zz", "100.00", "20241231", "T"},   {"0", "-99.99", "19000101", "F"},   {"12", " 12.50", "20240115", "T"},
    {"01", "  0.01", "19991231", "T"},   {"011", " -0.01", "20000101", "F"}, {"0112", " 50.00", "20240229", "T"},
    {"13", "-50.00", "20240301", "F"},   {"2", "  2.00", "20240102", "T"},   {"77", " 77.77", "19800101", "F"},
    {"zz9", " -1.25", "20010203", "F"},  {"ZZ", " 33.00", "20240116", "T"},
};

// The table's bytes: a 32-byte header, four descriptors, the terminator,
// the records, the end-of-file byte.
std::vector<uint8_t> tableBytes() {
  struct Field {
    const char* name;
    char type;
    uint8_t length, decimals;
  } fields[] = {{"CODE", 'C', 10, 0}, {"NUM", 'N', 6, 2}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}};
  const size_t count = std::size(kRecords);
  const uint16_t headerLength = 32 + 32 * 4 + 2, recordLength = 1 + 10 + 6 + 8 + 1;
  std::vector<uint8_t> b(32, 0);
  b[0] = 0x03;
  b[1] = 124, b[2] = 1, b[3] = 15;
  b[4] = static_cast<uint8_t>(count);
  b[8] = headerLength & 0xFF, b[9] = headerLength >> 8;
  b[10] = recordLength & 0xFF, b[11] = recordLength >> 8;
  for (const Field& f : fields) {
    std::vector<uint8_t> d(32, 0);
    for (size_t i = 0; f.name[i]; ++i) d[i] = static_cast<uint8_t>(f.name[i]);
    d[11] = static_cast<uint8_t>(f.type);
    d[16] = f.length;
    d[17] = f.decimals;
    b.insert(b.end(), d.begin(), d.end());
  }
  b.push_back(0x0D);
  b.push_back(0x00);
  const uint8_t widths[] = {10, 6, 8, 1};
  for (const auto& record : kRecords) {
    b.push_back(' ');
    for (size_t f = 0; f < 4; ++f) {
      std::string v = record[f];
      v.resize(widths[f], ' ');
      b.insert(b.end(), v.begin(), v.end());
    }
  }
  b.push_back(0x1A);
  return b;
}

}  // namespace

void ntxInput(const uint8_t* data, size_t size) {
  static const std::string dir = setUpTarget(dbfntxInitialise, "DBFNTX");
  static const std::vector<uint8_t> table = tableBytes();
  freshFrame();
  writeFile(dir + "/t.dbf", table);
  writeFile(dir + "/x.ntx", data, size);

  DBUSEAREA(Value::logical(false), Value::text("DBFNTX"), Value::text(dir + "/t.dbf"), Value::text("T"));
  clearActionRequest();
  Area* area = currentArea();
  if (!area) return;
  step([&] { ORDLISTADD(Value::text(dir + "/x.ntx")); });

  const Value yes = Value::logical(true);
  const Value values[] = {Value::text("12"),         Value::text(""),           Value::text("0111      5"),
                          Value::text("zzzzzzzzzzzzzzzz"), Value::real(12.5), Value::integer(-12),
                          Value::date(dayNumber(2024, 1, 15)), Value::logical(true)};
  // Twice over: by the second round the searches are enough for the
  // tree's top levels to be flattened (through views).
  for (int round = 0; round < 2; ++round) {
    for (const Value& v : values) {
      step([&] { DBSEEK(v); });
      step([&] { DBSEEK(v, yes); });
      step([&] { DBSEEK(v, Value(), yes); });
    }
  }
  // The walks end at the end, or at the first step that fails: a broken
  // tree fails the same way at every further step.
  step([&] { area->moveFirst(); });
  for (int i = 0; i < 40 && !DBEOF() && step([] { DBSKIP(Value::integer(1)); }); ++i) {
  }
  step([&] { area->moveLast(); });
  for (int i = 0; i < 40 && !BOF() && step([] { DBSKIP(Value::integer(-1)); }); ++i) {
  }
  step([] { DBSKIP(Value::integer(5)); });
  step([] { DBSKIP(Value::integer(-3)); });

  // One key change in every field, then a record appended with keys of its own.
  const auto changeRecord = [&] {
    step([&] { area->writeField(1, Value::text("zz9")); });
    step([&] { area->writeField(2, Value::real(-1.25)); });
    step([&] { area->writeField(3, Value::date(dayNumber(2001, 2, 3))); });
    step([&] { area->writeField(4, Value::logical(false)); });
    step([&] { area->writeBack(); });
  };
  step([&] { area->moveTo(3); });
  changeRecord();
  step([] { DBSEEK(Value::text("zz9")); });
  step([&] { area->appendBlank(); });
  changeRecord();
  step([] { DBSEEK(Value::text("zz9"), Value::logical(true)); });
  step([] { DBCLOSEAREA(); });
}

}  // namespace cnm::fuzz
