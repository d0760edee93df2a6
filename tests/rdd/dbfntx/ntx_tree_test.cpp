// Key search, stepping and key maintenance on index files, below the
// driver: trees built by the bulk-build components, changed key by key and
// checked by the independent reader after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "rdd/dbfntx/ntx_tree_writer.h"
#include "rdd/dbfntx/ntx_format.h"
#include "rdd/dbfntx/ntx_tree_edit.h"
#include "rdd/dbfntx/ntx_page_file.h"
#include "rdd/dbfntx/ntx_search_memo.h"
#include "rdd/dbfntx/ntx_seek.h"
#include "rdd/dbfntx/ntx_seek_ahead.h"
#include "rdd/dbfntx/ntx_sort.h"
#include "rdd/dbfntx/ntx_top_levels.h"
#include "rdd/table_test_support.h"
#include "rdd/dbfntx/tree_checker.h"

namespace cnm {
namespace {

using test::checkNtxFile;
using test::NtxKey;
using test::ScratchDir;

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// An index file built from `keys` (record i + 1 has keys[i]) and kept open.
struct Tree {
  Tree(const std::string& path, size_t keySize, const std::vector<std::string>& keys, uint16_t maxItems = 0,
       bool descending = false) {
    File file;
    int os = 0;
    EXPECT_TRUE(file.create(path, &os));
    ntx::Header header;
    header.keySize = static_cast<uint16_t>(keySize);
    header.maxItems = maxItems ? maxItems : ntx::maxItemsFor(keySize);
    header.keyExpression = "KEY";
    header.descending = descending;
    pages = std::make_unique<ntx::PageFile>(std::move(file), header);
    pages->startFresh();
    ntx::KeySorter sorter(keySize, descending, ntx::runLengthFor(keys.size(), keySize));
    for (size_t i = 0; i < keys.size(); ++i) sorter.add(bytes(keys[i]), static_cast<uint32_t>(i + 1));
    sorter.finish();
    EXPECT_TRUE(ntx::writeSortedKeys(&sorter, pages.get(), false));
    EXPECT_TRUE(pages->writeHeader(true));
    EXPECT_TRUE(pages->saveChanged());
    shape.descending = descending;
  }
  std::unique_ptr<ntx::PageFile> pages;
  ntx::TreeShape shape;
};

// A ten-character code followed by the record number in six characters.
std::string jobKey(const std::string& code, uint32_t recno) {
  std::string k = code;
  k.resize(10, ' ');
  std::string r = std::to_string(recno);
  return k + std::string(6 - r.size(), ' ') + r;
}

// `count` job keys of codes 1000 .. 3999 at random, record i + 1 the i-th.
std::vector<std::string> randomJobKeys(std::mt19937* rng, uint32_t count) {
  std::vector<std::string> keys;
  for (uint32_t i = 0; i < count; ++i) keys.push_back(jobKey(std::to_string(1000 + (*rng)() % 3000), i + 1));
  return keys;
}

// The cache starts with 32 buffers and grows 16 at a time, only when every
// buffer it has holds a page, up to its retention limit; past the limit
// buffers are reused.
TEST(NtxPages, TheCacheGrowsWithThePagesItHoldsUpToItsLimit) {
  ScratchDir dir;
  struct Case {
    size_t retainLimit;
    size_t expectedBuffers;
  } cases[] = {{1000, 112}, {48, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retainLimit);
    File file;
    int os = 0;
    ASSERT_TRUE(file.create(dir.file("c" + std::to_string(c.retainLimit) + ".ntx"), &os));
    ntx::Header header;
    header.keySize = 16;
    header.maxItems = ntx::maxItemsFor(16);
    header.keyExpression = "KEY";
    ntx::PageFile pages(std::move(file), header, c.retainLimit);
    pages.startFresh();
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(pages.newPage());
      if (i % 10 == 9) {
        ASSERT_TRUE(pages.saveChanged());  // changed pages are never reused
      }
    }
    EXPECT_EQ(pages.cacheSize(), c.expectedBuffers);
    EXPECT_EQ(pages.heldPages(), 0u);
  }
}

// An index cut short under its view (by another program, while open): a
// search that needs a lost page is corruption, and says so once; with its
// pages back in the file, searches read them again (from the file: the
// view that broke is no longer read). Without views the pages come from
// the file through the cache, with the same outcome for a page not cached
// before the cut.
TEST(NtxPages, AnIndexCutShortIsCorruptionUntilItsPagesAreBack) {
  ScratchDir dir;
  std::vector<std::string> keys;
  for (uint32_t i = 0; i < 20000; ++i) keys.push_back(jobKey(std::to_string(100000 + i), i + 1));
  std::string path = dir.file("cut.ntx");
  { Tree built(path, 16, keys); }  // built, then closed
  // Opened as an index is: no page in the cache.
  File file;
  int os = 0;
  ASSERT_TRUE(file.open(path, false, Share::kExclusive, &os));
  uint8_t block[ntx::kBlockSize];
  size_t got = 0;
  ASSERT_TRUE(file.readAt(0, block, sizeof block, &got, &os));
  ntx::Header header;
  header.decode(block);
  ntx::PageFile pages(std::move(file), header);
  ntx::TreeCursor cursor(&pages, false, true);
  const std::string sought = keys[123].substr(0, 10);
  bool found = false;
  ASSERT_TRUE(cursor.search(bytes(sought), sought.size(), false, &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(pages.mapped(), fileViewsAllowed());
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  test::Bytes whole = test::readBytes(path);
  std::error_code cut;
  std::filesystem::resize_file(path, 3 * ntx::kBlockSize, cut);
  ASSERT_FALSE(cut) << cut.message();
  const std::string far = keys[15000].substr(0, 10);  // a leaf far from the first one, lost
  EXPECT_FALSE(cursor.search(bytes(far), far.size(), false, &found));
  EXPECT_EQ(pages.status().genCode, 32);
  pages.clearStatus();
  test::writeBytes(path, whole);
  ASSERT_TRUE(cursor.search(bytes(far), far.size(), false, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(cursor.recordNumber(), 15001u);
  ASSERT_TRUE(cursor.search(bytes(sought), sought.size(), false, &found));
  EXPECT_EQ(cursor.recordNumber(), 124u);
  EXPECT_TRUE(pages.status().ok());
}

TEST(NtxSeek, PrefixSeeksFindTheFirstKeyThatStartsWithTheValue) {
  ScratchDir dir;
  std::vector<std::string> keys(7, jobKey("999", 0));
  for (uint32_t i = 0; i < 7; ++i) keys[i] = jobKey("999", i + 1);
  keys[2] = jobKey("12", 3);
  keys[6] = jobKey("123", 7);
  Tree tree(dir.file("s.ntx"), 16, keys);
  ntx::TreeCursor cursor(tree.pages.get(), false, true);
  struct Case {
    const char* value;
    bool found;
    uint32_t recno;  // 0: no key
  } cases[] = {{"1", true, 3},   {"12", true, 3},  {"123", true, 7}, {"124", false, 1},
               {"13", false, 1}, {"9999", false, 0}, {"", true, 3},   {"0", false, 3}};
  for (const Case& c : cases) {
    std::string value(c.value);
    bool found = false;
    ASSERT_TRUE(cursor.search(bytes(value), value.size(), false, &found));
    EXPECT_EQ(found, c.found) << c.value;
    EXPECT_EQ(cursor.hasKey() ? cursor.recordNumber() : 0u, c.recno) << c.value;
  }
  // The last match: the last key whose leading bytes are equal or smaller.
  bool found = false;
  ASSERT_TRUE(cursor.search(bytes("999"), 3, true, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(cursor.recordNumber(), 6u);
  ASSERT_TRUE(cursor.search(bytes("124"), 3, true, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(cursor.recordNumber(), 7u);
  ASSERT_TRUE(cursor.search(bytes("0"), 1, true, &found));
  EXPECT_FALSE(cursor.hasKey());
}

TEST(NtxSeek, NonCharacterKeysDoNotMatchAShorterValue) {
  ScratchDir dir;
  Tree tree(dir.file("n.ntx"), 4, {"0012", "0013"});
  ntx::TreeCursor cursor(tree.pages.get(), false, false);
  bool found = true;
  ASSERT_TRUE(cursor.search(bytes("0012"), 4, false, &found));
  EXPECT_TRUE(found);
  ASSERT_TRUE(cursor.search(bytes("001"), 3, false, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(cursor.recordNumber(), 1u);
}

// A tree of several megabytes is written in windows of the file: every
// page reaches the file whole, wherever the windows cut the fill (pages
// still being filled when their window went out are written later).
TEST(NtxBuild, ATreeLargerThanAWriteWindowIsWrittenWhole) {
  ScratchDir dir;
  std::mt19937 rng(5);
  std::vector<std::string> keys;
  for (uint32_t i = 0; i < 200000; ++i) keys.push_back(jobKey(std::to_string(rng() % 1000000), i + 1));
  std::string path = dir.file("large.ntx");
  Tree tree(path, 16, keys);
  tree.pages.reset();
  test::NtxCheck check = checkNtxFile(path);
  ASSERT_TRUE(check.error.empty()) << check.error;
  EXPECT_GT(check.treePages * ntx::kBlockSize, 2 * (size_t{2} << 20));
  std::vector<NtxKey> expected;
  for (uint32_t i = 0; i < keys.size(); ++i) expected.push_back(NtxKey{keys[i], i + 1});
  std::stable_sort(expected.begin(), expected.end(), [](const NtxKey& a, const NtxKey& b) { return a.key < b.key; });
  EXPECT_TRUE(check.keys == expected);
}

// A cursor that remembers its searches ends every search, asked once or
// again, where one that does not ends it: the same key, record and path
// (the steps after it agree too). Small pages make trees too deep to be
// remembered; a change of the tree makes what was remembered stale.
TEST(NtxSeek, ARememberedSearchEndsWhereADescentDoes) {
  ScratchDir dir;
  for (uint16_t maxItems : {uint16_t{0}, uint16_t{4}}) {
    SCOPED_TRACE(maxItems);
    std::mt19937 rng(11);
    std::vector<std::string> keys = randomJobKeys(&rng, 4000);
    std::string path = dir.file("memo" + std::to_string(maxItems) + ".ntx");
    Tree tree(path, 16, keys, maxItems);
    ntx::TreeCursor remembering(tree.pages.get(), false, true);
    ntx::SearchMemo memo(tree.pages.get());
    ntx::TreeCursor plain(tree.pages.get(), false, true);
    std::vector<std::string> values;
    for (int i = 0; i < 600; ++i) {
      std::string v = std::to_string(rng() % 5000);
      values.push_back(v.substr(0, 1 + rng() % v.size()));
    }
    values.insert(values.end(), {"", "0", "9999", keys[17].substr(0, 16), "3000      ", "30000000000000000000000000000"});
    auto agree = [&](const std::string& v, bool findLast) {
      bool foundA = false, foundB = false;
      ASSERT_TRUE(memo.search(&remembering, bytes(v), std::min<size_t>(v.size(), 16), findLast, &foundA));
      ASSERT_TRUE(plain.search(bytes(v), std::min<size_t>(v.size(), 16), findLast, &foundB));
      ASSERT_EQ(foundA, foundB) << v;
      ASSERT_EQ(remembering.hasKey(), plain.hasKey()) << v;
      if (!plain.hasKey()) return;
      EXPECT_EQ(remembering.recordNumber(), plain.recordNumber()) << v;
      EXPECT_EQ(std::memcmp(remembering.key(), plain.key(), 16), 0) << v;
      ASSERT_EQ(remembering.stack().size(), plain.stack().size()) << v;
      for (size_t i = 0; i < plain.stack().size(); ++i) {
        EXPECT_EQ(remembering.stack()[i].page, plain.stack()[i].page) << v;
        EXPECT_EQ(remembering.stack()[i].position, plain.stack()[i].position) << v;
      }
      ASSERT_TRUE(remembering.next());
      ASSERT_TRUE(plain.next());
      EXPECT_EQ(remembering.recordNumber(), plain.recordNumber()) << v;
    };
    for (int round = 0; round < 2; ++round)
      for (const std::string& v : values)
        for (bool findLast : {false, true}) agree(v, findLast);
    // Keys inserted before every key sought: a remembered path would now
    // end a key too early.
    tree.pages->lockWrite();
    for (uint32_t i = 0; i < 300; ++i) {
      bool inserted = false;
      ASSERT_TRUE(ntx::insertKey(tree.pages.get(), tree.shape, bytes(jobKey("0", 5000 + i)), 5000 + i, &inserted));
    }
    ASSERT_TRUE(tree.pages->unlockWrite());
    for (const std::string& v : values)
      for (bool findLast : {false, true}) agree(v, findLast);
  }
}

// The flattened top levels place a search in the root and the page below
// it as the descent through those two pages does: first and last matches,
// text and other keys, both directions, trees of several shapes. Once a
// generation has made them, whole searches end where descents end. Top
// levels out of order make no summary and leave no failure behind; none
// is used under a write lock.
TEST(NtxSeek, TheFlattenedTopLevelsPlaceSearchesAsTheDescentDoes) {
  ScratchDir dir;
  struct Case {
    uint16_t maxItems;
    bool descending;
  } cases[] = {{0, false}, {4, false}, {4, true}, {7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxItems) + (c.descending ? " descending" : ""));
    std::mt19937 rng(5);
    std::vector<std::string> keys = randomJobKeys(&rng, 4000);
    Tree tree(dir.file("top" + std::to_string(c.maxItems) + std::to_string(c.descending) + ".ntx"), 16, keys,
              c.maxItems, c.descending);
    ntx::PageFile* file = tree.pages.get();
    std::vector<std::string> values = {"", "0", "1", "9999", keys[17], "30000000000000000", "3000      "};
    for (int i = 0; i < 150; ++i) {
      std::string v = keys[rng() % keys.size()];
      values.push_back(v.substr(0, 1 + rng() % v.size()));
      values.push_back(std::to_string(rng() % 5000));
    }
    auto newGeneration = [&] {
      file->lockWrite();
      ASSERT_TRUE(file->unlockWrite());
    };
    struct Outcome {
      bool ok, found, hasKey;
      uint32_t recordNumber;
      std::vector<std::pair<uint32_t, uint16_t>> stack;
      bool operator==(const Outcome&) const = default;
    };
    for (bool characterKeys : {true, false}) {
      ntx::TreeCursor cursor(file, c.descending, characterKeys);
      auto search = [&](const std::string& v, bool findLast) {
        Outcome o{};
        o.ok = cursor.search(bytes(v), v.size(), findLast, &o.found);
        o.hasKey = cursor.hasKey();
        o.recordNumber = cursor.recordNumber();
        for (const ntx::StackEntry& e : cursor.stack()) o.stack.emplace_back(e.page, e.position);
        return o;
      };
      file->fileLength();  // maps the view, where views are made
      const bool views = file->mapped();
      std::vector<Outcome> descents;
      for (const std::string& v : values) {
        for (bool findLast : {false, true}) {
          // A generation of its own: the two top pages are read.
          newGeneration();
          cursor.beginSearch(bytes(v), v.size(), findLast);
          bool found = false;
          ASSERT_EQ(cursor.searchStep(bytes(v), v.size(), findLast, &found), ntx::TreeCursor::Step::kMore);
          ASSERT_EQ(cursor.searchStep(bytes(v), v.size(), findLast, &found), ntx::TreeCursor::Step::kMore);
          ntx::TopLevels top(1);
          ntx::TopLevels::Place place;
          // Made only of pages read through a view.
          ASSERT_EQ(top.find(file, bytes(v), v.size(), findLast, c.descending, characterKeys, &place), views);
          if (!views) continue;
          EXPECT_EQ(place.rootPosition, cursor.stack()[0].position) << v;
          EXPECT_EQ(place.child, cursor.stack()[1].page) << v;
          EXPECT_EQ(place.childPosition, cursor.stack()[1].position) << v;
          EXPECT_EQ(place.next, cursor.nextPage()) << v;
        }
      }
      for (const std::string& v : values) {
        for (bool findLast : {false, true}) {
          newGeneration();
          descents.push_back(search(v, findLast));
        }
      }
      newGeneration();
      for (uint32_t i = 0; i < ntx::TopLevels::kSearchesFirst; ++i) search("0", false);
      size_t at = 0;
      for (const std::string& v : values)
        for (bool findLast : {false, true}) EXPECT_TRUE(search(v, findLast) == descents[at++]) << v;
    }
    EXPECT_TRUE(file->status().ok());
  }

  // The root's first key made greater than every key after it.
  std::mt19937 rng(5);
  Tree tree(dir.file("unsorted.ntx"), 16, randomJobKeys(&rng, 4000), 4);
  ntx::PageFile* file = tree.pages.get();
  ntx::TreeCursor cursor(file, false, true);
  bool found = false;
  file->fileLength();
  ntx::TopLevels top(1);
  ntx::TopLevels::Place place;
  EXPECT_EQ(top.find(file, bytes("2"), 1, false, false, true, &place), file->mapped());  // in order, a summary
  file->lockWrite();
  EXPECT_FALSE(top.find(file, bytes("2"), 1, false, false, true, &place));  // none under a write lock
  {
    ntx::PageRef root = file->load(file->header.rootPage);
    ASSERT_TRUE(root);
    const std::string highest(16, '\xff');
    root->setItem(0, root->child(0), root->recordNumber(0), bytes(highest));
    root->changed = true;
  }
  ASSERT_TRUE(file->unlockWrite());
  EXPECT_FALSE(top.find(file, bytes("2"), 1, false, false, true, &place));
  EXPECT_TRUE(file->status().ok());
  EXPECT_TRUE(cursor.search(bytes("2"), 1, false, &found));
}

// Searches made ahead and the seeks that use them, beside plain descents
// of the same tree (the view is mapped by a first search).
struct AheadAndDescent {
  explicit AheadAndDescent(ntx::PageFile* pages)
      : memo(pages), ahead(pages, &memo, false, true), remembering(pages, false, true), plain(pages, false, true) {
    bool found = false;
    EXPECT_TRUE(memo.search(&remembering, bytes("1"), 1, false, &found));
  }
  // The first `length` bytes of `value` sought through the memo and by a
  // descent: the same outcome, key and path (pages and positions). Gives
  // whether it was found.
  bool seekBoth(const std::string& value, size_t length) {
    std::string v = value.substr(0, length);
    bool foundA = false, foundB = false;
    EXPECT_TRUE(memo.search(&remembering, bytes(v), length, false, &foundA)) << v;
    EXPECT_TRUE(plain.search(bytes(v), length, false, &foundB)) << v;
    EXPECT_EQ(foundA, foundB) << v;
    EXPECT_EQ(remembering.hasKey(), plain.hasKey()) << v;
    if (!plain.hasKey() || !remembering.hasKey()) return foundB;
    EXPECT_EQ(remembering.recordNumber(), plain.recordNumber()) << v;
    EXPECT_EQ(remembering.stack().size(), plain.stack().size()) << v;
    for (size_t i = 0; i < plain.stack().size() && i < remembering.stack().size(); ++i) {
      EXPECT_EQ(remembering.stack()[i].page, plain.stack()[i].page) << v;
      EXPECT_EQ(remembering.stack()[i].position, plain.stack()[i].position) << v;
    }
    return foundB;
  }
  ntx::SearchMemo memo;
  ntx::SeekAhead ahead;
  ntx::TreeCursor remembering;
  ntx::TreeCursor plain;
};

// Searches made ahead of their seeks (a page per call) leave in the memo
// what the seeks' own descents would find; with views they run to the end
// within the calls the ring gives them, and a change of the tree drops
// those under way.
TEST(NtxSeek, SearchesMadeAheadAnswerAsADescentDoes) {
  ScratchDir dir;
  for (uint16_t maxItems : {uint16_t{0}, uint16_t{4}}) {
    SCOPED_TRACE(maxItems);
    std::mt19937 rng(7);
    std::vector<std::string> keys = randomJobKeys(&rng, 4000);
    Tree tree(dir.file("ahead" + std::to_string(maxItems) + ".ntx"), 16, keys, maxItems);
    AheadAndDescent both(tree.pages.get());

    std::vector<std::string> values;
    for (int i = 0; i < 400; ++i) {
      std::string v = std::to_string(rng() % 5000);
      values.push_back(v.substr(0, 1 + rng() % v.size()));
    }
    values.push_back("9999");  // past the last key
    std::set<uint32_t> foundAhead;
    uint32_t records[ntx::SeekAhead::kAhead];
    auto expect = [&](const std::string& v) {
      size_t n = both.ahead.expect(bytes(v), v.size(), records);
      foundAhead.insert(records, records + n);
    };
    for (const std::string& v : values) expect(v);
    for (size_t i = 0; i < ntx::SeekAhead::kAhead; ++i) expect("0");

    for (const std::string& v : values) {
      both.seekBoth(v, v.size());
      // A tree of full pages (three levels) is searched to the end ahead;
      // one of four-key pages is deeper than the ring allows for.
      if (tree.pages->mapped() && maxItems == 0 && both.plain.hasKey()) {
        EXPECT_TRUE(foundAhead.count(both.plain.recordNumber())) << v;
      }
    }
    EXPECT_TRUE(tree.pages->status().ok());

    // Searches under way when the tree changes are dropped: the keys put in
    // front of every code would make their paths end a key too early.
    for (size_t i = 0; i < 3; ++i) expect(std::to_string(2000 + i));
    tree.pages->lockWrite();
    for (uint32_t i = 0; i < 300; ++i) {
      bool inserted = false;
      ASSERT_TRUE(ntx::insertKey(tree.pages.get(), tree.shape, bytes(jobKey("0", 5000 + i)), 5000 + i, &inserted));
    }
    ASSERT_TRUE(tree.pages->unlockWrite());
    for (size_t i = 0; i < ntx::SeekAhead::kAhead; ++i) expect("0");
    for (size_t i = 0; i < 3; ++i) {
      std::string v = std::to_string(2000 + i);
      both.seekBoth(v, v.size());
    }
  }
}

// A caller that seeks a value's leading parts after a miss, longest first
// while they miss, has them searched ahead too: each part is answered as a
// descent answers it, and most of them before their seek comes.
TEST(NtxSeek, LeadingPartsSoughtAfterAMissAreSearchedAhead) {
  ScratchDir dir;
  for (uint16_t maxItems : {uint16_t{0}, uint16_t{4}}) {
    SCOPED_TRACE(maxItems);
    std::mt19937 rng(11);
    Tree tree(dir.file("parts" + std::to_string(maxItems) + ".ntx"), 16, randomJobKeys(&rng, 4000), maxItems);
    AheadAndDescent both(tree.pages.get());

    // Codes of five to ten digits within the keys' range, which no key
    // holds whole: most hit in their first four digits (the keys' codes are
    // 1000 .. 3999, three in four of them taken), the others in three.
    std::vector<std::string> values;
    for (int i = 0; i < 200; ++i) values.push_back(std::to_string(1000000000u + rng() % 3000000000u).substr(0, 5 + rng() % 6));
    // As the job does: each value expected, and sought a ring's length later.
    uint32_t records[ntx::SeekAhead::kAhead];
    size_t parts = 0, answeredAhead = 0;
    for (size_t i = 0; i < values.size() + ntx::SeekAhead::kAhead; ++i) {
      if (i < values.size()) {
        both.ahead.expect(bytes(values[i]), values[i].size(), records, true);
      } else {
        both.ahead.expect(bytes("0"), 1, records);
      }
      if (i < ntx::SeekAhead::kAhead) continue;
      const std::string& v = values[i - ntx::SeekAhead::kAhead];
      for (size_t length = v.size(); length >= 1; --length) {
        uint32_t record = 0;
        if (length < v.size()) {
          ++parts;
          if (both.memo.answers(ntx::SearchMemo::kNoSlot, bytes(v), length, &record)) ++answeredAhead;
        }
        if (both.seekBoth(v, length)) break;  // the caller stops at the first part that hits
      }
    }
    EXPECT_TRUE(tree.pages->status().ok());
    // With views most searches end inside a leaf, where the parts are
    // answered ahead (not at a leaf's edge, nor in a tree of four-key
    // pages, deeper than the memo keeps).
    if (tree.pages->mapped() && maxItems == 0) {
      EXPECT_GT(answeredAhead * 4, parts * 3) << answeredAhead << " of " << parts;
    }
  }
}

// A broken page met ahead drops the search without leaving a failure: the
// seek meets it itself.
TEST(NtxSeek, ABrokenPageMetAheadLeavesNoFailureBehind) {
  ScratchDir dir;
  std::vector<std::string> keys;
  for (uint32_t i = 0; i < 400; ++i) keys.push_back(jobKey(std::to_string(1000 + i), i + 1));
  std::string path = dir.file("broken.ntx");
  Tree tree(path, 16, keys);
  ntx::SearchMemo memo(tree.pages.get());
  ntx::SeekAhead ahead(tree.pages.get(), &memo, false, true);
  ntx::TreeCursor cursor(tree.pages.get(), false, true);
  bool found = false;
  ASSERT_TRUE(cursor.search(bytes("1200"), 4, false, &found));
  uint32_t leaf = cursor.stack().back().page;
  // The leaf's key count beyond what a page holds: a page no search may use.
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  {
    std::fstream patch(path, std::ios::in | std::ios::out | std::ios::binary);
    patch.seekp(leaf);
    patch.write("\xFF\x7F", 2);
  }
  tree.pages->dropCache();

  uint32_t records[ntx::SeekAhead::kAhead];
  ahead.expect(bytes("1200"), 4, records);
  for (size_t i = 0; i < ntx::SeekAhead::kAhead; ++i) ahead.expect(bytes("0"), 1, records);
  EXPECT_TRUE(tree.pages->status().ok());  // the look-ahead reports nothing
  EXPECT_FALSE(memo.search(&cursor, bytes("1200"), 4, false, &found));  // the seek meets the failure itself
  EXPECT_FALSE(tree.pages->status().ok());
}

// Stepping forwards and backwards visits every key in order, over many
// levels (small pages) and both directions of the order.
TEST(NtxSeek, SteppingVisitsEveryKeyInOrder) {
  ScratchDir dir;
  for (bool descending : {false, true}) {
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) keys.push_back(std::to_string(100000 + rng() % 900000));
    Tree tree(dir.file("step.ntx"), 6, keys, 4, descending);
    CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
    std::vector<NtxKey> expected = checkNtxFile(dir.file("step.ntx")).keys;
    ASSERT_EQ(expected.size(), keys.size());
    ntx::TreeCursor cursor(tree.pages.get(), descending, true);
    std::vector<uint32_t> forward;
    ASSERT_TRUE(cursor.first());
    while (cursor.hasKey()) {
      forward.push_back(cursor.recordNumber());
      ASSERT_TRUE(cursor.next());
    }
    std::vector<uint32_t> backward;
    ASSERT_TRUE(cursor.last());
    while (cursor.hasKey()) {
      backward.push_back(cursor.recordNumber());
      ASSERT_TRUE(cursor.previous());
    }
    std::reverse(backward.begin(), backward.end());
    ASSERT_EQ(forward.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(forward[i], expected[i].recordNumber);
    EXPECT_EQ(backward, forward);
  }
}

// A random sequence of insertions, deletions and key changes, each checked
// against a plain sorted list and by the tree checker.
void randomMaintenance(size_t keySize, uint16_t maxItems, bool descending, size_t startKeys, int steps,
                       unsigned seed) {
  ScratchDir dir;
  std::mt19937 rng(seed);
  auto randomKey = [&] {
    std::string k(keySize, ' ');
    size_t used = 1 + rng() % std::min<size_t>(keySize, 3);
    for (size_t j = 0; j < used; ++j) k[j] = static_cast<char>('a' + rng() % 4);
    return k;
  };
  std::vector<std::string> keys;
  for (size_t i = 0; i < startKeys; ++i) keys.push_back(randomKey());
  std::string path = dir.file("m.ntx");
  Tree tree(path, keySize, keys, maxItems, descending);
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  std::vector<NtxKey> model = checkNtxFile(path).keys;
  ASSERT_EQ(model.size(), startKeys);
  uint32_t nextRecord = static_cast<uint32_t>(startKeys) + 1;
  auto before = [&](const std::string& a, const std::string& b) {
    int c = std::memcmp(a.data(), b.data(), keySize);
    return descending ? c > 0 : c < 0;
  };
  auto insert = [&](const std::string& key, uint32_t recno) {
    bool inserted = false;
    ASSERT_TRUE(ntx::insertKey(tree.pages.get(), tree.shape, bytes(key), recno, &inserted));
    ASSERT_TRUE(inserted);
    auto at = std::upper_bound(model.begin(), model.end(), key,
                               [&](const std::string& k, const NtxKey& e) { return before(k, e.key); });
    model.insert(at, NtxKey{key, recno});
  };
  auto remove = [&](size_t index) {
    NtxKey gone = model[index];
    bool found = false;
    ASSERT_TRUE(ntx::deleteKey(tree.pages.get(), tree.shape, bytes(gone.key), gone.recordNumber, &found));
    ASSERT_TRUE(found);
    model.erase(model.begin() + static_cast<ptrdiff_t>(index));
  };
  test::NtxCheckOptions options;
  options.equalKeysInRecordOrder = false;
  for (int step = 0; step < steps; ++step) {
    unsigned op = rng() % 10;
    if (model.empty() || op < 4) {
      insert(randomKey(), nextRecord++);
    } else if (op < 8) {
      remove(rng() % model.size());
    } else {  // a record's key changes: out with the old, in with the new
      size_t index = rng() % model.size();
      uint32_t recno = model[index].recordNumber;
      remove(index);
      insert(randomKey(), recno);
    }
    ASSERT_TRUE(tree.pages->saveChanged());
    test::NtxCheck check = checkNtxFile(path, options);
    ASSERT_EQ(check.error, "") << "step " << step;
    ASSERT_TRUE(check.keys == model) << "step " << step;
  }
  // Deleting everything leaves one empty root and every other page free.
  while (!model.empty()) remove(rng() % model.size());
  ASSERT_TRUE(tree.pages->saveChanged());
  test::NtxCheck check = checkNtxFile(path, options);
  EXPECT_EQ(check.error, "");
  EXPECT_EQ(check.treePages, 1u);
  bool found = true;
  ASSERT_TRUE(ntx::deleteKey(tree.pages.get(), tree.shape, bytes(std::string(keySize, 'a')), 1, &found));
  EXPECT_FALSE(found);
}

TEST(NtxKeys, RandomChangesOnSmallPagesKeepASoundTree) { randomMaintenance(6, 4, false, 40, 1500, 11); }
TEST(NtxKeys, RandomChangesOnTwoKeyPages) { randomMaintenance(3, 2, false, 10, 800, 12); }
TEST(NtxKeys, RandomChangesInADescendingOrder) { randomMaintenance(5, 6, true, 100, 800, 13); }
TEST(NtxKeys, RandomChangesOnFullSizePages) { randomMaintenance(16, 0, false, 2000, 1500, 14); }
TEST(NtxKeys, RandomChangesStartingFromAnEmptyTree) { randomMaintenance(4, 4, false, 0, 600, 15); }

TEST(NtxKeys, AUniqueTreeKeepsTheFirstOfEqualKeys) {
  ScratchDir dir;
  Tree tree(dir.file("u.ntx"), 2, {"aa", "bb"});
  tree.shape.unique = true;
  bool inserted = true;
  ASSERT_TRUE(ntx::insertKey(tree.pages.get(), tree.shape, bytes("aa"), 3, &inserted));
  EXPECT_FALSE(inserted);
  ASSERT_TRUE(ntx::insertKey(tree.pages.get(), tree.shape, bytes("ab"), 4, &inserted));
  EXPECT_TRUE(inserted);
}

// Pages emptied by deletions are reused before the file grows.
TEST(NtxKeys, FreedPagesAreReusedFirst) {
  ScratchDir dir;
  std::vector<std::string> keys;
  for (int i = 0; i < 200; ++i) keys.push_back(jobKey(std::to_string(i), i + 1));
  std::string path = dir.file("f.ntx");
  Tree tree(path, 16, keys);
  for (int i = 0; i < 150; ++i) {
    bool found = false;
    ASSERT_TRUE(ntx::deleteKey(tree.pages.get(), tree.shape, bytes(keys[i]), i + 1, &found));
  }
  ASSERT_TRUE(tree.pages->saveChanged());
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  test::NtxCheck check = checkNtxFile(path);
  ASSERT_EQ(check.error, "");
  size_t freeBefore = check.freePages;
  ASSERT_GT(freeBefore, 0u);
  size_t length = test::readText(path).size();
  for (int i = 0; i < 150; ++i) {
    bool inserted = false;
    ASSERT_TRUE(ntx::insertKey(tree.pages.get(), tree.shape, bytes(keys[i]), i + 1, &inserted));
  }
  ASSERT_TRUE(tree.pages->saveChanged());
  check = checkNtxFile(path);
  EXPECT_EQ(check.error, "");
  EXPECT_EQ(check.keys.size(), 200u);
  // The file grows only once the free list is used up.
  EXPECT_LT(check.freePages, freeBefore);
  if (test::readText(path).size() > length) {
    EXPECT_EQ(check.freePages, 0u);
  }
}

}  // namespace
}  // namespace cnm
