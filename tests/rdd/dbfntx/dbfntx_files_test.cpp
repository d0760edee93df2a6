// The DBFNTX driver against files: an index written by another program,
// headers that must be refused, files that cannot be created or written,
// the lock counts, and key maintenance on a changing table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rdd/dbcmd.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/dbfntx/ntx_order.h"
#include "rdd/dbfntx/ntx_page_file.h"
#include "rdd/dbfntx/tree_checker.h"
#include "rdd/names.h"
#include "rdd/dbfntx/ntx_test_support.h"
#include "rdd/table_test_support.h"
#include "rtl/text.h"
#include "support/temporary_folder.h"

namespace cnm {
namespace {

using test::Bytes;
using test::area;
using test::DbfBytes;
using test::ScratchDir;
using test::TestHandler;

using test::kNone;
using test::NtxEngine;
using test::num;
using test::open;
using test::txt;
using test::writeTable;

void copyFixture(const std::string& name) {
  test::writeBytes(name, test::readBytes(test::fixturePath("realworld/" + name)));
}

// ---- An index file written by another program ----------------------------------------

TEST(DbfntxFiles, AnIndexWrittenElsewhereOpensAndFindsWhatAScanFinds) {
  NtxEngine engine;
  ScratchDir dir;
  copyFixture("ntx-char.dbf");
  copyFixture("ntx-char.ntx");
  open("ntx-char.dbf", txt("NTX_CHAR"));
  ORDLISTADD(txt("ntx-char"));
  ASSERT_EQ(area()->orderCount(), 1u);
  EXPECT_EQ(area()->controllingOrder()->name, "NTX-CHAR");
  EXPECT_EQ(area()->controllingOrder()->keySize, 78u);
  // The scan: every record's value, in key order (equal values by record).
  std::vector<std::pair<std::string, uint32_t>> scan;
  DBFNTX* t = area();
  for (uint32_t r = 1; r <= 68; ++r) {
    t->moveTo(r);
    scan.emplace_back(readName("V1").str(), r);
  }
  std::stable_sort(scan.begin(), scan.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> walked;
  t->moveFirst();
  while (!DBEOF()) {
    walked.push_back(readName("V1").str());
    DBSKIP(num(1));
  }
  ASSERT_EQ(walked.size(), scan.size());
  for (size_t i = 0; i < scan.size(); ++i) EXPECT_EQ(walked[i], scan[i].first) << i;
  // Every value is found, on a record holding it; values absent are not.
  for (const auto& [value, recno] : scan) {
    std::string trimmed = ALLTRIM(txt(value)).str();
    EXPECT_TRUE(DBSEEK(txt(trimmed))) << trimmed;
    EXPECT_EQ(readName("V1").str().substr(0, trimmed.size()), trimmed);
  }
  EXPECT_FALSE(DBSEEK(txt("zzz-not-there")));
  EXPECT_TRUE(DBEOF());
  test::NtxCheckOptions loose;
  loose.requireHalfFull = false;
  loose.everyPageAccounted = false;
  loose.equalKeysInRecordOrder = false;
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  EXPECT_EQ(test::checkNtxFile("ntx-char.ntx", loose).error, "");
}

TEST(DbfntxFiles, AnIndexWrittenElsewhereTakesNewKeys) {
  NtxEngine engine;
  ScratchDir dir;
  copyFixture("ntx-char.dbf");
  copyFixture("ntx-char.ntx");
  open("ntx-char.dbf", txt("NTX_CHAR"));
  ORDLISTADD(txt("ntx-char"));
  DBFNTX* t = area();
  for (int i = 0; i < 40; ++i) {
    t->appendBlank();
    writeFieldByName("V1", txt("added" + std::to_string(i)));
  }
  t->moveTo(1);
  writeFieldByName("V1", txt("changed"));
  t->moveTo(2);
  DBCLOSEAREA();
  test::NtxCheckOptions loose;
  loose.requireHalfFull = false;
  loose.equalKeysInRecordOrder = false;
  test::NtxCheck check = test::checkNtxFile("ntx-char.ntx", loose);
  ASSERT_EQ(check.error, "");
  EXPECT_EQ(check.keys.size(), 108u);
  open("ntx-char.dbf", txt("NTX_CHAR"));
  ORDLISTADD(txt("ntx-char"));
  EXPECT_TRUE(DBSEEK(txt("added39")));
  EXPECT_EQ(RECNO(), 108u);
  EXPECT_TRUE(DBSEEK(txt("changed")));
  EXPECT_EQ(RECNO(), 1u);
}

// ---- Headers that are refused -------------------------------------------------------

// Builds pkwiucn.ntx over a small table, then patches its header bytes.
void buildAndPatch(const std::function<void(Bytes&)>& patch) {
  writeTable("t.dbf", {"b", "a", "c"});
  open("t");
  DBCREATEINDEX(txt("x"), txt("CODE"), kNone, kNone);
  DBCREATEINDEX(txt("other"), txt("CODE"), kNone, kNone);
  DBCLOSEAREA();
  Bytes b = test::readBytes("x.ntx");
  patch(b);
  test::writeBytes("x.ntx", b);
  open("t");
  ORDLISTADD(txt("other"));
}

TEST(DbfntxFiles, BadHeadersAreCorruptionAndLeaveTheOtherOrdersOpen) {
  NtxEngine engine;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> patch;
  } cases[] = {
      {"signature 0x40", [](Bytes& b) { b[0] = 0x40; }},
      {"empty expression", [](Bytes& b) { b[22] = 0; }},
      {"expression below blank", [](Bytes& b) { b[22] = 0x1F; }},
      {"unknown field", [](Bytes& b) { std::memcpy(&b[22], "NOSUCH", 6); }},
      {"pages that do not fit", [](Bytes& b) { b[18] = 200; }},
      {"root page off a block", [](Bytes& b) { b[4] = 0x10; }},
      {"FOR condition not compiled", [](Bytes& b) { b[0] = 7; std::memcpy(&b[282], "NOSUCH", 6); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    buildAndPatch(c.patch);
    TestHandler handler;
    ORDLISTADD(txt("x"));
    ASSERT_EQ(handler.count(), 1u) << c.what;
    EXPECT_THAT(handler.last(), test::IsError({.genCode = 32, .subCode = 1012, .fileName = "x.ntx", .flags = 0}))
        << c.what;
    EXPECT_EQ(area()->orderCount(), 1u) << c.what;
    DBCLOSEAREA();
  }
}

TEST(DbfntxFiles, HeaderFieldsThatAreNotTestedOrGiveTheName) {
  NtxEngine engine;
  ScratchDir dir;
  buildAndPatch([](Bytes& b) {
    b[0] = 0;                       // signature 0: accepted
    std::memcpy(&b[538], "mytag", 5);  // a tag name
    b[12] = 99;                     // itemSize and halfPage are not read
    b[20] = 99;
  });
  TestHandler handler;
  ORDLISTADD(txt("x"));
  EXPECT_EQ(handler.count(), 0u);
  ASSERT_EQ(area()->orderCount(), 2u);
  EXPECT_EQ(area()->orderAt(1)->name, "MYTAG");
  EXPECT_EQ(area()->orderAt(0)->name, "OTHER");
  DBCLOSEAREA();
  Bytes b = test::readBytes("x.ntx");
  b[538] = 0x14;
  test::writeBytes("x.ntx", b);
  open("t");
  ORDLISTADD(txt("x"));
  EXPECT_EQ(area()->orderAt(0)->name, "X");
}

TEST(DbfntxFiles, AKeyExpressionOfTheWholeFieldWidth) {
  NtxEngine engine;
  ScratchDir dir;
  writeTable("t.dbf", {"b", "a"});
  open("t");
  std::string exact = "CODE+'" + std::string(249, 'x') + "'";  // 256 characters
  ASSERT_EQ(exact.size(), 256u);
  DBCREATEINDEX(txt("exact"), txt(exact), kNone, kNone);
  std::string longer = "CODE+'" + std::string(290, 'y') + "'";
  DBCREATEINDEX(txt("longer"), txt(longer), kNone, kNone);
  DBCLOSEAREA();
  Bytes b = test::readBytes("exact.ntx");
  EXPECT_EQ(test::text(b, 22, 256), exact);
  EXPECT_EQ(b[278], 0);
  EXPECT_EQ(test::le16(b, 14), 256u);  // 10 + 249 cut to 256
  EXPECT_EQ(test::text(test::readBytes("longer.ntx"), 22, 256), longer.substr(0, 256));
  open("t");
  ORDLISTADD(txt("exact"));
  ASSERT_EQ(area()->orderCount(), 1u);
  EXPECT_EQ(area()->controllingOrder()->keyText, exact);
  EXPECT_EQ(RECNO(), 2u);
}

// Pages that cannot be read whole, or whose bytes would lead outside the
// page, are corruption: the order does not read past its buffer.
TEST(DbfntxFiles, APageThatCannotBeReadOrIsMalformedIsCorruption) {
  NtxEngine engine;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> patch;
  } cases[] = {
      {"short page", [](Bytes& b) { b.resize(1500); }},
      {"slot beyond the page", [](Bytes& b) { b[1024 + 2] = 0xF8; b[1024 + 3] = 0x03; }},  // slot at 1016
      {"two entries on one slot", [](Bytes& b) { b[1024 + 4] = b[1024 + 2]; b[1024 + 5] = b[1024 + 3]; }},
      {"key count above maxItems", [](Bytes& b) { b[1024] = 200; }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    writeTable("t.dbf", {"b", "a"});
    open("t");
    DBCREATEINDEX(txt("x"), txt("CODE"), kNone, kNone);
    DBCLOSEAREA();
    Bytes b = test::readBytes("x.ntx");
    c.patch(b);
    test::writeBytes("x.ntx", b);
    open("t");
    TestHandler handler;
    ORDLISTADD(txt("x"));
    ASSERT_GE(handler.count(), 1u) << c.what;
    EXPECT_THAT(handler.records()[0], test::IsError({.genCode = 32, .subCode = 1012, .fileName = "x.ntx"}))
        << c.what;
    DBCLOSEAREA();
  }
}

// ---- Files that cannot be created, opened or written -------------------------------------

TEST(DbfntxFiles, AnIndexHeldByAnotherOpenIsNeverTruncated) {
  NtxEngine engine;
  ScratchDir dir;
  writeTable("t.dbf", {"b", "a"});
  test::writeBytes("x.ntx", Bytes(3072, 7));
  File holder;
  int os = 0;
  ASSERT_TRUE(holder.open("x.ntx", false, Share::kExclusive, &os));
  open("t");
  TestHandler handler;
  handler.retries(1);
  DBCREATEINDEX(txt("x"), txt("CODE"), kNone, kNone);
  ASSERT_EQ(handler.count(), 2u);  // the retry failed too
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 20, .subCode = 1006, .osCode = 32,
                                             .flags = kCanRetry | kCanDefault, .tries = 1}));
  EXPECT_EQ(area()->orderCount(), 0u);
  holder.close();
  EXPECT_EQ(test::readBytes("x.ntx"), Bytes(3072, 7));
}

TEST(DbfntxFiles, AMissingIndexIsAnOpenErrorThatClosesTheOrders) {
  NtxEngine engine;
  ScratchDir dir;
  writeTable("t.dbf", {"b", "a"});
  open("t");
  DBCREATEINDEX(txt("x"), txt("CODE"), kNone, kNone);
  TestHandler handler;
  ORDLISTADD(txt("missing"));
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 21, .subCode = 1003, .fileName = "missing.ntx", .osCode = 2}));
  EXPECT_EQ(area()->orderCount(), 0u);
}

