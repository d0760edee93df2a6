// The record-file layer: whole records between a table's buffer and its
// file, read through a view, the record cache or one read per record, and
// written through a write-behind run. Each behaviour is checked on every
// read path: a view of the file (where views are allowed), the cached
// reads of a table used exclusively without a view (views turned off, as
// in the Windows build), and the direct reads of a shared table.
#include "rdd/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

// The modes to run: a view only where views are allowed in this run.
std::vector<Mode> modes(std::initializer_list<Mode> wanted = {Mode::kMapped, Mode::kBuffered, Mode::kShared}) {
  std::vector<Mode> out;
  for (Mode m : wanted)
    if (m != Mode::kMapped || fileViewsAllowed()) out.push_back(m);
  return out;
}

// A record file over t.dbf in one of the modes. The buffered mode opens
// with views turned off for the process, as a run without views does.
struct Opened {
  File file;
  RecordFile records;
  RecordFailure failure;
  Opened(Mode mode, uint32_t count, bool readOnly = false) {
    int os = 0;
    bool shared = mode == Mode::kShared;
    EXPECT_TRUE(file.open("t.dbf", readOnly, shared ? Share::kShared : Share::kExclusive, &os));
    bool allowed = fileViewsAllowed();
    if (mode == Mode::kBuffered) allowFileViews(false);
    records.attach(&file, kHeader, kLength, count, !shared);
    allowFileViews(allowed);
    EXPECT_EQ(records.mapped(), mode == Mode::kMapped) << name(mode);
  }
  std::string read(uint32_t n) {
    std::string out(kLength, '?');
    if (!records.read(n, reinterpret_cast<uint8_t*>(out.data()), &failure)) return "<failed>";
    return out;
  }
  bool write(uint32_t n, const std::string& bytes) {
    return records.write(n, reinterpret_cast<const uint8_t*>(bytes.data()), &failure);
  }
  bool flush() { return records.flush(&failure); }
  // Bytes from .. from + size - 1 of record n, read alone.
  std::string readPart(uint32_t n, size_t from, size_t size) {
    std::string out(size, '?');
    if (!records.readPart(n, from, size, reinterpret_cast<uint8_t*>(out.data()), &failure)) return "<failed>";
    return out;
  }
  // The same bytes taken where they lie (the bytes of the last take).
  std::string takePart(uint32_t n, size_t from, size_t size) {
    std::string out = "<not taken>";
    std::vector<uint8_t> scratch;
    auto take = [&](const uint8_t* bytes) { out.assign(reinterpret_cast<const char*>(bytes), size); };
    if (!records.takePart(n, from, size, &scratch, &failure, take)) return "<failed>";
    return out;
  }
  // Records first .. first + count - 1 as a pass over the table reads them.
  std::string readRun(uint32_t first, uint32_t count) {
    std::vector<uint8_t> scratch;
    const uint8_t* run = records.readRun(first, count, &scratch, &failure);
    return run ? std::string(reinterpret_cast<const char*>(run), static_cast<size_t>(count) * kLength) : "<failed>";
  }
};

// Overwrites record n in the file through a descriptor of its own (the
// table holds the exclusive lock), as no other open may: what a read gives
// afterwards tells whether it came from a copy.
void overwriteBehindItsBack(uint32_t n, const std::string& bytes) {
  ASSERT_TRUE(test::writeBytesAt("t.dbf", kHeader + static_cast<uint64_t>(n - 1) * kLength, bytes));
}

