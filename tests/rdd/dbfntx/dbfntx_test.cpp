// The DBFNTX driver through the operation layer: creating, opening and
// clearing orders, seeking, moving in key order, and the index files it
// writes, read back by the independent checker.
#include "rdd/dbfntx/dbfntx1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "rdd/dbcmd.h"
#include "rdd/dbfntx/ntx_key_bytes.h"
#include "rdd/dbfntx/tree_checker.h"
#include "rdd/names.h"
#include "rdd/dbfntx/ntx_test_support.h"
#include "rdd/table_test_support.h"
#include "rtl/text.h"

namespace cnm {
namespace {

using test::Bytes;
using test::DbfBytes;
using test::FieldSpec;
using test::ScratchDir;
using test::TestHandler;

using test::kNone;
using test::NtxEngine;
using test::num;
using test::open;
using test::txt;

// A correspondence table: PKWIU_2015 C10, CN_2016 C8; the codes in record
// order, records whose number is in `deleted` marked deleted.
void writeCodes(const std::string& path, const std::vector<std::string>& codes, std::vector<int> deleted = {}) {
  DbfBytes t;
  t.fields = {{"PKWIU_2015", 'C', 10}, {"CN_2016", 'C', 8}};
  for (size_t i = 0; i < codes.size(); ++i) {
    bool del = std::find(deleted.begin(), deleted.end(), static_cast<int>(i + 1)) != deleted.end();
    std::string code = codes[i];
    code.resize(10, ' ');
    std::string cn = "CN" + std::to_string(i + 1);
    cn.resize(8, ' ');
    t.records.push_back(std::string(del ? "*" : " ") + code + cn);
  }
  t.write(path);
}

// The job's key computation, as the job passes it.
Value jobBlock() {
  return Value::block([](std::span<const Value>) {
    return plus(readName("PKWIU_2015"), STR(num(RECNO()), num(6)));
  });
}

void createJobIndex(const std::string& bag = "pkwiucn") {
  DBCREATEINDEX(txt(bag), txt("pkwiu_2015+STR(RECNO(),6)"), jobBlock(), kNone);
}

struct Position {
  uint32_t recno;
  bool eof;
  bool found;
  bool bof;
  bool operator==(const Position& o) const {
    return recno == o.recno && eof == o.eof && found == o.found && bof == o.bof;
  }
};
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "{recno " << p.recno << ", eof " << p.eof << ", found " << p.found << ", bof " << p.bof << "}";
}
Position here() { return Position{RECNO(), DBEOF(), FOUND(), BOF()}; }

Position seek(const Value& key, const Value& soft = Value(), const Value& last = Value()) {
  DBSEEK(key, soft, last);
  return here();
}

std::vector<uint32_t> recordsInKeyOrder() {
  std::vector<uint32_t> out;
  DBFNTX* area = static_cast<DBFNTX*>(currentArea());
  area->moveFirst();
  while (!DBEOF()) {
    out.push_back(RECNO());
    DBSKIP(num(1));
  }
  return out;
}

TEST(Dbfntx, TheJobsIndexHasTheHeaderAndTreeItNeeds) {
  NtxEngine engine;
  ScratchDir dir;
  writeCodes("pkwiucn.dbf", {"0111", "12", "0111", "", "99"});
  open("pkwiucn");
  createJobIndex();
  EXPECT_EQ(RECNO(), 4u);  // the first record in key order: the blank code
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  Bytes b = test::readBytes("pkwiucn.ntx");
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(test::le16(b, 0), 6u);                    // signature
  EXPECT_EQ(test::le16(b, 2), 1u);                    // version
  EXPECT_EQ(test::le32(b, 4), 1024u);                 // rootPage
  EXPECT_EQ(test::le32(b, 8), 0u);                    // freePage
  EXPECT_EQ(test::le16(b, 12), 24u);                  // itemSize
  EXPECT_EQ(test::le16(b, 14), 16u);                  // keySize
  EXPECT_EQ(test::le16(b, 16), 0u);                   // keyDecimals
  EXPECT_EQ(test::le16(b, 18), 38u);                  // maxItems
  EXPECT_EQ(test::le16(b, 20), 19u);                  // halfPage
  EXPECT_EQ(test::text(b, 22, 25), "pkwiu_2015+STR(RECNO(),6)");
  EXPECT_TRUE(std::all_of(b.begin() + 22 + 25, b.begin() + 1024, [](uint8_t c) { return c == 0; }));
  test::NtxCheck check = test::checkNtxFile("pkwiucn.ntx");
  ASSERT_EQ(check.error, "");
  std::vector<uint32_t> order;
  for (const test::NtxKey& k : check.keys) order.push_back(k.recordNumber);
  EXPECT_EQ(order, (std::vector<uint32_t>{4, 1, 3, 2, 5}));
  EXPECT_EQ(check.keys[0].key, std::string(10, ' ') + "     4");
}

TEST(Dbfntx, SeeksMatchTheLeadingBytesOfTheKeys) {
  NtxEngine engine;
  ScratchDir dir;
  writeCodes("pkwiucn.dbf", {"5", "5", "12", "5", "5", "5", "123", "5"});
  open("pkwiucn");
  createJobIndex();
  ORDLISTCLEAR();
  ORDLISTADD(txt("pkwiucn"));
  struct Case {
    const char* value;
    Position expected;
  } cases[] = {
      {"1", {3, false, true, false}},   {"12", {3, false, true, false}}, {"123", {7, false, true, false}},
      {"124", {9, true, false, false}}, {"13", {9, true, false, false}}, {"", {3, false, true, false}},
      {"6", {9, true, false, false}},   {"5", {1, false, true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(seek(txt(c.value)), c.expected) << '"' << c.value << '"';
  // A value longer than the key is cut to it and compared over all of it.
  EXPECT_EQ(seek(txt("5" + std::string(14, ' ') + "2XYZ")), (Position{2, false, true, false}));
  EXPECT_EQ(seek(txt("5" + std::string(14, ' ') + "9")), (Position{9, true, false, false}));
  // Soft seek: the next greater key when none matches, the empty position
  // when there is none.
  EXPECT_EQ(seek(txt("124"), Value::logical(true)), (Position{1, false, false, false}));
  EXPECT_EQ(seek(txt("6"), Value::logical(true)), (Position{9, true, false, false}));
  // The last match.
  EXPECT_EQ(seek(txt("5"), kNone, Value::logical(true)), (Position{8, false, true, false}));
  EXPECT_EQ(seek(txt("12"), kNone, Value::logical(true)), (Position{7, false, true, false}));
  EXPECT_EQ(seek(txt("0"), kNone, Value::logical(true)), (Position{9, true, false, false}));
}

// PKWiU-shaped codes, digits only: a division of two digits, then finer
// levels down to ten digits, clustered under few divisions so that long
// runs of keys share their leading digits; about one in eight repeated (a
// PKWiU code with several CN codes).
std::vector<std::string> pkwiuShapedCodes(size_t count, std::mt19937& rng) {
  static const size_t kLengths[] = {2, 3, 4, 5, 6, 7, 7, 7, 8, 10};
  std::vector<std::string> codes;
  while (codes.size() < count) {
    if (!codes.empty() && rng() % 8 == 0) {
      codes.push_back(codes[rng() % codes.size()]);
      continue;
    }
    std::string code = std::to_string(10 + rng() % 12);  // divisions 10..21
    size_t length = kLengths[rng() % std::size(kLengths)];
    while (code.size() < length) code += static_cast<char>('0' + rng() % (code.size() < 5 ? 4 : 10));
    codes.push_back(code);
  }
  return codes;
}

// The job's key of each code (record i + 1 holds codes[i]), sorted: what
// the index must hold, as a plain sorted list.
struct SortedKeys {
  explicit SortedKeys(const std::vector<std::string>& codes) {
    for (size_t i = 0; i < codes.size(); ++i) {
      std::string k = codes[i];
      k.resize(10, ' ');
      std::string r = std::to_string(i + 1);
      keys.emplace_back(k + std::string(6 - r.size(), ' ') + r, static_cast<uint32_t>(i + 1));
    }
    std::sort(keys.begin(), keys.end());
  }

  // Where DBSEEK of `value` must leave the table: the first key whose
  // leading bytes are equal to or greater than the value (the last equal or
  // smaller one, for the last match); found when they are equal; without a
  // match, the empty position unless soft seek rests on that key.
  Position seek(const std::string& value, bool soft, bool last) const {
    const size_t n = keys.size();
    const Position empty{static_cast<uint32_t>(n + 1), true, false, false};
    auto prefixCompare = [&](const std::string& key) { return key.compare(0, value.size(), value); };
    size_t at;
    if (!last) {
      at = static_cast<size_t>(std::partition_point(keys.begin(), keys.end(),
                                                    [&](const auto& k) { return prefixCompare(k.first) < 0; }) -
                               keys.begin());
      if (at == n) return empty;
    } else {
      size_t after = static_cast<size_t>(std::partition_point(keys.begin(), keys.end(),
                                                              [&](const auto& k) { return prefixCompare(k.first) <= 0; }) -
                                         keys.begin());
      if (after == 0) return empty;
      at = after - 1;
    }
    bool found = prefixCompare(keys[at].first) == 0;
    if (!found && !soft) return empty;
    return Position{keys[at].second, false, found, false};
  }

  std::vector<std::pair<std::string, uint32_t>> keys;
};

// Seeks in an index of several levels, for every prefix of many product
// codes and for values between and beyond the keys, in every mode, land
// where the sorted list says.
TEST(Dbfntx, SeeksInAnIndexOfSeveralLevelsLandWhereASortedListSays) {
  NtxEngine engine;
  ScratchDir dir;
  std::mt19937 rng(2015);
  std::vector<std::string> codes = pkwiuShapedCodes(4000, rng);
  writeCodes("pkwiucn.dbf", codes, {7, 100, 2500});
  open("pkwiucn");
  createJobIndex();
  ORDLISTCLEAR();
  ORDLISTADD(txt("pkwiucn"));
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  test::NtxCheck check = test::checkNtxFile("pkwiucn.ntx");
  ASSERT_EQ(check.error, "");
  ASSERT_GE(check.depth, 3);
  SortedKeys model(codes);

  std::set<std::string> values{"", "0", "00", "09", "1", "22", "9", "99999", "9999999999"};
  // Product codes: correspondence codes with more digits, or cut, or made up.
  for (int i = 0; i < 1500; ++i) {
    std::string product = codes[rng() % codes.size()];
    switch (rng() % 3) {
      case 0: while (product.size() < 10) product += static_cast<char>('0' + rng() % 10); break;
      case 1: product.resize(1 + rng() % product.size()); break;
      default: product = pkwiuShapedCodes(1, rng)[0] + "5"; break;
    }
    product.resize(std::min<size_t>(product.size(), 10));
    for (size_t length = 1; length <= product.size(); ++length) values.insert(product.substr(0, length));
  }
  // Between neighbouring codes and just beyond each one.
  for (const std::string& code : codes) {
    if (code.back() < '9') values.insert(code.substr(0, code.size() - 1) + static_cast<char>(code.back() + 1));
    if (code.size() < 10) values.insert(code + "0");
  }
  for (const std::string& value : values) {
    for (bool soft : {false, true}) {
      for (bool last : {false, true}) {
        ASSERT_EQ(seek(txt(value), Value::logical(soft), Value::logical(last)), model.seek(value, soft, last))
            << '"' << value << "\" soft " << soft << " last " << last;
      }
    }
  }
}

// A value sought again is answered from what the last search learnt, but
// never after the tree has changed.
TEST(Dbfntx, ARepeatedSeekSeesChangesOfTheKeys) {
  NtxEngine engine;
  ScratchDir dir;
  TestHandler handler;
  writeCodes("pkwiucn.dbf", {"5", "12", "123"});
  open("pkwiucn");
  createJobIndex();
  EXPECT_EQ(seek(txt("12")), (Position{2, false, true, false}));
  EXPECT_EQ(seek(txt("12")), (Position{2, false, true, false}));
  // Record 3's key moves in front of record 2's.
  DBSEEK(txt("123"));
  writeFieldByName("PKWIU_2015", txt("11"));
  DBSKIP(num(0));  // writes the record back, which updates its key
  EXPECT_EQ(seek(txt("12")), (Position{2, false, true, false}));
  EXPECT_EQ(seek(txt("1")), (Position{3, false, true, false}));
  EXPECT_EQ(seek(txt("123")), (Position{4, true, false, false}));
  writeFieldByName("PKWIU_2015", txt("0"));  // on the empty position: nothing
  DBSEEK(txt("12"));
  writeFieldByName("PKWIU_2015", txt("1"));
  DBSKIP(num(0));
  EXPECT_EQ(seek(txt("1")), (Position{2, false, true, false}));
  EXPECT_EQ(seek(txt("12")), (Position{4, true, false, false}));
  EXPECT_EQ(handler.count(), 0u);
}

TEST(Dbfntx, SeekOnAnEmptyOrderAndWithoutAnOrder) {
  NtxEngine engine;
  ScratchDir dir;
  writeCodes("empty.dbf", {});
  open("empty");
  createJobIndex("empty");
  if (test::kHeldFilesOpenAgain) {
    EXPECT_EQ(test::readBytes("empty.ntx").size(), 2048u);
  }
  EXPECT_EQ(here(), (Position{1, true, false, true}));
  EXPECT_EQ(seek(txt("1")), (Position{1, true, false, true}));
  EXPECT_EQ(seek(txt("1"), Value::logical(true)), (Position{1, true, false, true}));
  ORDLISTCLEAR();
  TestHandler handler;
  EXPECT_FALSE(DBSEEK(txt("1")));
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.subSystem = "DBFNTX", .genCode = 36, .subCode = 1201,
                                             .flags = kCanDefault}));
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();  // the file length above was not checked
}

TEST(Dbfntx, KeysOfEveryTypeAreSoughtByTheirValues) {
  NtxEngine engine;
  ScratchDir dir;
  DbfBytes t;
  t.fields = {{"AMOUNT", 'N', 7, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}};
  t.records = {"  -12.50" "20240131" "T", "    3.00" "19991231" "F", " -100.00" "20240101" "T",
               "    0.00" "        " "F"};
  t.write("typed.dbf");
  open("typed");
  struct Case {
    const char* expression;
    Value value;
    std::vector<uint32_t> order;
    uint32_t found;
  } cases[] = {
      {"AMOUNT", Value::real(-12.5, 4, 2), {3, 1, 4, 2}, 1},
      {"DAY", Value::date(2460341), {4, 2, 3, 1}, 1},  // 2024-01-31
      {"OK", Value::logical(false), {2, 4, 1, 3}, 2},
  };
  for (const Case& c : cases) {
    DBCREATEINDEX(txt(c.expression), txt(c.expression), kNone, kNone);
    EXPECT_EQ(recordsInKeyOrder(), c.order) << c.expression;
    EXPECT_EQ(seek(c.value).recno, c.found) << c.expression;
    EXPECT_TRUE(FOUND()) << c.expression;
    if (test::kHeldFilesOpenAgain) {
      EXPECT_EQ(test::checkNtxFile(std::string(c.expression) + ".ntx").error, "");
    }
  }
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  Bytes b = test::readBytes("AMOUNT.ntx");
  EXPECT_EQ(test::le16(b, 14), 7u);
  EXPECT_EQ(test::le16(b, 16), 2u);
  // Negative numbers sort first, larger magnitudes earlier.
  test::NtxCheck check = test::checkNtxFile("AMOUNT.ntx");
  EXPECT_EQ(check.keys[0].key, ",+,,.,,");  // -100.00
  EXPECT_EQ(check.keys[1].key, ",,+*.',");  // -12.50
  EXPECT_EQ(check.keys[3].key, "0003.00");
}

// A date key is the eight digits a date field holds; a day number that is
// no date of the years 1 to 9999 (date arithmetic can give one) is eight
// spaces, as in the field, not digits of a year out of range.
TEST(Dbfntx, DateKeysAreTheDigitsOfTheDateField) {
  struct Case {
    int64_t day;
    const char* key;
  } cases[] = {
      {2460341, "20240131"}, {1721426, "00010101"}, {5373484, "99991231"},
      {0, "        "},       {5, "        "},       {1721425, "        "}, {5373485, "        "},
  };
  for (const Case& c : cases) {
    std::string key;
    ASSERT_TRUE(ntx::keyBytes(Value::date(c.day), 8, 0, &key));
    EXPECT_EQ(key, c.key) << c.day;
  }
}

// A text key is the text cut or padded with spaces to the key's size, in
// one buffer used for key after key whatever the one before held.
TEST(Dbfntx, TextKeysAreCutOrPaddedToTheKeySize) {
  struct Case {
    const char* text;
    const char* key;
  } cases[] = {
      {"0123456789ABCDEF", "01234567"}, {"abc", "abc     "}, {"", "        "}, {"ABCDEFGH", "ABCDEFGH"}, {"z", "z       "},
  };
  std::string key = "left over from before, longer than a key";
  for (const Case& c : cases) {
    ASSERT_TRUE(ntx::keyBytes(Value::text(c.text), 8, 0, &key));
    EXPECT_EQ(key, c.key) << c.text;
  }
}

TEST(Dbfntx, MovingInKeyOrder) {
  NtxEngine engine;
  ScratchDir dir;
  std::vector<std::string> codes = {"30", "10", "20", "10", "40", "05"};
  writeCodes("t.dbf", codes);
  open("t");
  createJobIndex("t");
  EXPECT_EQ(recordsInKeyOrder(), (std::vector<uint32_t>{6, 2, 4, 3, 1, 5}));
  DBFNTX* area = static_cast<DBFNTX*>(currentArea());
  area->moveLast();
  EXPECT_EQ(RECNO(), 5u);
  DBSKIP(num(-2));
  EXPECT_EQ(RECNO(), 3u);
  DBSKIP(num(-10));  // past the first key: on the first record, BOF
  EXPECT_EQ(here(), (Position{6, false, false, true}));
  DBSKIP(num(1));
  EXPECT_EQ(RECNO(), 2u);
  // From a record reached outside the order, stepping goes by its key.
  area->moveTo(4);
  DBSKIP(num(1));
  EXPECT_EQ(RECNO(), 3u);
  DBSKIP(num(10));
  EXPECT_EQ(here(), (Position{7, true, false, false}));
  DBSKIP(num(-1));
  EXPECT_EQ(RECNO(), 5u);
  Value v;
  area->orderInfo(OrderInfo::kKeyExpression, &v);
  EXPECT_EQ(v.str(), "pkwiu_2015+STR(RECNO(),6)");
  area->orderInfo(OrderInfo::kControllingPosition, &v);
  EXPECT_EQ(v.asInt(), 1);
  std::string previous;
  area->focusOrder(txt("nosuch"), &previous);
  EXPECT_EQ(previous, "T");
  area->orderInfo(OrderInfo::kControllingPosition, &v);
  EXPECT_EQ(v.asInt(), 0);
  area->moveFirst();
  EXPECT_EQ(RECNO(), 1u);  // record order again
  area->focusOrder(txt("t"), &previous);
  EXPECT_EQ(previous, "");
  area->moveFirst();
  EXPECT_EQ(RECNO(), 6u);
}

// The caller's block and the compiled text give the same keys, and so do
// the direct reading and the reading through the cursor.
TEST(Dbfntx, EveryWayOfBuildingGivesTheSameFile) {
  NtxEngine engine;
  ScratchDir dir;
  std::vector<std::string> codes;
  for (int64_t i = 0; i < 3000; ++i) codes.push_back(std::to_string((i * 7919) % 1000));
  writeCodes("t.dbf", codes, {5, 17, 2999});
  open("t");
  DBCREATEINDEX(txt("compiled"), txt("pkwiu_2015+STR(RECNO(),6)"), jobBlock(), kNone);
  // A text the compiler does not take: the block alone makes the keys.
  DBCREATEINDEX(txt("block"), txt("LEFT(pkwiu_2015,10)+STR(RECNO(),6)"), jobBlock(), kNone);
  settings().StrictRead = true;
  DBCREATEINDEX(txt("strict"), txt("pkwiu_2015+STR(RECNO(),6)"), kNone, kNone);
  settings().StrictRead = false;
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  Bytes compiled = test::readBytes("compiled.ntx");
  Bytes block = test::readBytes("block.ntx");
  Bytes strict = test::readBytes("strict.ntx");
  ASSERT_EQ(compiled.size(), block.size());
  EXPECT_TRUE(std::equal(compiled.begin() + 1024, compiled.end(), block.begin() + 1024));
  EXPECT_EQ(compiled, strict);
  test::NtxCheck check = test::checkNtxFile("compiled.ntx");
  EXPECT_EQ(check.error, "");
  EXPECT_EQ(check.keys.size(), 3000u);  // deleted records included
}

// Enough records for several sort runs through the temporary file.
TEST(Dbfntx, ALargeTableIsSortedInRuns) {
  NtxEngine engine;
  ScratchDir dir;
  std::vector<std::string> codes;
  for (int64_t i = 0; i < 120000; ++i) codes.push_back(std::to_string((i * 104729) % 99991));
  writeCodes("big.dbf", codes);
  open("big");
  createJobIndex("big");
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  test::NtxCheck check = test::checkNtxFile("big.ntx");
  EXPECT_EQ(check.error, "");
  ASSERT_EQ(check.keys.size(), codes.size());
  std::vector<std::string> sorted;
  for (size_t i = 0; i < codes.size(); ++i) {
    std::string k = codes[i];
    k.resize(10, ' ');
    std::string r = std::to_string(i + 1);
    sorted.push_back(k + std::string(6 - r.size(), ' ') + r);
  }
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(check.keys[i].key, sorted[i]) << i;
}

}  // namespace
}  // namespace cnm