TEST(DbfntxFiles, KeysOfNoKindOrNoLengthAreRefusedAtCreation) {
  NtxEngine engine;
  ScratchDir dir;
  writeTable("t.dbf", {"b", "a"});
  open("t");
  area()->moveTo(2);
  TestHandler handler;
  DBCREATEINDEX(txt("x"), txt("NOT COMPILED"), Value::block([](std::span<const Value>) { return Value(); }), kNone);
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 33, .subCode = 1026}));
  EXPECT_EQ(RECNO(), 2u);
  DBCREATEINDEX(txt("x"), txt("''"), kNone, kNone);
  ASSERT_EQ(handler.count(), 2u);
  EXPECT_THAT(handler.last(), test::IsError({.genCode = 34, .subCode = 1026, .flags = 0}));
  EXPECT_EQ(area()->orderCount(), 0u);
}

// A key of no key kind met during the build stops it: the text goes to the
// standard output, no order is added, the file (its header written) stays,
// and the sort's temporary file is gone. With a quit pending instead, the
// order is completed with the keys gathered before that record.
TEST(DbfntxFiles, AKeyOfNoKindStopsTheBuildUnlessAQuitIsPending) {
  NtxEngine engine;
  for (bool quit : {false, true}) {
    ScratchDir dir;
    std::filesystem::create_directory("tmp");
    std::optional<test::TemporaryFolderAt> temporaryFolder(dir.file("tmp"));
    // 256-byte keys: 5000 records make two sort runs and a temporary file.
    std::vector<std::string> codes;
    for (int i = 0; i < 5000; ++i) codes.push_back(std::to_string((i * 7919) % 5000));
    writeTable("t.dbf", codes);
    open("t");
    const uint32_t badRecord = 4900;
    Value block = Value::block([&](std::span<const Value>) {
      if (RECNO() != badRecord) return plus(readName("CODE"), Value::text(std::string(246, '.')));
      if (quit) internal::QUIT();
      return Value();
    });
    TestHandler handler;
    testing::internal::CaptureStdout();
    DBCREATEINDEX(txt("x"), txt("NOT COMPILED"), block, kNone);
    std::string out = testing::internal::GetCapturedStdout();
    temporaryFolder.reset();
    clearActionRequest();
    EXPECT_EQ(handler.count(), 0u) << quit;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp"))) << quit;
    CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
    Bytes b = test::readBytes("x.ntx");
    ASSERT_GE(b.size(), 1024u) << quit;
    EXPECT_EQ(test::le16(b, 2), 1u) << quit;     // version: the full header was written
    EXPECT_EQ(test::le16(b, 14), 256u) << quit;  // keySize
    if (!quit) {
      EXPECT_EQ(out, "vq_ntxTagDoIndex: vq_itemType( pItem ) = 0");
      EXPECT_EQ(area()->orderCount(), 0u);
      EXPECT_EQ(b.size(), 1024u);  // no page was written
    } else {
      EXPECT_EQ(out, "");
      EXPECT_EQ(area()->orderCount(), 1u);
      test::NtxCheck check = test::checkNtxFile("x.ntx");
      EXPECT_EQ(check.error, "");
      ASSERT_EQ(check.keys.size(), badRecord - 1);
      uint32_t highest = 0;
      for (const test::NtxKey& k : check.keys) highest = std::max(highest, k.recordNumber);
      EXPECT_EQ(highest, badRecord - 1);
    }
    DBCLOSEAREA();
  }
}

