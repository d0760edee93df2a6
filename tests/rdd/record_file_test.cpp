// The record-file layer: whole records between a table's buffer and its
// file, read through a view, a read-ahead window or a record cache, and
// written through a write-behind run. Each behaviour is checked on every
// way of reading: a view of the file, buffered reads of a table used
// exclusively, and the plain reads of a shared table.
#include "rdd/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rdd/table_test_support.h"
#include "support/read_path.h"

namespace cnm {
namespace {

using test::Bytes;

constexpr uint16_t kHeader = 32 + 32 + 2;  // one field
constexpr uint16_t kLength = 8;            // flag byte + C(7)

// Record n as the fixture holds it: " r" followed by n, left-aligned.
std::string original(uint32_t n) {
  std::string r = " r" + std::to_string(n);
  r.resize(kLength, ' ');
  return r;
}

std::string changed(uint32_t n) {
  std::string r = "*w" + std::to_string(n);
  r.resize(kLength, '.');
  return r;
}

// A table of `count` records, each as original() gives it.
void writeTable(const std::string& path, uint32_t count) {
  std::vector<test::DbfRow> rows;
  for (uint32_t n = 1; n <= count; ++n) rows.push_back({{original(n).substr(1)}});
  test::writeTable(path, {{"CODE", 'C', kLength - 1}}, rows);
}

std::string recordInFile(const std::string& path, uint32_t n) {
  Bytes b = test::readBytes(path);
  size_t at = kHeader + static_cast<size_t>(n - 1) * kLength;
  return at + kLength <= b.size() ? test::text(b, at, kLength) : std::string();
}

enum class Mode { kMapped, kBuffered, kShared };
const char* name(Mode m) { return m == Mode::kMapped ? "mapped" : m == Mode::kBuffered ? "buffered" : "shared"; }
constexpr Mode kModes[] = {Mode::kMapped, Mode::kBuffered, Mode::kShared};

// A record file over t.dbf in one of the modes.
struct Opened {
  File file;
  RecordFile records;
  Opened(Mode mode, uint32_t count, bool readOnly = false) {
    int os = 0;
    bool shared = mode == Mode::kShared;
    EXPECT_TRUE(file.open("t.dbf", readOnly, shared ? Share::kShared : Share::kExclusive, &os));
    records.attach(&file, kHeader, kLength, count, !shared);
    if (mode == Mode::kBuffered) records.dropView();
    // Where views are off (support/read_path.h), "mapped" reads as "buffered".
    EXPECT_EQ(records.mapped(), mode == Mode::kMapped && fileViewsAllowed()) << name(mode);
  }
  std::string read(uint32_t n) {
    std::string out(kLength, '?');
    int os = 0;
    if (!records.read(n, reinterpret_cast<uint8_t*>(out.data()), &os)) return "<failed>";
    return out;
  }
  bool write(uint32_t n, const std::string& bytes) {
    int os = 0;
    return records.write(n, reinterpret_cast<const uint8_t*>(bytes.data()), &os);
  }
};

TEST(RecordFile, AForwardRunAndRandomReadsGiveTheRecordsAsStored) {
  for (Mode mode : kModes) {
    test::ScratchDir dir;
    const uint32_t count = 20000;  // several read-ahead windows
    writeTable("t.dbf", count);
    Opened t(mode, count);
    for (uint32_t n = 1; n <= count; ++n) ASSERT_EQ(t.read(n), original(n)) << name(mode) << " " << n;
    // Random order, each record more than once (the cache serves repeats).
    uint32_t n = 7;
    for (int i = 0; i < 5000; ++i) {
      n = (n * 7919 + 13) % count + 1;
      ASSERT_EQ(t.read(n), original(n)) << name(mode) << " " << n;
    }
    EXPECT_EQ(t.read(count + 1), "<failed>") << name(mode);
  }
}

// A record written is what every later read gives, whether the record was
// in the read-ahead window, in the record cache or in the write-behind run;
// the file gets the same bytes once the run is sent.
TEST(RecordFile, WritesOverlappingTheReadAheadAndTheCacheAreSeenByLaterReads) {
  for (Mode mode : kModes) {
    test::ScratchDir dir;
    writeTable("t.dbf", 5000);
    Opened t(mode, 5000);
    for (uint32_t n = 1; n <= 4; ++n) ASSERT_EQ(t.read(n), original(n));  // a forward run: window 4..
    ASSERT_TRUE(t.write(6, changed(6)));                                 // inside the window
    ASSERT_TRUE(t.write(3, changed(3)));                                 // before it
    EXPECT_EQ(t.read(5), original(5)) << name(mode);
    EXPECT_EQ(t.read(6), changed(6)) << name(mode);
    EXPECT_EQ(t.read(3), changed(3)) << name(mode);
    EXPECT_EQ(t.read(4000), original(4000));  // cached single record
    ASSERT_TRUE(t.write(4000, changed(4000)));
    EXPECT_EQ(t.read(4000), changed(4000)) << name(mode);
    ASSERT_TRUE(t.write(4000, changed(1)));  // the same record again
    EXPECT_EQ(t.read(4000), changed(1)) << name(mode);
    int os = 0;
    ASSERT_TRUE(t.records.flush(&os));
    EXPECT_FALSE(t.records.hasPendingWrites());
    CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
    EXPECT_EQ(recordInFile("t.dbf", 3), changed(3)) << name(mode);
    EXPECT_EQ(recordInFile("t.dbf", 6), changed(6)) << name(mode);
    EXPECT_EQ(recordInFile("t.dbf", 4000), changed(1)) << name(mode);
    EXPECT_EQ(recordInFile("t.dbf", 5), original(5)) << name(mode);
    EXPECT_EQ(t.read(6), changed(6)) << name(mode);
  }
}

// Records written one after another wait in one run; a read of a record in
// the run gives the written bytes, the file does not have them yet, and a
// pass over the file (readRun) sends the run first.
TEST(RecordFile, AWriteBehindRunCutByAReadKeepsItsRecords) {
  for (Mode mode : {Mode::kMapped, Mode::kBuffered}) {
    test::ScratchDir dir;
    writeTable("t.dbf", 100);
    Opened t(mode, 100);
    for (uint32_t n = 10; n <= 12; ++n) ASSERT_TRUE(t.write(n, changed(n)));
    EXPECT_TRUE(t.records.hasPendingWrites());
    EXPECT_EQ(t.read(11), changed(11)) << name(mode);
    EXPECT_EQ(t.read(13), original(13)) << name(mode);
    CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
    EXPECT_EQ(recordInFile("t.dbf", 11), original(11)) << name(mode);  // not sent yet
    // Through a view the unchanged gap joins the run; else the run goes
    // out first and record 15 starts another.
    ASSERT_TRUE(t.write(15, changed(15)));
    EXPECT_EQ(t.read(15), changed(15)) << name(mode);
    std::vector<uint8_t> scratch;
    int os = 0;
    bool writeFailed = true;
    const uint8_t* run = t.records.readRun(9, 8, &scratch, &os, &writeFailed);
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(writeFailed);
    std::string got(reinterpret_cast<const char*>(run), 8 * kLength);
    EXPECT_EQ(got, original(9) + changed(10) + changed(11) + changed(12) + original(13) + original(14) +
                       changed(15) + original(16))
        << name(mode);
    EXPECT_FALSE(t.records.hasPendingWrites());
    for (uint32_t n : {10u, 11u, 12u, 15u}) EXPECT_EQ(recordInFile("t.dbf", n), changed(n)) << name(mode);
    EXPECT_EQ(recordInFile("t.dbf", 14), original(14)) << name(mode);
  }
}

// A write that fails (the disk is full past the file's end) keeps the run:
// its records are still read back as written and go out once the disk has
// room again; records 1 .. recordsInFile() stay those wholly in the file.
TEST(RecordFile, AFailedWriteKeepsTheRun) {
  CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  for (Mode mode : {Mode::kMapped, Mode::kBuffered}) {
    test::ScratchDir dir;
    writeTable("t.dbf", 10);
    Opened t(mode, 10);
    for (uint32_t n = 11; n <= 13; ++n) ASSERT_TRUE(t.write(n, changed(n)));  // appended records
    int os = 0;
    {
      test::FileSizeLimit full(kHeader + 11 * kLength + 3);  // room for record 11 and part of 12
      EXPECT_FALSE(t.records.flush(&os)) << name(mode);
      EXPECT_NE(os, 0);
    }
    EXPECT_TRUE(t.records.hasPendingWrites()) << name(mode);
    EXPECT_EQ(t.records.recordsInFile(), 11u) << name(mode);
    EXPECT_EQ(t.read(12), changed(12)) << name(mode);
    EXPECT_EQ(t.read(13), changed(13)) << name(mode);
    ASSERT_TRUE(t.records.flush(&os)) << name(mode);
    EXPECT_EQ(t.records.recordsInFile(), 13u);
    for (uint32_t n = 11; n <= 13; ++n) EXPECT_EQ(recordInFile("t.dbf", n), changed(n)) << name(mode);
  }
}

// Another process cuts the file short while it is open (and mapped): the
// records it lost cannot be read (no crash), the ones left still can. (A
// record read before stays in the cache of buffered reads: in exclusive use
// nobody else is to change the file.)
TEST(RecordFile, AFileCutShortWhileOpenGivesAFailedRead) {
  CNM_SKIP_WITHOUT_FORK();
  for (Mode mode : kModes) {
    test::ScratchDir dir;
    writeTable("t.dbf", 3000);
    Opened t(mode, 3000);
    ASSERT_EQ(t.read(2400), original(2400));  // the view's pages are in use
    ASSERT_EQ(test::exitCodeOfChild([] {
                std::error_code ec;
                std::filesystem::resize_file("t.dbf", kHeader + 1000 * kLength, ec);
                return ec ? 1 : 0;
              }),
              0);
    EXPECT_EQ(t.read(2999), "<failed>") << name(mode);
    EXPECT_EQ(t.read(2500), "<failed>") << name(mode);
    EXPECT_EQ(t.read(1000), original(1000)) << name(mode);
    EXPECT_EQ(t.read(5), original(5)) << name(mode);
  }
}

// A file that grows past its view (records added by a write of its own, or
// through another descriptor) is mapped again to read them.
TEST(RecordFile, AFileThatGrowsIsMappedAgain) {
  CNM_SKIP_WITHOUT_FILE_VIEWS();
  test::ScratchDir dir;
  writeTable("t.dbf", 10);
  Opened t(Mode::kMapped, 10);
  ASSERT_EQ(t.read(10), original(10));
  {
    // The table holds the exclusive lock: write through an open of its own.
    std::string more;
    for (uint32_t n = 11; n <= 2000; ++n) more += changed(n);
    ASSERT_TRUE(test::writeBytesAt("t.dbf", kHeader + 10 * kLength, more));
  }
  EXPECT_EQ(t.read(1999), changed(1999));
  EXPECT_TRUE(t.records.mapped());
  EXPECT_EQ(t.read(2001), "<failed>");
}

}  // namespace
}  // namespace cnm
