// The records of an open table file, as whole records: where each lies,
// reading and writing them, and the counts that tell which of them the
// file holds. DBF keeps the cursor and the one-record buffer; everything
// between that buffer and the file is here.
//
//   record n (1-based) lies at headerLength + (n - 1) * recordLength,
//   computed in 64 bits (see dbf_format.h for the file layout).
//
// How records are read, fastest first:
//   - from a read-only view of the whole file (FileView) when the table is
//     used exclusively and the file can be mapped: no system call at all;
//     the view is mapped again when the file has grown past it;
//   - otherwise from a window of records read ahead in one call (up to
//     64 KB, and no further than the file's last record) while reads move
//     forward one record at a time, and from a
//     small two-way cache of single records (bounded by the file's size
//     and 4 MB), exclusive use only;
//   - otherwise one read per record (always so in shared use).
// Records written but not yet sent (below) are read from the run itself.
// A file cut short by another process while mapped reads as a failed read:
// the lost pages through the view's fault handling (FileView), the page
// where the file now ends by its zeros (a record from the view that starts
// or ends in a zero byte is read from the file instead).
//
// How records are written: in exclusive use, records that follow one
// another are gathered into one write of up to 64 KB (the write-behind
// run), sent when the run cannot grow, before the file is read around it
// (readRun), at flush() and by the table's header write. A record is
// always written whole. In shared use every record is written at once.
//
// Failures are not raised here: each operation reports the OS code and
// leaves the raising to the table driver.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/file_view.h"

namespace cnm {

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Starts serving the records of `file` (open, owned by the caller, which
  // keeps it open until detach). `recordsInFile`: the records wholly in the
  // file now. `exclusive`: no other open can change the file, so reads may
  // be mapped, read ahead and cached, and writes gathered.
  // REQUIRES: recordLength >= 1.
  void attach(File* file, uint16_t headerLength, uint16_t recordLength, uint32_t recordsInFile, bool exclusive);
  // Forgets the file, the view, the caches and any records not yet sent,
  // without writing anything.
  void detach();
  bool attached() const { return file_ != nullptr; }

  uint16_t headerLength() const { return headerLength_; }
  uint16_t recordLength() const { return recordLength_; }
  // File position of record n, in 64 bits. REQUIRES: n >= 1.
  uint64_t offsetOf(uint32_t n) const { return headerLength_ + static_cast<uint64_t>(recordLength_) * (n - 1); }

  // Records 1 .. recordsInFile() are wholly in the file (counting the ones
  // still in the write-behind run as sent only once they are). A header
  // written after a failed write counts no more than these.
  uint32_t recordsInFile() const { return fileRecords_; }
  // Told by the table after it set the file's end (header write, create).
  void setRecordsInFile(uint32_t count) { fileRecords_ = count; }

  // Copies record n whole into `out` (recordLength bytes). False when it
  // cannot be read whole: *osCode is the OS error, 0 for a file too short.
  // REQUIRES: attached(), n >= 1.
  bool read(uint32_t n, uint8_t* out, int* osCode);
  // A hint that record n is about to be read: when it lies in the view,
  // the processor starts fetching it, so that a record reached at random
  // (by a seek) is on its way while the caller still works. Reads nothing
  // and changes nothing.
  void prefetch(uint32_t n) const {
    uint64_t at = offsetOf(n);
    if (!view_.isMapped() || !view_.covers(at, recordLength_)) return;
    for (uint64_t line = at & ~uint64_t{63}; line < at + recordLength_; line += 64)
      __builtin_prefetch(view_.data() + line);
  }
  // Records first .. first + count - 1 as they are in the file, for a pass
  // over the table, copied into *scratch (from the view, or by one read);
  // gives scratch->data(). Sends the write-behind run first. Null on failure (*osCode as
  // for read; a write failure of the run is reported the same way, with
  // *writeFailed set). REQUIRES: attached(), first >= 1, count >= 1.
  const uint8_t* readRun(uint32_t first, uint32_t count, std::vector<uint8_t>* scratch, int* osCode,
                         bool* writeFailed);

  // Stores record n whole: into the write-behind run (exclusive use) or
  // straight into the file (shared use). Every later read sees the bytes.
  // False with *osCode when a write failed (sending the run to make room,
  // or the record's own write in shared use): the record is then not
  // stored, and the run keeps every record it held. REQUIRES: attached(),
  // n >= 1.
  bool write(uint32_t n, const uint8_t* bytes, int* osCode);
  // Sends the write-behind run in one write. The records that went out
  // whole leave the run; on failure the rest stay (and *osCode is set).
  bool flush(int* osCode);
  // Whether bytes reached the file since the last call (for the commit to
  // disk); clears the mark.
  bool takeWritten();
  // Best effort when the process must end at once: sends the records the
  // run wholly holds, reporting nothing.
  void sendWhatIsWhole();
  // Forgets the write-behind run without writing it.
  void dropWrites();
  bool hasPendingWrites() const { return pendingCount_ != 0; }

  // Whether reads come from a view of the file.
  bool mapped() const { return view_.isMapped(); }
  // Drops the view: reads go to the file from now on (as where no view can
  // be made). For tests of the buffered reads.
  void dropView() { view_.unmap(); }

 private:
  bool pendingHolds(uint32_t n) const { return pendingCount_ != 0 && n >= pendingFirst_ && n - pendingFirst_ < pendingCount_; }
  bool pendingOverlaps(uint32_t first, uint32_t count) const {
    return pendingCount_ != 0 && first < pendingFirst_ + pendingCount_ && pendingFirst_ < first + count;
  }
  // A read through the view: true when served (*ok tells whether it
  // succeeded); false when there is no usable view.
  bool readMapped(uint64_t offset, size_t n, uint8_t* out, bool* ok);
  bool readUnmapped(uint32_t n, uint8_t* out, int* osCode);
  bool endsInZero(const uint8_t* record) const;
  void refreshCopies(uint32_t n, const uint8_t* bytes);
  const uint8_t* cachedCopy(uint32_t n);
  void keepCopy(uint32_t n, const uint8_t* bytes);

  File* file_ = nullptr;
  FileView view_;
  bool exclusive_ = false;
  bool written_ = false;
  uint16_t headerLength_ = 0;
  uint16_t recordLength_ = 1;
  uint32_t fileRecords_ = 0;

  // Read-ahead window: records aheadFirst_ .. aheadFirst_ + aheadCount_ - 1.
  static constexpr uint32_t kReadAheadBytes = 64 * 1024;
  std::vector<uint8_t> aheadBuffer_;
  uint32_t aheadFirst_ = 0;
  uint32_t aheadCount_ = 0;
  uint32_t lastRead_ = 0;       // record number of the last read, 0 if none
  uint32_t sequentialRun_ = 0;  // reads in a row, each of the record after the last

  // Two-way set-associative cache of single records: record n may sit in
  // either slot of set n mod sets; a new record takes the slot not used last.
  static constexpr size_t kRecordCacheBytes = 4 * 1024 * 1024;
  std::vector<uint8_t> cacheBytes_;
  std::vector<uint32_t> cacheRecord_;   // the record number in each slot, 0 if none
  std::vector<uint8_t> cacheLastUsed_;  // per set: the slot used last

  // Write-behind run: records pendingFirst_ .. pendingFirst_ + pendingCount_ - 1.
  static constexpr uint32_t kWriteBehindBytes = 64 * 1024;
  std::vector<uint8_t> pendingBuffer_;
  uint32_t pendingFirst_ = 0;
  uint32_t pendingCount_ = 0;
};

}  // namespace cnm