// A changed record whose old key is not in the index (the index was stale)
// gets a note on the standard output, and its new key is still inserted.
TEST(DbfntxFiles, AnOldKeyThatCannotBeFoundIsReportedAndTheNewOneInserted) {
  NtxEngine engine;
  ScratchDir dir;
  writeTable("t.dbf", {"b", "a", "c"});
  open("t");
  DBCREATEINDEX(txt("x"), txt("CODE"), kNone, kNone);
  ORDLISTCLEAR();
  DBFNTX* t = area();
  t->moveTo(2);
  writeFieldByName("CODE", txt("z"));  // no order open: the index keeps "a"
  ASSERT_TRUE(t->writeBack());
  ORDLISTADD(txt("x"));
  t->moveTo(2);
  testing::internal::CaptureStdout();
  writeFieldByName("CODE", txt("q"));
  EXPECT_TRUE(t->writeBack());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\rntxGoCold: Cannot find current key. 2");
  EXPECT_TRUE(DBSEEK(txt("q")));
  EXPECT_EQ(RECNO(), 2u);
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  test::NtxCheck check = test::checkNtxFile("x.ntx");
  EXPECT_EQ(check.error, "");
  EXPECT_EQ(check.keys.size(), 4u);  // the stale "a" stays
}

// A full disk (here: a file size limit) ends in "Write error" and no order.
TEST(DbfntxFiles, AFailedPageWriteIsAWriteErrorAndTheOrderIsDiscarded) {
  CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  NtxEngine engine;
  ScratchDir dir;
  std::vector<std::string> codes;
  for (int i = 0; i < 3000; ++i) codes.push_back(std::to_string(i));
  writeTable("t.dbf", codes);
  open("t");
  TestHandler handler;
  {
    test::FileSizeLimit limit(20 * 1024);
    DBCREATEINDEX(txt("x"), txt("CODE"), kNone, kNone);
  }
  ASSERT_EQ(handler.count(), 1u);
  EXPECT_THAT(handler.last(), test::IsError({.subSystem = "DBFNTX", .genCode = 24, .subCode = 1011, .fileName = "x.ntx"}));
  EXPECT_NE(handler.last().OsCode, 0);
  EXPECT_EQ(area()->orderCount(), 0u);
}

