// Work areas and aliases: validity, resolution, registration, the table
// list and number map.
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "rdd/dbcmd.h"
#include "rdd/workarea.h"
#include "support/fake_driver.h"
#include "support/recording_handler.h"

namespace cnm {
namespace {

// Exercises the alias registry, the table list and the number map with tables that a fake driver
// finds in a map keyed by file name. The functions take no engine handle, so the calls of a test
// work on shared state: what one registers or opens, later ones see until it is freed or closed.
class WorkAreaTest : public test::FakeDriverTest {
 protected:
  void SetUp() override { test::fakeTables()["as.dbf"] = test::FakeTable{{test::charField("PKWIU", 14)}, {}}; }
};

TEST_F(WorkAreaTest, AliasValidity) {
  struct Case {
    const char* alias;
    bool valid;
  } cases[] = {{"AS", true},   {"_X1", true},   {"  PKWIU_CN", true}, {"AB CD", true}, {"1AB", false},
               {"A-B", false}, {"", false},     {"   ", false},       {"ÄB", false},   {"PKWIU.CN", false}};
  for (const Case& c : cases) EXPECT_EQ(isValidAlias(c.alias), c.valid) << c.alias;
}

// No table is opened here, so area 7 comes from the registry alone. Digits are read after leading
// blanks up to the first other character, which makes "  3abc" 3, and 70000 shows that a number is
// not cut to 16 bits.
TEST_F(WorkAreaTest, AliasResolution) {
  ASSERT_TRUE(registerAlias("pkwiucn", 7));
  struct Case {
    const char* text;
    std::optional<uint32_t> area;
  } cases[] = {{"12", 12u},      {"  3abc", 3u},   {"a", 1u},         {"K", 11u},  {"M", 0u},
               {"L", std::nullopt}, {"PKWIUCN", 7u}, {" PkwiuCn ", 7u}, {"XYZ", std::nullopt},
               {"70000", 70000u}};
  for (const Case& c : cases) EXPECT_EQ(resolveAlias(c.text), c.area) << c.text;
  freeAlias("PKWIUCN");
  EXPECT_EQ(resolveAlias("PKWIUCN"), std::nullopt);
}

TEST_F(WorkAreaTest, RegisteringAnInvalidOrUsedAliasFails) {
  test::RecordingHandler handler;
  EXPECT_FALSE(registerAlias("1X", 1));
  EXPECT_THAT(handler.last(), test::IsError({.subSystem = "DBCMD", .genCode = 17, .subCode = 1010,
                                             .operation = "1X", .flags = kCanDefault}));
  EXPECT_FALSE(registerAlias("b", 1));  // single letters always resolve
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 18, .subCode = 1011}));
  EXPECT_TRUE(registerAlias("X1", 1));
  EXPECT_FALSE(registerAlias("x1", 2));
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 18}));
}

TEST_F(WorkAreaTest, DefaultAlias) {
  EXPECT_EQ(defaultAlias("pkwiu_cn"), "PKWIU_CN");
  // The dot in sub.x belongs to a folder and must not be taken for the start of the extension.
  EXPECT_EQ(defaultAlias("dir/sub.x/as.dbf"), "AS");
  EXPECT_EQ(defaultAlias("C:tables\\pkwiucn.DBF"), "PKWIUCN");
  EXPECT_EQ(defaultAlias("ab \xC4.dbf"), "AB \xC4");  // only a..z change
  EXPECT_EQ(defaultAlias(std::string(40, 'a')), std::string(32, 'A'));
}

TEST_F(WorkAreaTest, TableListAndMapGrowInStepsOf256AndAreFreedWithTheLastTable) {
  test::fakeTables()["t.dbf"] = test::FakeTable{{test::charField("F", 1)}, {}};
  // Each table gets a new area: T0 lands in area 1, T299 in area 300. More than 256 entries need a
  // second step, hence 512.
  for (int i = 0; i < 300; ++i)
    DBUSEAREA(Value::logical(true), Value(), Value::text("t"), Value::text("T" + std::to_string(i)));
  EXPECT_EQ(openTableCount(), 300u);
  EXPECT_EQ(tableListCapacity(), 512u);
  EXPECT_EQ(areaMapSize(), 512u);
  EXPECT_EQ(currentAreaNumber(), 300);
  for (int n = 300; n > 40; --n) {
    DBSELECTAREA(Value::integer(n));
    DBCLOSEAREA();
  }
  EXPECT_EQ(openTableCount(), 40u);
  EXPECT_EQ(tableListCapacity(), 256u);
  EXPECT_EQ(lowestFreeArea(), 41);
  // This opens a gap below 41, and the lowest gap has to win.
  DBSELECTAREA(Value::integer(7));
  DBCLOSEAREA();
  EXPECT_EQ(lowestFreeArea(), 7);
  closeAllAreas();
  EXPECT_EQ(openTableCount(), 0u);
  EXPECT_EQ(tableListCapacity(), 0u);
  EXPECT_EQ(areaMapSize(), 0u);
  EXPECT_EQ(currentAreaNumber(), 1);
  // T5 was in area 6, still open until closeAllAreas, so that call must have freed its alias.
  EXPECT_EQ(resolveAlias("T5"), std::nullopt);  // aliases freed
}

}  // namespace
}  // namespace cnm
