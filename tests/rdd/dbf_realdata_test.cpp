// The job's table steps on the real correspondence table: the copy into a
// working table and the normalisation of its two code fields, checked
// against an outside reader of the original (a copy of the real table kept
// with the test fixtures, see tests/fixtures/realdata/SOURCES.md).
#include <gtest/gtest.h>

#include "rdd/dbcmd.h"
#include "rdd/dbf1.h"
#include "rdd/table_test_support.h"

namespace cnm {
namespace {

std::string digitsOf(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

TEST(DbfRealDataTest, CopyAndNormaliseTheCorrespondenceTable) {
  std::string original = std::string(CNM_SOURCE_DIR) + "/tests/fixtures/realdata/pkwiu_cn.dbf";
  ASSERT_FALSE(test::readBytes(original).empty()) << "missing fixture " << original;
  test::ScratchDir dir;
  test::EngineReset engine;
  test::TestHandler handler;
  test::writeBytes("pkwiu_cn.dbf", test::readBytes(original));

  DBSELECTAREA(Value::integer(1));
  DBUSEAREA(Value::logical(false), Value(), Value::text("pkwiu_cn"), Value(), Value(), Value::logical(false));
  internal::DBCOPY(Value::text("pkwiucn"), Value::array(),
           Value::block([](std::span<const Value>) { return Value::logical(true); }), Value(), Value(), Value(),
           Value::logical(false));
  DBCLOSEAREA();
  DBUSEAREA(Value::logical(false), Value(), Value::text("pkwiucn"), Value(), Value(), Value::logical(false));
  Area* a = currentArea();
  ASSERT_NE(a, nullptr);
  uint16_t pkwiu = a->fieldIndex("PKWIU_2015"), cn = a->fieldIndex("CN_2016");
  Value v;
  while (!DBEOF()) {
    for (uint16_t f : {pkwiu, cn}) {
      ASSERT_TRUE(a->readField(f, &v));
      ASSERT_TRUE(a->writeField(f, Value::text(digitsOf(v.str()))));
    }
    DBSKIP();
  }
  DBCLOSEAREA();
  EXPECT_TRUE(handler.records().empty());
  EXPECT_EQ(test::readBytes("pkwiu_cn.dbf"), test::readBytes(original));

  // Every record of the working table equals the original's, with the two
  // codes reduced to their digits.
  CNM_SKIP_WITHOUT_OUTSIDE_READERS();
  std::string check = test::runCommand(
      std::string("/usr/bin/python3 -c \"") + R"(
import dbfread, re
a = list(dbfread.DBF('pkwiu_cn.dbf', raw=True))
b = list(dbfread.DBF('pkwiucn.dbf', raw=True))
assert len(a) == len(b) == 9565, (len(a), len(b))
for x, y in zip(a, b):
    for k in x:
        want = x[k]
        if k in ('PKWIU_2015', 'CN_2016'):
            d = re.sub(rb'[^0-9]', b'', want)
            want = d + b' ' * (len(want) - len(d))
        assert y[k] == want, (k, x[k], y[k])
print('same')
)" + "\" 2>&1");
  EXPECT_EQ(check, "same\n");
}

}  // namespace
}  // namespace cnm