// Every write of the page layer that fails is kept as "Write error" with
// the OS code, for the order engine to raise with the file's name.
TEST(DbfntxFiles, FailedHeaderAndPageWritesAreWriteErrors) {
  ScratchDir dir;
  Bytes bytes(2048, 0);  // a header block and one empty page with K = 16
  for (uint32_t i = 0; i <= 38; ++i) {
    bytes[1024 + 2 + 2 * i] = static_cast<uint8_t>((80 + 24 * i) & 0xFF);
    bytes[1024 + 3 + 2 * i] = static_cast<uint8_t>((80 + 24 * i) >> 8);
  }
  test::writeBytes("w.ntx", bytes);
  struct Case {
    const char* what;
    std::function<bool(ntx::PageFile&)> write;
  } cases[] = {
      {"full header", [](ntx::PageFile& p) { return p.writeHeader(true); }},
      {"short header", [](ntx::PageFile& p) { return p.writeHeader(false); }},
      {"page", [](ntx::PageFile& p) {
         ntx::PageRef page = p.load(1024);
         return page && p.save(page.get());
       }},
  };
  for (const Case& c : cases) {
    File file;
    int os = 0;
    ASSERT_TRUE(file.open("w.ntx", true, Share::kShared, &os));  // a read-only descriptor
    ntx::Header header;
    header.keySize = 16;
    header.maxItems = ntx::maxItemsFor(16);
    ntx::PageFile pages(std::move(file), header);
    EXPECT_FALSE(c.write(pages)) << c.what;
    EXPECT_EQ(pages.status().genCode, 24) << c.what;
    EXPECT_EQ(pages.status().subCode, 1011) << c.what;
    EXPECT_NE(pages.status().osCode, 0) << c.what;
  }
}

