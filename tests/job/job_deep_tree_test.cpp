// The job on an index of three levels, on both read paths: every product's
// WEXTAR and the hit and miss counts against a plain reading of the
// matching rule, on generated codes spread over the whole index.
//
// The model: the product's digits, the first ten of them; the
// correspondence row whose digits equal them or, failing that, the
// smallest code that begins with them, among equal codes the lowest record
// number, deleted rows included, rows without digits never; else the
// digits without the last one, and so on. A hit writes the row's CN digits,
// cut or filled to WEXTAR's width; a miss leaves WEXTAR as it was.
//
// The index's search takes shortcuts on the way: the flattened top levels,
// the searches made ahead of their seeks and the seek memo. A shortcut that
// answers wrongly shows in WEXTAR; one that stops serving shows only in its
// count (ntx_search_counts.h), which this test reads. With file views the
// job uses all three; without them (the buffered path, the Windows build)
// the memo alone, which answers the codes products share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/memvar.h"
#include "job/job.h"
#include "job/job_test_support.h"
#include "platform/file_view.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/dbfntx/ntx_order.h"
#include "rdd/dbfntx/tree_checker.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "support/dbf_bytes.h"
#include "support/recording_handler.h"
#include "support/scratch_dir.h"

namespace cnm::deep_tree_job {
namespace {

using test::DbfBytes;
using test::FieldSpec;

// The fields of both tables. PKWIU_2015 C12 makes keys of 18 bytes, 34 to a
// page: kRows rows give three levels. WEXTAR is narrower than the longest
// CN codes.
const std::vector<FieldSpec> kCorrespondenceFields = {{"PKWIU_2015", 'C', 12}, {"CN_2016", 'C', 12}};
const std::vector<FieldSpec> kProductFields = {{"PKWIU", 'C', 14}, {"WEXTAR", 'C', 8}};
constexpr size_t kWextarWidth = 8;
constexpr int kRows = 4000;
constexpr int kProducts = 4000;
// No correspondence code begins with this digit: its products miss at
// every length, in the middle of the tree.
constexpr char kMissingDigit = '5';

// A fixed sequence of numbers (splitmix64), the same on every system.
class Numbers {
 public:
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  bool percent(int p) { return below(100) < static_cast<size_t>(p); }
  char digit() { return static_cast<char>('0' + below(10)); }
  std::string digits(size_t n) {
    std::string s;
    while (s.size() < n) s += digit();
    return s;
  }

