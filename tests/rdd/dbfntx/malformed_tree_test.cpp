// Index files whose tree is malformed although every header field is sane:
// a page the page check refuses in the middle of a walk, and pages that two
// children of one branch share, level after level. Every step that needs
// a bad page fails with "Corruption detected"; no walk reads outside a page
// or runs longer than the file's pages allow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rdd/dbcmd.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/dbfntx/ntx_bytes.h"
#include "rdd/dbfntx/ntx_order.h"
#include "rdd/dbfntx/ntx_test_support.h"
#include "rdd/names.h"
#include "rdd/table_test_support.h"

namespace cnm {
namespace {

using test::area;
using test::DbfBytes;
using test::NtxBytes;
using test::NtxEngine;
using test::num;
using test::open;
using test::ScratchDir;
using test::TestHandler;
using test::txt;
using test::writeTable;

constexpr uint16_t kKey = 10;
constexpr uint16_t kMaxItems = 4;

enum class Breakage { kSlotOutsideThePage, kKeyCountAboveMaxItems, kChildNotABlock, kChildBeyondTheFile };

// Records 1..11 hold "a".."k". The root holds "d" (4) and "h" (8); its
// three children, leaves, hold a-c, e-g and i-k. The child of root entry
// `bad` (1 or 2) is broken as `how` says. Returns the index file's bytes.
test::Bytes threeLeafTree(size_t bad, Breakage how) {
  NtxBytes f(kKey, kMaxItems, "CODE");
  std::vector<uint32_t> leaves;
  for (char first : {'a', 'e', 'i'}) {
    std::vector<test::NtxItem> items;
    for (char c = first; c < first + 3; ++c)
      items.push_back({0, static_cast<uint32_t>(c - 'a' + 1), std::string(1, c)});
    leaves.push_back(f.addPage(items));
  }
  f.rootPage = f.addPage({{leaves[0], 4, "d"}, {leaves[1], 8, "h"}}, leaves[2]);
  switch (how) {
    case Breakage::kSlotOutsideThePage: f.setSlotOffset(leaves[bad], 0, 1016); break;
    case Breakage::kKeyCountAboveMaxItems: break;
    case Breakage::kChildNotABlock: f.setChild(f.rootPage, bad, leaves[bad] + 512); break;
    case Breakage::kChildBeyondTheFile: f.setChild(f.rootPage, bad, 64 * 1024); break;
  }
  test::Bytes b = f.build();
  if (how == Breakage::kKeyCountAboveMaxItems) b[leaves[bad]] = kMaxItems + 1;
  return b;
}

// The cursor of the controlling order never stands past the keys of a
// page: every stack entry's position is at most the page's keyCount.
void expectCursorWithinItsPages(const test::Bytes& file) {
  ntx::Order* order = area()->controllingOrder();
  ASSERT_NE(order, nullptr);
  for (const ntx::StackEntry& e : order->cursor->stack()) {
    ASSERT_LT(e.page + 1024u, file.size() + 1) << "page " << e.page;
    EXPECT_LE(e.position, test::le16(file, e.page)) << "page " << e.page;
  }
}

// More skips than the 1024 bytes of a page hold slot offsets: a cursor
// that advanced on each failed skip would read far outside its page.
constexpr int kManySkips = 600;

// Skips `direction` from the current record `times` times; each skip needs
// the broken page, so each raises "Corruption detected" and leaves the
// record pointer where it is.
void expectEverySkipFails(const test::Bytes& file, int direction, uint32_t stuckAt, int times) {
  for (int i = 0; i < times; ++i) {
    SCOPED_TRACE("failed skip " + std::to_string(i));
    TestHandler handler;
    DBSKIP(num(direction));
    clearActionRequest();
    ASSERT_EQ(handler.count(), 1u);
    EXPECT_THAT(handler.last(), test::IsError({.genCode = 32, .subCode = 1012, .fileName = "x.ntx"}));
    ASSERT_EQ(RECNO(), stuckAt);
    expectCursorWithinItsPages(file);
  }
}

TEST(NtxMalformedTree, EveryStepThatNeedsARefusedPageFailsAndNoneReadsOutsideAPage) {
  NtxEngine engine;
  struct Case {
    const char* what;
    Breakage how;
  } cases[] = {
      {"a slot offset outside the page", Breakage::kSlotOutsideThePage},
      {"a key count above maxItems", Breakage::kKeyCountAboveMaxItems},
      {"a child offset that is not a block", Breakage::kChildNotABlock},
      {"a child beyond the end of the file", Breakage::kChildBeyondTheFile},
  };
  for (const Case& c : cases) {
    for (size_t bad : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.what) + ", root entry " + std::to_string(bad));
      ScratchDir dir;
      writeTable("t.dbf", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
      test::Bytes file = threeLeafTree(bad, c.how);
      test::writeBytes("x.ntx", file);
      open("t");
      {
        TestHandler handler;
        ORDLISTADD(txt("x"));
        ASSERT_EQ(handler.count(), 0u);
      }
      // Forward in key order up to the key before the broken page ...
      const uint32_t stuck = static_cast<uint32_t>(4 * bad);
      for (uint32_t expected = 1; expected <= stuck; ++expected) {
        ASSERT_EQ(RECNO(), expected);
        if (expected < stuck) DBSKIP(num(1));
      }
      // ... where every further step fails, however often it is tried.
      expectEverySkipFails(file, 1, stuck, kManySkips);
      // The way back does not need the page.
      {
        TestHandler handler;
        DBSKIP(num(-1));
        EXPECT_EQ(handler.count(), 0u);
        EXPECT_EQ(RECNO(), stuck - 1);
      }
      if (bad == 1) {
        // Backward from the last key: stuck on "h", past which lies the page.
        ASSERT_TRUE(area()->moveLast());
        for (uint32_t expected = 11; expected >= 8; --expected) {
          ASSERT_EQ(RECNO(), expected);
          if (expected > 8) DBSKIP(num(-1));
        }
        expectEverySkipFails(file, -1, 8, kManySkips);
      }
      DBCLOSEAREA();
    }
  }
}

// A chain of pages each of whose branches has both children on the next
// page: every page is well formed and no path is deeper than 30 pages,
// but an in-order walk would meet 2^30 keys. All keys are "k" of record 1.
test::Bytes sharedSubtreeChain(int levels) {
  NtxBytes f(kKey, 2, "CODE");
  // Pages are appended leaf first; the root is the last one.
  uint32_t below = f.addPage({{0, 1, "k"}, {0, 1, "k"}});
  for (int level = 1; level < levels; ++level) below = f.addPage({{below, 1, "k"}}, below);
  f.rootPage = below;
  return f.build();
}

TEST(NtxMalformedTree, PagesSharedByTwoChildrenEndInCorruptionInsteadOfAnEndlessWalk) {
  NtxEngine engine;
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      // Finding record 2's key means stepping over every equal key.
      {"the cursor finds its place after a record move",
       [] {
         area()->moveTo(2);
         DBSKIP(num(1));
       }},
      // Key maintenance looks for the old key of the changed record.
      {"key maintenance looks for the old key",
       [] {
         area()->moveTo(3);
         writeFieldByName("CODE", txt("z"));
         area()->writeBack();
       }},
      // One key at a time from the top: the walk ends within the keys
      // the file's pages can hold.
      {"a walk in key order",
       [] {
         for (int i = 0; i < 1000 && !DBEOF() && !quitRequested(); ++i) DBSKIP(num(1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeTable("t.dbf", {"k", "k", "k"});
    test::writeBytes("x.ntx", sharedSubtreeChain(30));
    open("t");
    {
      TestHandler handler;
      ORDLISTADD(txt("x"));
      ASSERT_EQ(handler.count(), 0u);
      ASSERT_EQ(RECNO(), 1u);
    }
    TestHandler handler;
    c.run();
    clearActionRequest();
    ASSERT_GE(handler.count(), 1u);
    EXPECT_THAT(handler.records()[0], test::IsError({.genCode = 32, .subCode = 1012, .fileName = "x.ntx"}));
    DBCLOSEAREA();
  }
}

}  // namespace
}  // namespace cnm