// ---- Lock counts ---------------------------------------------------------------------------

TEST(DbfntxLocksDeathTest, BrokenLockCountsAreUnrecoverable) {
  ScratchDir dir;
  auto pages = [] {
    File file;
    int os = 0;
    file.create("l.ntx", &os);
    ntx::Header header;
    header.keySize = 4;
    header.maxItems = ntx::maxItemsFor(4);
    return std::make_unique<ntx::PageFile>(std::move(file), header);
  };
  EXPECT_EXIT({ auto p = pages(); p->lockRead(); p->lockWrite(); }, ::testing::ExitedWithCode(1),
              "vq_ntxIndexLockWrite: writeLock after readLock\\.");
  EXPECT_EXIT({ auto p = pages(); p->unlockRead(); }, ::testing::ExitedWithCode(1),
              "vq_ntxIndexUnLockRead: bad count of locks\\.");
  EXPECT_EXIT({ auto p = pages(); p->unlockWrite(); }, ::testing::ExitedWithCode(1),
              "vq_ntxIndexUnLockWrite: bad count of locks\\.");
  EXPECT_EXIT({ auto p = pages(); p->lockWrite(); p->lockRead(); p->unlockWrite(); }, ::testing::ExitedWithCode(1),
              "vq_ntxIndexUnLockWrite: writeUnLock before readUnLock\\.");
}