 private:
  uint64_t state_ = 20240115;
};

std::string digitsOf(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// Digits written as a classification code is: dots after the second,
// fourth and sixth digit while the text fits `width`.
std::string dotted(const std::string& digits, size_t width) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if ((i == 2 || i == 4 || i == 6) && digits.size() + out.size() - i + 1 <= width) out += '.';
    out += digits[i];
  }
  return out;
}

struct Row {
  std::string pkwiu, cn;  // as stored
  bool deleted = false;
};

struct Product {
  std::string pkwiu, wextar;  // as stored before the run
  bool deleted = false;
};

// Correspondence rows: codes of one to twelve digits spread over every
// first digit but kMissingDigit, some written with dots or words around
// them; codes repeated with other CN codes, rows deleted, rows without a
// code and CN codes empty, short or longer than WEXTAR.
std::vector<Row> generateRows(Numbers& n) {
  std::vector<Row> rows;
  std::vector<std::string> codes;
  for (int i = 0; i < kRows; ++i) {
    std::string code;
    if (!codes.empty() && n.percent(8)) {
      code = codes[n.below(codes.size())];
    } else {
      const size_t lengths[] = {1, 2, 4, 5, 6, 7, 7, 8, 8, 9, 10, 10, 11, 12};
      do code = n.digits(lengths[n.below(std::size(lengths))]);
      while (code[0] == kMissingDigit);
    }
    codes.push_back(code);
    Row row;
    row.pkwiu = n.percent(50) ? dotted(code, 12) : code;
    if (n.percent(3)) row.pkwiu = ("ex " + row.pkwiu).substr(0, 12);
    if (n.percent(1)) row.pkwiu = n.percent(50) ? "" : "-";
    switch (n.below(10)) {
      case 0: row.cn = ""; break;
      case 1: row.cn = n.digits(2); break;
      case 2: row.cn = n.digits(10); break;
      default: {
        std::string cn = n.digits(8);
        row.cn = cn.substr(0, 4) + " " + cn.substr(4, 2) + " " + cn.substr(6, 2);
      }
    }
    row.deleted = n.percent(10);
    rows.push_back(row);
  }
  return rows;
}

// Products: codes of a row as they are and made longer (found only after
// digits are dropped, ten digits and more), digits at random, codes no row
// begins with, codes without digits, and codes of earlier products again.
std::vector<Product> generateProducts(Numbers& n, const std::vector<Row>& rows) {
  std::vector<Product> products;
  for (int i = 0; i < kProducts; ++i) {
    const std::string rowCode = digitsOf(rows[n.below(rows.size())].pkwiu);
    const size_t kind = n.below(100);
    std::string pkwiu;
    if (kind < 25) {  // a row's code
      pkwiu = n.percent(50) ? dotted(rowCode, 14) : rowCode;
    } else if (kind < 60) {  // a row's code made longer, to twelve digits
      pkwiu = dotted(rowCode + n.digits(1 + n.below(std::max<size_t>(12 - rowCode.size(), 1))), 14);
    } else if (kind < 75) {  // digits at random
      pkwiu = n.digits(1 + n.below(12));
    } else if (kind < 85) {  // no row begins with it
      pkwiu = kMissingDigit + n.digits(n.below(10));
    } else if (kind < 90) {
      const char* noDigits[] = {"", "    ", "A.B.C", "-", "ex"};
      pkwiu = noDigits[n.below(std::size(noDigits))];
    } else {  // an earlier product's code
      pkwiu = products.empty() ? rowCode : products[n.below(products.size())].pkwiu;
    }
    products.push_back(Product{pkwiu.substr(0, 14), n.percent(30) ? "old" + std::to_string(i) : "", n.percent(5)});
  }
  return products;
}

void writeTable(const std::string& path, const std::vector<FieldSpec>& fields,
                const std::vector<std::vector<std::string>>& values, const std::vector<bool>& deleted) {
  DbfBytes t;
  t.fields = fields;
  for (size_t r = 0; r < values.size(); ++r) {
    std::string record(1, deleted[r] ? '*' : ' ');
    for (size_t f = 0; f < fields.size(); ++f) {
      std::string v = values[r][f];
      v.resize(fields[f].length, ' ');
      record += v;
    }
    t.records.push_back(record);
  }
  t.write(path);
}

// How the model matched a product.
enum class Match { kEqual, kLonger, kShortened, kMiss, kNoDigits };

struct Expected {
  std::vector<std::string> wextar;  // as stored after the run
  int hits = 0, misses = 0;
  std::map<Match, int> matches;
  int count(Match m) const {
    auto it = matches.find(m);
    return it == matches.end() ? 0 : it->second;
  }
};

Expected model(const std::vector<Row>& rows, const std::vector<Product>& products) {
  // Each normalised code with the first row that holds it, in digit order:
  // a shorter code before the longer ones that begin with it.
  std::map<std::string, size_t> firstRow;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string code = digitsOf(rows[i].pkwiu);
    if (!code.empty()) firstRow.emplace(code, i);
  }
  Expected e;
  for (const Product& p : products) {
    std::string wextar = p.wextar;
    wextar.resize(kWextarWidth, ' ');
    const std::string digits = digitsOf(p.pkwiu).substr(0, 10);
    Match match = digits.empty() ? Match::kNoDigits : Match::kMiss;
    for (size_t length = digits.size(); length > 0; --length) {
      const std::string part = digits.substr(0, length);
      auto it = firstRow.lower_bound(part);
      if (it == firstRow.end() || it->first.compare(0, length, part) != 0) continue;
      match = length < digits.size() ? Match::kShortened : it->first == part ? Match::kEqual : Match::kLonger;
      wextar = digitsOf(rows[it->second].cn);
      wextar.resize(kWextarWidth, ' ');
      break;
    }
    ++e.matches[match];
    ++(match == Match::kMiss || match == Match::kNoDigits ? e.misses : e.hits);
    e.wextar.push_back(wextar);
  }
  return e;
}

