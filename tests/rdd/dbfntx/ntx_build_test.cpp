// The bulk build's components: the page-size rule, the sorter with its runs
// and temporary file, and the bottom-up page fill with its balancing pass,
// checked by an independent reader of the written file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "rdd/dbfntx/ntx_tree_writer.h"
#include "rdd/dbfntx/ntx_format.h"
#include "rdd/dbfntx/ntx_page_file.h"
#include "rdd/dbfntx/ntx_sort.h"
#include "rdd/table_test_support.h"
#include "rdd/dbfntx/tree_checker.h"
#include "support/temporary_folder.h"

namespace cnm {
namespace {

using test::checkNtxFile;
using test::NtxKey;
using test::ScratchDir;

// Callers pass {} or name only the fields they change, so the defaults are the plain case:
// sixteen-byte keys, ascending, equal keys kept. keySize must match the strings given to
// buildFile, which hands the sorter pointers without lengths.
struct BuildSpec {
  size_t keySize = 16;
  size_t runLength = 0;  // 0: the sizing rule
  bool unique = false;
  bool descending = false;
};

// Builds an index file over `keys` (record i + 1 has keys[i]) the way the
// bulk build does: sorter, page fill, full header, then the changed pages.
// Returns the number of runs the sorter wrote.
size_t buildFile(const std::string& path, const std::vector<std::string>& keys, const BuildSpec& spec) {
  File file;
  int os = 0;
  // The checks here are EXPECT, not ASSERT, because a failed ASSERT returns without a value, which
  // a function returning size_t does not allow. After a failure the build therefore goes on.
  EXPECT_TRUE(file.create(path, &os));
  ntx::Header header;
  header.keySize = static_cast<uint16_t>(spec.keySize);
  header.maxItems = ntx::maxItemsFor(spec.keySize);
  header.keyExpression = "KEY";
  header.unique = spec.unique;
  header.descending = spec.descending;
  ntx::PageFile pages(std::move(file), header);
  pages.startFresh();
  size_t runLength = spec.runLength ? spec.runLength : ntx::runLengthFor(keys.size(), spec.keySize);
  ntx::KeySorter sorter(spec.keySize, spec.descending, runLength);
  // Record numbers start at 1, so keys[0] belongs to record 1. model() numbers its entries the
  // same way, and the two must stay in step.
  for (size_t i = 0; i < keys.size(); ++i)
    sorter.add(reinterpret_cast<const uint8_t*>(keys[i].data()), static_cast<uint32_t>(i + 1));
  sorter.finish();
  EXPECT_TRUE(ntx::writeSortedKeys(&sorter, &pages, spec.unique));
  // Where the root lies depends on the fill (39 sixteen-byte keys put it at 3072, an empty order
  // at 1024), so the header is written after the keys.
  EXPECT_TRUE(pages.writeHeader(true));
  EXPECT_TRUE(pages.saveChanged());
  EXPECT_TRUE(pages.status().ok());
  return sorter.runCount();
}

// What the tree must hold: the keys stably sorted by unsigned bytes.
std::vector<NtxKey> model(const std::vector<std::string>& keys, bool unique, bool descending) {
  std::vector<NtxKey> out;
  for (size_t i = 0; i < keys.size(); ++i) out.push_back(NtxKey{keys[i], static_cast<uint32_t>(i + 1)});
  // Equal keys compare as neither before the other in both directions, so the stable sort leaves
  // them in rising record order even when the keys descend.
  std::stable_sort(out.begin(), out.end(), [&](const NtxKey& a, const NtxKey& b) {
    // memcmp orders by unsigned bytes, which puts \xff after the digits even where char is signed.
    // The length comes from one key, so all keys must be equally long.
    int c = std::memcmp(a.key.data(), b.key.data(), a.key.size());
    return descending ? c > 0 : c < 0;
  });
  // std::unique drops only neighbouring equals, so it has to follow the sort. It keeps the first
  // of each group, the one with the lowest record number.
  if (unique)
    out.erase(std::unique(out.begin(), out.end(), [](const NtxKey& a, const NtxKey& b) { return a.key == b.key; }),
              out.end());
  return out;
}

// Random keys over a small alphabet, so that equal keys are frequent.
std::vector<std::string> randomKeys(size_t count, size_t keySize, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string k(keySize, ' ');
    // Gives 0 to 6 leading bytes, or 0 to 1 for a one-byte key; the rest stays blank. One-byte
    // keys thus have six possible values, and keys of six bytes or more have 19,531, so 300,000 of
    // them must repeat.
    size_t used = rng() % (std::min<size_t>(keySize, 6) + 1);
    for (size_t j = 0; j < used; ++j) k[j] = "0129\xff"[rng() % 5];
    keys.push_back(std::move(k));
  }
  return keys;
}

// Leading zeros make byte order agree with numeric order: "09" sorts before "10", where "9" would
// not. n may have at most `width` digits, because the subtraction is unsigned and would wrap.
std::string paddedNumber(size_t n, size_t width) {
  std::string s = std::to_string(n);
  return std::string(width - s.size(), '0') + s;
}

// A page of 1024 bytes holds 2 * m + 4 bytes of count and slot offsets, then m + 1 items of K + 8
// bytes. For K = 16, m = 38 takes 80 + 39 * 24 = 1016 bytes. The expected values are even: for K =
// 1, 91 items would fit in 1014 bytes, but the answer is 90.
TEST(NtxFormat, MaxItemsFollowsTheKeyLength) {
  struct Case {
    size_t keySize;
    uint16_t maxItems;
  } cases[] = {{1, 90}, {6, 62}, {8, 54}, {10, 50}, {15, 38}, {16, 38}, {20, 32}, {32, 22},
               {50, 16}, {100, 8}, {128, 6}, {200, 2}, {230, 2}, {256, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ntx::maxItemsFor(c.keySize), c.maxItems) << "K = " << c.keySize;
    EXPECT_TRUE(ntx::layoutFits(c.maxItems, c.keySize));
  }
  EXPECT_EQ(ntx::slotStart(ntx::maxItemsFor(16)), 80u);
  EXPECT_FALSE(ntx::layoutFits(0, 16));
  // One item more than the maximum needs 82 + 40 * 24 = 1042 bytes, past the end of the page.
  EXPECT_FALSE(ntx::layoutFits(39, 16));
}

TEST(NtxSort, RunLengthStartsAtTheRootAndDoublesToAMegabyte) {
  EXPECT_EQ(ntx::runLengthFor(10000, 16), 10000u);  // 102400 lowered to n
  // The root, 1000, doubled six times.
  EXPECT_EQ(ntx::runLengthFor(1000000, 16), 64000u);
  // Even with no keys the length is at least one.
  EXPECT_EQ(ntx::runLengthFor(0, 16), 1u);
  EXPECT_EQ(ntx::runLengthFor(5, 16), 5u);
  // The root of 2,000,000 is about 1414.2, rounded up to 1415; 1415 * 64 = 90,560.
  EXPECT_EQ(ntx::runLengthFor(2000000, 18), 90560u);  // 1415 doubled six times
}

// Short keys, and longer ones that differ only past their eighth or their
// sixteenth byte, in both directions: equal keys keep their order.
TEST(NtxSort, EqualKeysKeepTheirOrderInMemoryAndThroughTheMerge) {
  const std::vector<std::string> shortKeys = {"bb", "aa", "bb", "aa", "cc", "aa", "bb", "aa", "cc", "bb", "aa"};
  const std::vector<std::string> longKeys = {"1234567bbx", "12345678bb", "12345678aa", "12345678bb", "12345678a\xff",
                                             "12345678aa", "1234567bbx", "12345678aa", "12345678a\xff", "12345678bb"};
  const std::vector<std::string> longerKeys = [] {
    std::vector<std::string> keys;
    for (const char* tail : {"bbbb", "aaaa", "bbbb", "aa\xff\xff", "aaaa", "bbbb", "aa\xff\xff", "aaaa"})
      keys.push_back(std::string("0123456789abcdef") + tail);
    // Its sixteenth byte is e where the others have f, so it sorts first when ascending although
    // it is added last.
    keys.push_back("0123456789abcdeeZZZZ");
    return keys;
  }();
  for (const std::vector<std::string>* keys : {&shortKeys, &longKeys, &longerKeys}) {
    const size_t keySize = keys->front().size();
    for (bool descending : {false, true}) {
      // The lists hold 11, 10 and 9 keys: 1000 keeps each in one run, 7 cuts each into two, and 3
      // gives four, four and three runs to merge.
      for (size_t runLength : {1000u, 7u, 3u}) {
        ntx::KeySorter sorter(keySize, descending, runLength);
        for (size_t i = 0; i < keys->size(); ++i)
          sorter.add(reinterpret_cast<const uint8_t*>((*keys)[i].data()), static_cast<uint32_t>(i + 1));
        sorter.finish();
        std::vector<NtxKey> got;
        const uint8_t* key = nullptr;
        uint32_t recno = 0;
        while (sorter.next(&key, &recno))
          got.push_back(NtxKey{std::string(reinterpret_cast<const char*>(key), keySize), recno});
        EXPECT_EQ(got, model(*keys, false, descending))
            << "K " << keySize << (descending ? " descending" : "") << ", run length " << runLength;
        EXPECT_EQ(sorter.usedTemporaryFile(), runLength < keys->size());
      }
    }
  }
}

TEST(NtxSort, TheTemporaryFileIsRemovedAtTheEnd) {
  ScratchDir tmp;
  test::TemporaryFolderAt temporaryFolder(tmp.path());
  {
    // The inner block ends the sorter's life before the folder is examined again; the file must
    // exist while the sorter does and be gone afterwards.
    ntx::KeySorter sorter(4, false, 5);
    for (uint32_t i = 0; i < 40; ++i) sorter.add(reinterpret_cast<const uint8_t*>("abcd"), i + 1);
    sorter.finish();
    EXPECT_EQ(sorter.runCount(), 8u);
    EXPECT_FALSE(std::filesystem::is_empty(tmp.path()));
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(NtxSortDeathTest, NoTemporaryFileIsUnrecoverable) {
  ScratchDir dir;  // the unrecoverable error writes error.log there
  // The statement runs in a child process, so the changed directory and temporary folder do not
  // reach other tests. With runs of two, the third key or a later one forces a write, so add()
  // itself must fail without finish(). A failed directory change aborts, which does not count as
  // exit code 1.
  EXPECT_EXIT(
      {
        std::error_code ec;
        std::filesystem::current_path(dir.path(), ec);
        if (ec) std::abort();
        test::setTemporaryFolder("/nonexistent-dir-for-ntx");
        ntx::KeySorter sorter(4, false, 2);
        for (uint32_t i = 0; i < 5; ++i) sorter.add(reinterpret_cast<const uint8_t*>("abcd"), i + 1);
      },
      ::testing::ExitedWithCode(1), "vq_ntxSortWritePage: Can't create temporary file\\.");
}

// One key more than a page's 38. Filling the first leaf and sending the next key up would leave
// the second leaf empty; balancing gives 19 + 1 + 19 instead.
TEST(NtxBuild, ThirtyNineAscendingKeysGiveTwoLeavesAndARoot) {
  ScratchDir dir;
  std::vector<std::string> keys;
  for (size_t i = 1; i <= 39; ++i) keys.push_back(paddedNumber(i, 16));
  std::string path = dir.file("k39.ntx");
  buildFile(path, keys, {});
  std::string b = test::readText(path);
  // The header block and three pages of 1024 bytes.
  ASSERT_EQ(b.size(), 4096u);
  EXPECT_EQ(test::le32(b, 4), 3072u);    // rootPage
  EXPECT_EQ(test::le16(b, 2), 1u);       // version
  EXPECT_EQ(test::le16(b, 0), 6u);       // signature
  EXPECT_EQ(test::le16(b, 18), 38u);     // maxItems
  EXPECT_EQ(test::le16(b, 20), 19u);     // halfPage
  EXPECT_EQ(test::le16(b, 12), 24u);     // itemSize
  // Entry i of the offset table, which starts two bytes into the page, gives the item's place
  // within the page. The key follows the four-byte child and four-byte record number: for entry 0
  // of page 1024 it starts at 1024 + 80 + 8 = 1112.
  auto keyAt = [&](uint32_t page, uint32_t i) { return b.substr(page + test::le16(b, page + 2 + 2 * i) + 8, 16); };
  auto childAt = [&](uint32_t page, uint32_t i) { return test::le32(b, page + test::le16(b, page + 2 + 2 * i)); };
  EXPECT_EQ(test::le16(b, 1024), 19u);
  EXPECT_EQ(keyAt(1024, 0), paddedNumber(1, 16));
  EXPECT_EQ(keyAt(1024, 18), paddedNumber(19, 16));
  EXPECT_EQ(test::le16(b, 3072), 1u);
  EXPECT_EQ(keyAt(3072, 0), paddedNumber(20, 16));
  EXPECT_EQ(childAt(3072, 0), 1024u);
  // A page with n keys has n + 1 children, so entry 1 of this one-key root holds only a child, the
  // leaf of greater keys.
  EXPECT_EQ(childAt(3072, 1), 2048u);
  EXPECT_EQ(test::le16(b, 2048), 19u);
  EXPECT_EQ(keyAt(2048, 0), paddedNumber(21, 16));
  EXPECT_EQ(keyAt(2048, 18), paddedNumber(39, 16));
  // Identity slot order: slots start at byte 80, one every 24 bytes.
  for (uint32_t page : {1024u, 2048u, 3072u})
    for (uint32_t i = 0; i <= 38; ++i) EXPECT_EQ(test::le16(b, page + 2 + 2 * i), 80 + 24 * i);
  EXPECT_EQ(checkNtxFile(path).error, "");
}

TEST(NtxBuild, AnEmptyOrderIsOneEmptyRootPage) {
  ScratchDir dir;
  std::string path = dir.file("empty.ntx");
  buildFile(path, {}, {});
  std::string b = test::readText(path);
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(test::le32(b, 4), 1024u);
  EXPECT_EQ(test::le32(b, 8), 0u);
  EXPECT_EQ(test::le16(b, 1024), 0u);
  EXPECT_EQ(checkNtxFile(path).error, "");
}

TEST(NtxBuild, EqualKeysComeInRecordOrderAndUniqueKeepsTheFirst) {
  ScratchDir dir;
  // Sorted, the records run 4, 6, 1, 3, 2, 5; with unique set, 4, 1, 2 remain.
  std::vector<std::string> keys = {"b", "z", "b", "a", "z", "a"};
  for (bool unique : {false, true}) {
    std::string path = dir.file(unique ? "u.ntx" : "n.ntx");
    buildFile(path, keys, {.keySize = 1, .unique = unique});
    test::NtxCheck check = checkNtxFile(path);
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.keys, model(keys, unique, false));
  }
}

// Sizes around page and level boundaries, small and long keys, one run and
// several runs through the temporary file, ascending and descending.
TEST(NtxBuild, EveryBuildIsASoundTreeHoldingEveryKey) {
  ScratchDir dir;
  // At K = 16 a root and its leaves hold at most 38 + 39 * 38 = 1520 keys, so 1521 is the first
  // count that needs a third level.
  struct Case {
    size_t count;
    size_t keySize;
    size_t runLength;
    bool descending;
  } cases[] = {
      {1, 16, 0, false},      {38, 16, 0, false},     {39, 16, 0, false},   {40, 16, 0, false},
      {77, 16, 0, false},     {1521, 16, 0, false},   {1521, 16, 50, false}, {1483, 16, 0, false},
      {2000, 1, 0, false},    {5000, 256, 0, false},  {5000, 200, 13, false}, {3000, 10, 0, true},
      {20000, 16, 997, true}, {60000, 8, 0, false},   {300000, 16, 0, false}, {300000, 18, 4096, false},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    std::vector<std::string> keys = randomKeys(c.count, c.keySize, seed++);
    std::string path = dir.file("t.ntx");
    size_t runs = buildFile(path, keys, {.keySize = c.keySize, .runLength = c.runLength, .descending = c.descending});
    test::NtxCheck check = checkNtxFile(path);
    SCOPED_TRACE("count " + std::to_string(c.count) + " K " + std::to_string(c.keySize) + " runs " +
                 std::to_string(runs));
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.keys.size(), c.count);
    // Compared as a bool, so that a mismatch does not print up to 300,000 keys.
    EXPECT_TRUE(check.keys == model(keys, false, c.descending));
    // A case that sets runLength must keep it below count, or nothing is merged and this fails;
    // 1521 keys in runs of 50 make 31.
    if (c.runLength) {
      EXPECT_GT(runs, 1u);
    }
  }
}

// Ascending keys fill every page but the right edge: 1,521 keys at K = 16
// would leave an empty leaf if the right edge were judged before the level
// above it had been balanced.
TEST(NtxBuild, AscendingKeysAtLevelBoundariesLeaveNoEmptyPage) {
  ScratchDir dir;
  // A full leaf and the key sent above it take 39 keys, so at multiples of 39 the fill ends with
  // nothing for the last leaf. 1482 = 38 * 39 also fills the root exactly, and 57798 is 39 times
  // that.
  for (size_t count : {39u, 78u, 1482u, 1521u, 1522u, 57798u, 57799u}) {
    std::vector<std::string> keys;
    for (size_t i = 1; i <= count; ++i) keys.push_back(paddedNumber(i, 16));
    std::string path = dir.file("asc.ntx");
    buildFile(path, keys, {});
    test::NtxCheck check = checkNtxFile(path);
    EXPECT_EQ(check.error, "") << count;
    EXPECT_EQ(check.keys.size(), count);
  }
}

TEST(NtxPageDeathTest, ReleasingAnUnheldPageIsUnrecoverable) {
  ScratchDir dir;
  // The raw pointer is taken while the reference still holds the page; reset() gives up that hold,
  // so the explicit release finds none left.
  EXPECT_EXIT(
      {
        if (chdir(dir.path().c_str()) != 0) std::abort();
        File file;
        int os = 0;
        file.create(dir.file("r.ntx"), &os);
        ntx::Header header;
        header.keySize = 16;
        header.maxItems = 38;
        ntx::PageFile pages(std::move(file), header);
        pages.startFresh();
        ntx::PageRef page = pages.newPage();
        ntx::Page* raw = page.get();
        page.reset();
        pages.release(raw);
      },
      ::testing::ExitedWithCode(1), "vq_ntxPageRelease: unused page freed\\.");
}

}  // namespace
}  // namespace cnm