TEST(DbfntxLocks, LocksNest) {
  ScratchDir dir;
  File file;
  int os = 0;
  ASSERT_TRUE(file.create("n.ntx", &os));
  ntx::Header header;
  header.keySize = 4;
  header.maxItems = ntx::maxItemsFor(4);
  ntx::PageFile pages(std::move(file), header);
  pages.lockWrite();
  pages.lockWrite();
  EXPECT_TRUE(pages.unlockWrite());
  EXPECT_EQ(pages.writeLocks(), 1);
  EXPECT_TRUE(pages.unlockWrite());
  pages.lockRead();
  pages.lockRead();
  pages.unlockRead();
  pages.unlockRead();
  EXPECT_EQ(pages.readLocks(), 0);
}

// ---- Key maintenance on a changing table -----------------------------------------------

// Appends, key changes and deletion marks in random order, each written
// back and checked against a plain sorted list and the tree checker.
TEST(DbfntxFiles, RandomChangesOfAnIndexedTableKeepTheIndexExact) {
  NtxEngine engine;
  ScratchDir dir;
  std::mt19937 rng(21);
  auto randomCode = [&] {
    std::string s;
    for (size_t n = 1 + rng() % 3; n > 0; --n) s.push_back(static_cast<char>('a' + rng() % 5));
    return s;
  };
  std::vector<std::string> codes;
  for (int i = 0; i < 60; ++i) codes.push_back(randomCode());
  writeTable("t.dbf", codes, 100);  // K = 100: eight keys a page
  open("t");
  DBCREATEINDEX(txt("t"), txt("CODE"), kNone, kNone);
  auto keyOf = [](std::string code) {
    code.resize(100, ' ');
    return code;
  };
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  std::vector<test::NtxKey> model = test::checkNtxFile("t.ntx").keys;
  auto insert = [&](const std::string& key, uint32_t recno) {
    auto at = std::upper_bound(model.begin(), model.end(), key,
                               [](const std::string& k, const test::NtxKey& e) { return k < e.key; });
    model.insert(at, test::NtxKey{key, recno});
  };
  test::NtxCheckOptions options;
  options.equalKeysInRecordOrder = false;
  DBFNTX* t = area();
  for (int step = 0; step < 1500; ++step) {
    uint32_t count = 0;
    t->recordCount(&count);
    unsigned op = rng() % 10;
    if (op < 3) {
      std::string code = randomCode();
      t->appendBlank();
      writeFieldByName("CODE", txt(code));
      insert(keyOf(code), count + 1);
    } else if (op < 8) {
      uint32_t recno = 1 + rng() % count;
      t->moveTo(recno);
      std::string code = randomCode();
      std::string old = readName("CODE").str();
      writeFieldByName("CODE", txt(code));
      if (old != keyOf(code)) {
        model.erase(std::find(model.begin(), model.end(), test::NtxKey{old, recno}));
        insert(keyOf(code), recno);
      }
    } else {
      t->moveTo(1 + rng() % count);  // a deletion mark changes no key
      t->markDeleted();
    }
    ASSERT_TRUE(t->writeBack());
    test::NtxCheck check = test::checkNtxFile("t.ntx", options);
    ASSERT_EQ(check.error, "") << "step " << step;
    ASSERT_TRUE(check.keys == model) << "step " << step;
  }
  // Seeking finds what the list holds.
  for (const test::NtxKey& k : model) {
    DBSEEK(txt(k.key));
    ASSERT_TRUE(FOUND());
    EXPECT_EQ(readName("CODE").str(), k.key);
  }
}

}  // namespace
}  // namespace cnm