TEST(RecordFile, AForwardRunAndRandomReadsGiveTheRecordsAsStored) {
  for (Mode mode : modes()) {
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

// A part of a record (a field) read alone gives the bytes a whole read
// gives, wherever the record is: read ahead or not, in the cache, changed
// and waiting in the write-behind run, sent to the file; past the table's
// end it fails.
TEST(RecordFile, APartReadAloneIsTheBytesOfTheWholeRecord) {
  const struct {
    size_t from, size;
  } parts[] = {{0, 1}, {1, 7}, {2, 3}, {7, 1}, {0, kLength}};
  for (Mode mode : modes()) {
    SCOPED_TRACE(name(mode));
    test::ScratchDir dir;
    const uint32_t count = 20000;
    writeTable("t.dbf", count);
    Opened t(mode, count);
    for (uint32_t n : {1u, 9000u, 17u, count})
      for (auto p : parts) EXPECT_EQ(t.readPart(n, p.from, p.size), original(n).substr(p.from, p.size)) << n;
    ASSERT_TRUE(t.write(9000, changed(9000)));
    for (auto p : parts) EXPECT_EQ(t.readPart(9000, p.from, p.size), changed(9000).substr(p.from, p.size));
    ASSERT_TRUE(t.flush());
    for (auto p : parts) EXPECT_EQ(t.readPart(9000, p.from, p.size), changed(9000).substr(p.from, p.size));
    EXPECT_EQ(t.readPart(count + 1, 1, 2), "<failed>");
  }
}

// `check` of a table of `count` records written anew (by `write`, else as
// writeTable() writes it) and opened in each mode in turn.
template <class Write, class Check>
void inEachMode(uint32_t count, Write write, Check check) {
  for (Mode mode : modes()) {
    SCOPED_TRACE(name(mode));
    test::ScratchDir dir;
    write("t.dbf", count);
    Opened t(mode, count);
    check(t);
  }
}

template <class Check>
void inEachMode(uint32_t count, Check check) {
  inEachMode(count, [](const std::string& path, uint32_t rows) { writeTable(path, rows); }, check);
}

// A part taken where it lies is what a part read alone gives: the record
// as stored, changed in the write-behind run, sent; past the end a failure.
TEST(RecordFile, APartTakenWhereItLiesIsThePartReadAlone) {
  const uint32_t count = 20000;
  inEachMode(count, [&](Opened& t) {
    auto bothGive = [&](uint32_t n, const std::string& record) {
      for (size_t from : {0u, 1u, 5u})
        for (size_t size = 1; from + size <= kLength; size += 3) {
          EXPECT_EQ(t.takePart(n, from, size), record.substr(from, size)) << n << " " << from << " " << size;
          EXPECT_EQ(t.readPart(n, from, size), record.substr(from, size)) << n << " " << from << " " << size;
        }
    };
    for (uint32_t n : {1u, 9000u, 17u, count}) bothGive(n, original(n));
    ASSERT_TRUE(t.write(9000, changed(9000)));
    bothGive(9000, changed(9000));
    ASSERT_TRUE(t.flush());
    bothGive(9000, changed(9000));
    EXPECT_EQ(t.takePart(count + 1, 1, 2), "<failed>");
  });
}

// A record written is what every later read gives, whether the record was
// in a window read ahead, in the record cache or in the write-behind run,
// before the run was sent and after; the file gets the same bytes once the
// run is sent. The table spans several windows (8,192 records each).
TEST(RecordFile, WritesOverlappingTheReadAheadAndTheCacheAreSeenByLaterReads) {
  for (Mode mode : modes()) {
    SCOPED_TRACE(name(mode));
    test::ScratchDir dir;
    const uint32_t count = 30000;
    writeTable("t.dbf", count);
    Opened t(mode, count);
    for (uint32_t n = 1; n <= 4; ++n) ASSERT_EQ(t.read(n), original(n));  // a forward run: a window from 3
    ASSERT_TRUE(t.write(6, changed(6)));                                 // inside the window
    ASSERT_TRUE(t.write(3, changed(3)));                                 // the window's first record
    EXPECT_EQ(t.read(5), original(5));
    EXPECT_EQ(t.read(6), changed(6));
    EXPECT_EQ(t.read(3), changed(3));
    EXPECT_EQ(t.read(4000), original(4000));
    ASSERT_TRUE(t.write(4000, changed(4000)));
    EXPECT_EQ(t.read(4000), changed(4000));
    ASSERT_TRUE(t.write(4000, changed(1)));  // the same record again
    EXPECT_EQ(t.read(4000), changed(1));

    // Past the first window: record 20,000 waits in the run while a
    // forward pass reads a window over it from the file, which still has
    // the old bytes; after the run is sent, the copies read give the new.
    EXPECT_EQ(t.read(29500), original(29500));  // kept at random
    ASSERT_TRUE(t.write(20000, changed(20000)));
    CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
    EXPECT_EQ(recordInFile("t.dbf", 20000), mode == Mode::kShared ? changed(20000) : original(20000));
    for (uint32_t n = 19990; n <= 20010; ++n) ASSERT_EQ(t.read(n), n == 20000 ? changed(n) : original(n)) << n;
    ASSERT_TRUE(t.write(20005, changed(20005)));  // joins the run
    ASSERT_TRUE(t.write(29500, changed(29500)));  // too far: the run goes out first
    EXPECT_EQ(recordInFile("t.dbf", 20005), changed(20005));
    ASSERT_TRUE(t.flush());
    EXPECT_FALSE(t.records.hasPendingWrites());
    for (uint32_t n : {3u, 6u, 20000u, 20005u, 29500u}) EXPECT_EQ(recordInFile("t.dbf", n), changed(n)) << n;
    EXPECT_EQ(recordInFile("t.dbf", 4000), changed(1));
    EXPECT_EQ(recordInFile("t.dbf", 5), original(5));

    // Served after the flush: the cached path from its copies (the file
    // changed behind its back does not show), the others from the file.
    for (uint32_t n : {6u, 4000u, 20000u, 20005u, 20009u, 29500u}) overwriteBehindItsBack(n, std::string(kLength, 'J'));
    bool copies = mode == Mode::kBuffered;
    EXPECT_EQ(t.read(6), copies ? changed(6) : std::string(kLength, 'J'));
    EXPECT_EQ(t.read(4000), copies ? changed(1) : std::string(kLength, 'J'));
    EXPECT_EQ(t.read(20000), copies ? changed(20000) : std::string(kLength, 'J'));
    EXPECT_EQ(t.read(20005), copies ? changed(20005) : std::string(kLength, 'J'));
    EXPECT_EQ(t.read(20009), copies ? original(20009) : std::string(kLength, 'J'));
    EXPECT_EQ(t.read(29500), copies ? changed(29500) : std::string(kLength, 'J'));
  }
}

// Records written one after another wait in one run; a read of a record in
// the run gives the written bytes, the file does not have them yet, and a
// pass over the file (readRun) sends the run first.
TEST(RecordFile, AWriteBehindRunCutByAReadKeepsItsRecords) {
  for (Mode mode : modes({Mode::kMapped, Mode::kBuffered})) {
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
    const uint8_t* run = t.records.readRun(9, 8, &scratch, &t.failure);
    ASSERT_NE(run, nullptr);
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
// The failure names the first record whose bytes did not reach the file,
// also when the write that found it was that of a later record.
TEST(RecordFile, AFailedWriteKeepsTheRunAndNamesTheRecordThatFailed) {
  CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  for (Mode mode : modes({Mode::kMapped, Mode::kBuffered})) {
    SCOPED_TRACE(name(mode));
    test::ScratchDir dir;
    writeTable("t.dbf", 10);
    Opened t(mode, 10);
    for (uint32_t n = 11; n <= 13; ++n) ASSERT_TRUE(t.write(n, changed(n)));  // appended records
    {
      test::FileSizeLimit full(kHeader + 11 * kLength + 3);  // room for record 11 and part of 12
      EXPECT_FALSE(t.flush());
      EXPECT_NE(t.failure.osCode, 0);
      EXPECT_TRUE(t.failure.write);
      EXPECT_EQ(t.failure.record, 12u);
      // Record 3 cannot join the run, which must go out first: its write
      // fails on record 12's bytes.
      EXPECT_FALSE(t.write(3, changed(3)));
      EXPECT_TRUE(t.failure.write);
      EXPECT_EQ(t.failure.record, 12u);
    }
    EXPECT_TRUE(t.records.hasPendingWrites());
    EXPECT_EQ(t.records.recordsInFile(), 11u);
    EXPECT_EQ(t.read(12), changed(12));
    EXPECT_EQ(t.read(13), changed(13));
    EXPECT_EQ(t.read(3), original(3));  // not stored
    ASSERT_TRUE(t.flush());
    EXPECT_EQ(t.records.recordsInFile(), 13u);
    for (uint32_t n = 11; n <= 13; ++n) EXPECT_EQ(recordInFile("t.dbf", n), changed(n));
  }
}

// In shared use every record goes out at once: a failed write is the
// record's own.
TEST(RecordFile, AFailedWriteInSharedUseNamesItsOwnRecord) {
  CNM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  test::ScratchDir dir;
  writeTable("t.dbf", 10);
  Opened t(Mode::kShared, 10);
  test::FileSizeLimit full(kHeader + 10 * kLength + 1);
  EXPECT_TRUE(t.write(4, changed(4)));
  EXPECT_FALSE(t.write(11, changed(11)));
  EXPECT_TRUE(t.failure.write);
  EXPECT_EQ(t.failure.record, 11u);
  EXPECT_NE(t.failure.osCode, 0);
}

// Another process cuts the file short while it is open (and mapped): the
// records it lost cannot be read (no crash), the ones left still can. (A
// record read before stays in the cache of buffered reads: in exclusive use
// nobody else is to change the file.)
TEST(RecordFile, AFileCutShortWhileOpenGivesAFailedRead) {
  CNM_SKIP_WITHOUT_OUTSIDE_CUT();
  for (Mode mode : modes()) {
    test::ScratchDir dir;
    writeTable("t.dbf", 3000);
    Opened t(mode, 3000);
    ASSERT_EQ(t.read(2400), original(2400));  // the view's pages are in use
    ASSERT_TRUE(test::cutFromOutside("t.dbf", kHeader + 1000 * kLength));
    EXPECT_EQ(t.read(2999), "<failed>") << name(mode);
    EXPECT_EQ(t.read(2500), "<failed>") << name(mode);
    EXPECT_EQ(t.read(1000), original(1000)) << name(mode);
    EXPECT_EQ(t.read(5), original(5)) << name(mode);
  }
}

// The file cut short within the last page of the view: the records it
// lost read as zeros from the view with no fault at all, and must still be
// failed reads (asked of the file's length), also a record cut in two; the
// records before the cut read as before. Nothing was read from the lost
// part before the cut, so no copy stands in for it.
TEST(RecordFile, AFileCutShortWithinItsLastPageGivesAFailedRead) {
  CNM_SKIP_WITHOUT_OUTSIDE_CUT();
  for (Mode mode : modes()) {
    SCOPED_TRACE(name(mode));
    test::ScratchDir dir;
    writeTable("t.dbf", 3000);  // 24,067 bytes: pages 0 to 5
    Opened t(mode, 3000);
    ASSERT_EQ(t.read(10), original(10));
    constexpr uint64_t cut = kHeader + 2800 * kLength + 4;  // in page 5, record 2801 cut in two
    ASSERT_EQ(cut / 4096, (kHeader + 3000 * kLength) / 4096);
    ASSERT_TRUE(test::cutFromOutside("t.dbf", cut));
    EXPECT_EQ(t.read(2900), "<failed>");
    EXPECT_EQ(t.read(2801), "<failed>");
    // A part read alone fails the same way, even one the cut left.
    EXPECT_EQ(t.readPart(2801, 1, 3), "<failed>");
    EXPECT_EQ(t.readPart(2900, 1, 3), "<failed>");
    EXPECT_EQ(t.readPart(2800, 1, 3), original(2800).substr(1, 3));
    EXPECT_EQ(t.read(2800), original(2800));
    EXPECT_EQ(t.read(2000), original(2000));
  }
}

// The file cut short while open: a part taken where it lies from a page
// the file lost (beyond its new last page, or zeros within it) is a failed
// read, as the part read alone is; the parts the cut left are taken.
TEST(RecordFile, APartTakenFromWhatTheFileLostIsAFailedRead) {
  CNM_SKIP_WITHOUT_OUTSIDE_CUT();
  inEachMode(3000, [](Opened& t) {
    ASSERT_EQ(t.read(10), original(10));
    constexpr uint64_t cut = kHeader + 1000 * kLength + 4;  // record 1001 cut in two
    ASSERT_TRUE(test::cutFromOutside("t.dbf", cut));
    EXPECT_EQ(t.takePart(2999, 1, 3), "<failed>");  // the first read of a lost page
    EXPECT_EQ(t.takePart(1001, 1, 3), "<failed>");
    EXPECT_EQ(t.takePart(1000, 1, 3), original(1000).substr(1, 3));
    EXPECT_EQ(t.takePart(5, 0, kLength), original(5));
  });
}

// ---- Records that end in a zero byte ----------------------------------------------------
//
// A character field padded with NUL bytes (as some writers pad them), or an
// integer, date or binary field last, ends the record in 0: what a view
// also reads past a file cut short under it.

// Record n of such a table: " r" and n, then NUL bytes.
std::string endingInZero(uint32_t n) {
  std::string r = " r" + std::to_string(n);
  r.resize(kLength, '\0');
  return r;
}

// A table of `count` records as `record` gives them, with the end-of-file
// mark 0x1A after them or without it.
template <class Record>
void writeRecords(const std::string& path, uint32_t count, Record record, bool endMark) {
  test::DbfBytes t;
  t.fields = {{"CODE", 'C', kLength - 1}};
  for (uint32_t n = 1; n <= count; ++n) t.records.push_back(record(n));
  t.trailer = endMark ? "\x1A" : "";
  t.write(path);
}

void writeZeroEndedTable(const std::string& path, uint32_t count) {
  writeRecords(path, count, endingInZero, true);
}

// Records that end in 0 read as stored on every way a record is read (whole,
// a part, a part where it lies, a pass, the records joining a write-behind
// run), and reading them from a view asks nothing of the system: a record
// is shown to be in the file by the flag byte of the next one (never 0),
// the last by the end mark after it.
TEST(RecordFile, RecordsEndingInZeroAreReadWithoutAskingTheFilesLength) {
  const uint32_t count = 3000;
  inEachMode(count, writeZeroEndedTable, [&](Opened& t) {
    unsigned asked = t.records.viewLengthQueries();
    for (uint32_t n = 1; n <= count; ++n) ASSERT_EQ(t.read(n), endingInZero(n)) << n;
    for (uint32_t n : {1u, 1234u, 17u, count}) {
      EXPECT_EQ(t.readPart(n, 4, 4), endingInZero(n).substr(4, 4)) << n;
      EXPECT_EQ(t.takePart(n, 1, kLength - 1), endingInZero(n).substr(1)) << n;
    }
    std::string all;
    for (uint32_t n = 1; n <= count; ++n) all += endingInZero(n);
    EXPECT_EQ(t.readRun(1, count), all);
    EXPECT_EQ(t.readRun(100, 50), all.substr(99 * kLength, 50 * kLength));
    // Records 11 .. 19 join the run between the two written, as in the file.
    ASSERT_TRUE(t.write(10, changed(10)));
    ASSERT_TRUE(t.write(20, changed(20)));
    ASSERT_TRUE(t.flush());
    for (uint32_t n = 9; n <= 21; ++n) EXPECT_EQ(t.read(n), n % 10 == 0 ? changed(n) : endingInZero(n)) << n;
    EXPECT_EQ(t.records.viewLengthQueries(), asked);
  });
}

// The last record of a table is shown by the end mark after it, or by its
// own last byte. Without the mark, a last record that ends in 0 has nothing
// in the view to show it: each read of it through a view asks the file's
// length, once; the record before it is shown by its flag byte.
TEST(RecordFile, TheLastRecordIsShownByTheEndMarkOrByItsOwnLastByte) {
  const struct {
    const char* table;
    bool endsInZero, endMark;
    unsigned askedPerRead;  // through a view
  } cases[] = {
      {"ending in 0, with the end mark", true, true, 0},
      {"ending in 0, without the end mark", true, false, 1},
      {"ending in a blank, without the end mark", false, false, 0},
  };
  const uint32_t count = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    auto record = [&](uint32_t n) { return c.endsInZero ? endingInZero(n) : original(n); };
    auto write = [&](const std::string& path, uint32_t rows) { writeRecords(path, rows, record, c.endMark); };
    inEachMode(count, write, [&](Opened& t) {
      unsigned perRead = t.records.mapped() ? c.askedPerRead : 0;
      unsigned asked = t.records.viewLengthQueries();
      EXPECT_EQ(t.read(count - 1), record(count - 1));
      EXPECT_EQ(t.records.viewLengthQueries(), asked);
      EXPECT_EQ(t.read(count), record(count));
      EXPECT_EQ(t.records.viewLengthQueries(), asked + perRead);
      EXPECT_EQ(t.readPart(count, 1, 3), record(count).substr(1, 3));
      EXPECT_EQ(t.records.viewLengthQueries(), asked + 2 * perRead);
      EXPECT_EQ(t.takePart(count, 2, 6), record(count).substr(2, 6));
      EXPECT_EQ(t.records.viewLengthQueries(), asked + 3 * perRead);
      EXPECT_EQ(t.readRun(count - 1, 2), record(count - 1) + record(count));
      EXPECT_EQ(t.records.viewLengthQueries(), asked + 4 * perRead);
      EXPECT_EQ(t.read(count + 1), "<failed>");
    });
  }
}

// The file cut short by another process right after a record that ends in
// 0, or within that record's zeros (the view then shows the record as it
// was): whatever way the lost record is read first, it is a failed read,
// not zeros taken for a record; the records the cut left read as stored.
// The cuts lie in the view's last page (the zeros alone tell) and in a page
// before it (the pages past the cut fault).
TEST(RecordFile, AFileCutShortAfterARecordEndingInZeroGivesAFailedRead) {
  CNM_SKIP_WITHOUT_FORK();
  const uint32_t count = 3000;  // 24,066 bytes: pages 0 to 5
  auto end = [](uint32_t n) { return kHeader + static_cast<uint64_t>(n) * kLength; };
  const struct {
    const char* where;
    uint64_t cut;
    uint32_t lastLeft;  // the last record wholly left
  } cuts[] = {
      {"after record 2900, in the last page", end(2900), 2900},
      {"in the zeros of record 2900, in the last page", end(2900) - 2, 2899},
      {"after record 1000, in page 1", end(1000), 1000},
      {"in the zeros of record 1000, in page 1", end(1000) - 1, 999},
  };
  const struct {
    const char* way;
    std::function<bool(Opened&, uint32_t)> fails;  // a read of record n
  } firstReads[] = {
      {"read", [](Opened& t, uint32_t n) { return t.read(n) == "<failed>"; }},
      {"readPart", [](Opened& t, uint32_t n) { return t.readPart(n, 1, 3) == "<failed>"; }},
      {"takePart", [](Opened& t, uint32_t n) { return t.takePart(n, 2, 3) == "<failed>"; }},
      {"readRun", [](Opened& t, uint32_t n) { return t.readRun(n - 1, 2) == "<failed>"; }},
  };
  ASSERT_EQ(end(2900) / 4096, end(count) / 4096);
  ASSERT_LT(end(1000) / 4096, end(count) / 4096);
  for (const auto& c : cuts)
    for (const auto& first : firstReads) {
      SCOPED_TRACE(std::string(c.where) + ", read first by " + first.way);
      inEachMode(count, writeZeroEndedTable, [&](Opened& t) {
        ASSERT_EQ(t.read(10), endingInZero(10));
        uint64_t cut = c.cut;
        ASSERT_EQ(test::exitCodeOfChild([cut] {
                    std::error_code ec;
                    std::filesystem::resize_file("t.dbf", cut, ec);
                    return ec ? 1 : 0;
                  }),
                  0);
        EXPECT_TRUE(first.fails(t, c.lastLeft + 1));
        EXPECT_EQ(t.read(c.lastLeft + 1), "<failed>");
        EXPECT_EQ(t.read(c.lastLeft), endingInZero(c.lastLeft));
        EXPECT_EQ(t.takePart(c.lastLeft, 1, kLength - 1), endingInZero(c.lastLeft).substr(1));
        EXPECT_EQ(t.readRun(c.lastLeft - 1, 2), endingInZero(c.lastLeft - 1) + endingInZero(c.lastLeft));
        EXPECT_EQ(t.read(5), endingInZero(5));
      });
    }
}

// A file that grows past what its view knew (records added by a write of
// its own, or through another descriptor) is covered without mapping it
// again, and beyond the reservation by a new mapping.
TEST(RecordFile, AFileThatGrowsIsCoveredByItsView) {
  CNM_SKIP_WITHOUT_FILE_VIEWS();
  test::ScratchDir dir;
  writeTable("t.dbf", 10);
  Opened t(Mode::kMapped, 10);
  ASSERT_EQ(t.read(10), original(10));
  // The table holds the exclusive lock: write through a plain descriptor.
  CNM_SKIP_WHERE_A_HELD_FILE_CANNOT_BE_OPENED_AGAIN();
  std::string more;
  for (uint32_t n = 11; n <= 2000; ++n) more += changed(n);
  overwriteBehindItsBack(11, more);
  EXPECT_EQ(t.read(1999), changed(1999));
  EXPECT_TRUE(t.records.mapped());
  EXPECT_EQ(t.read(2001), "<failed>");
  std::string far(kLength, 'F');
  overwriteBehindItsBack(400000, far);  // 3.2 MB: past the reservation
  EXPECT_EQ(t.read(400000), far);
  EXPECT_EQ(t.read(1999), changed(1999));
  EXPECT_TRUE(t.records.mapped());
}

// A file grown by the table's own writes (records appended and sent) is
// read wherever each record lies: in the view, in a new mapping once the
// file has outgrown the old one, or from the file where no mapping covers
// it yet; past the file's end a read fails.
TEST(RecordFile, RecordsAppendedAndSentAreReadWhereverTheyLie) {
  inEachMode(10, [](Opened& t) {
    ASSERT_EQ(t.read(10), original(10));
    const bool mapped = t.records.mapped();
    for (uint32_t last : {2000u, 40000u}) {  // 16 KB, then 320 KB
      for (uint32_t n = t.records.recordsInFile() + 1; n <= last; ++n) ASSERT_TRUE(t.write(n, changed(n)));
      ASSERT_TRUE(t.flush());
      for (uint32_t n : {last, last - 1, 11u, 5u, 1u}) EXPECT_EQ(t.read(n), n > 10 ? changed(n) : original(n)) << n;
      EXPECT_EQ(t.read(last + 1), "<failed>");
      EXPECT_EQ(t.records.mapped(), mapped);
    }
  });
}

// The file's end set by its table (the header write): a file cut shorter
// loses its view for the cut and is read through a view again after it;
// the records it kept read as before, the ones it lost are failed reads.
// A file that grows keeps its view.
TEST(RecordFile, AFileCutToItsEndByItsTableReadsWhatItKept) {
  inEachMode(3000, [](Opened& t) {
    ASSERT_EQ(t.read(2999), original(2999));  // the view's pages are in use
    const bool mapped = t.records.mapped();
    int os = 0;
    ASSERT_TRUE(t.records.setFileEnd(kHeader + 1000 * kLength, &os)) << os;
    EXPECT_EQ(std::filesystem::file_size("t.dbf"), uint64_t{kHeader} + 1000 * kLength);
    EXPECT_EQ(t.records.mapped(), mapped);
    EXPECT_EQ(t.read(1000), original(1000));
    EXPECT_EQ(t.read(1001), "<failed>");
    EXPECT_EQ(t.read(5), original(5));
    ASSERT_TRUE(t.records.setFileEnd(kHeader + 1000 * kLength + 1, &os)) << os;
    EXPECT_EQ(std::filesystem::file_size("t.dbf"), uint64_t{kHeader} + 1000 * kLength + 1);
    EXPECT_EQ(t.records.mapped(), mapped);
    EXPECT_EQ(t.read(999), original(999));
  });
}

}  // namespace
}  // namespace cnm