class JobOnADeepTree : public test::JobEngineTest {
 protected:
  test::ScratchDir dir;
  test::RecordingHandler handler;
};

TEST_F(JobOnADeepTree, EveryProductAsThePlainRuleHasIt) {
  Numbers numbers;
  const std::vector<Row> rows = generateRows(numbers);
  const std::vector<Product> products = generateProducts(numbers, rows);
  {
    std::vector<std::vector<std::string>> values;
    std::vector<bool> deleted;
    for (const Row& r : rows) {
      values.push_back({r.pkwiu, r.cn});
      deleted.push_back(r.deleted);
    }
    writeTable("pkwiu_cn.dbf", kCorrespondenceFields, values, deleted);
  }
  std::vector<bool> productDeleted;
  std::vector<std::vector<std::string>> productValues;
  for (const Product& p : products) {
    productValues.push_back({p.pkwiu, p.wextar});
    productDeleted.push_back(p.deleted);
  }
  writeTable("as.dbf", kProductFields, productValues, productDeleted);

  const Expected expected = model(rows, products);
  // What the products cover: every way of matching, most of them many times.
  ASSERT_GE(expected.count(Match::kEqual), 400);
  ASSERT_GE(expected.count(Match::kLonger), 100);
  ASSERT_GE(expected.count(Match::kShortened), 1500);
  ASSERT_GE(expected.count(Match::kMiss), 300);
  ASSERT_GE(expected.count(Match::kNoDigits), 30);

  putKey(13);  // ends the final wait at once
  MAIN();
  ASSERT_EQ(handler.count(), 0u) << handler.last().Description;
  auto* codes = dynamic_cast<DBFNTX*>(areaAt(kCorrespondenceArea));
  ASSERT_TRUE(codes && codes->controllingOrder());
  const ntx::SearchCounts counts = codes->controllingOrder()->file->searchCounts();
  closeAllAreas();

  EXPECT_EQ(findVariable("I")->asInt(), expected.hits);
  EXPECT_EQ(findVariable("J")->asInt(), expected.misses);
  // The product table: only WEXTAR changed, as the model has it.
  for (size_t i = 0; i < products.size(); ++i) productValues[i][1] = expected.wextar[i];
  writeTable("expected.dbf", kProductFields, productValues, productDeleted);
  const test::Bytes written = test::readBytes("as.dbf"), wanted = test::readBytes("expected.dbf");
  ASSERT_EQ(written.size(), wanted.size());
  const size_t headerLength = test::le16(wanted, 8), recordLength = test::le16(wanted, 10);
  EXPECT_TRUE(std::equal(wanted.begin(), wanted.begin() + headerLength, written.begin()));
  int wrong = 0;
  for (size_t i = 0; i < products.size(); ++i) {
    const size_t at = headerLength + i * recordLength;
    const std::string got(written.begin() + at, written.begin() + at + recordLength);
    const std::string want(wanted.begin() + at, wanted.begin() + at + recordLength);
    if (got != want && ++wrong <= 10)
      ADD_FAILURE() << "product " << i + 1 << ": '" << got << "', expected '" << want << "'";
  }
  EXPECT_EQ(wrong, 0) << "products written otherwise than the rule has it";

  // The index: three levels at least, checked by an outside reader.
  const test::NtxCheck tree = test::checkNtxFile("pkwiucn.ntx");
  ASSERT_EQ(tree.error, "");
  EXPECT_GE(tree.depth, 3);
  EXPECT_EQ(tree.keys.size(), rows.size());

  // The shortcuts served the seeks.
  RecordProperty("placedByTopLevels", std::to_string(counts.placedByTopLevels));
  RecordProperty("answeredByMemo", std::to_string(counts.answeredByMemo));
  RecordProperty("answeredAhead", std::to_string(counts.answeredAhead));
  EXPECT_GT(counts.answeredByMemo, 0u);
  if (fileViewsAllowed()) {
    EXPECT_GT(counts.placedByTopLevels, 0u);
    EXPECT_GT(counts.answeredAhead, 0u);
  }
}

}  // namespace
}  // namespace cnm::deep_tree_job
