// The records of an open table file, as whole records: where each lies,
// reading and writing them, and the counts that tell which of them the
// file holds. DBF keeps the cursor and the one-record buffer; everything
// between that buffer and the file is here.
//
//   record n (1-based) lies at headerLength + (n - 1) * recordLength,
//   computed in 64 bits (see dbf_format.h for the file layout).
//
// A record written but not yet sent is read from the write-behind run
// (write_behind.h). Any other record is read on one of three paths, chosen
// at attach by what the open allows:
//   mapped    the table is used exclusively and the file could be mapped:
//             straight from a view of the file (platform/file_view.h), no
//             system call; the view follows the file as it grows.
//   cached    used exclusively, no view (a file the system would not
//             map, views turned off, a view that broke, the part of a
//             grown file no mapping covers yet):
//             through the record cache (record_cache.h), which forward
//             passes fill a window at a time.
//   direct    used shared: one read per record, since other opens may
//             change any record at any time.
// A file cut short by another process while mapped reads as a failed read:
// the lost pages through the view's fault handling (the view is retired and
// reads take the cached path), the page where the file now ends by its
// zeros: records from the view are taken only once a byte that is not zero
// at or past their last one (their own last byte, else the byte after
// them) or the file's length, asked again, shows them to be there.
//
// Writes: in exclusive use into the write-behind run, sent when the run
// cannot take the next record, at flush() and by the table's header write;
// in shared use straight to the file. A record is always written whole.
//
// Failures are not raised here: each operation says what failed
// (RecordFailure) and leaves the raising to the table driver.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/file_view.h"
#include "platform/prefetch.h"
#include "rdd/record_cache.h"
#include "rdd/write_behind.h"

namespace cnm {

// What failed in an operation that returned false.
struct RecordFailure {
  int osCode = 0;       // the OS error; 0 for a file too short
  bool write = false;   // a write failed (else a read)
  uint32_t record = 0;  // the first record whose bytes could not be read or written
};

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Starts serving the records of `file` (open, owned by the caller, which
  // keeps it open until detach). `recordsInFile`: the records wholly in the
  // file now. `exclusive`: no other open can change the file, so reads may
  // be mapped or cached and writes gathered. REQUIRES: recordLength >= 1.
  void attach(File* file, uint16_t headerLength, uint16_t recordLength, uint32_t recordsInFile, bool exclusive);
  // Forgets the file, the view, the cache and any records not yet sent,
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
  // cannot be read whole (*failure: the OS code, 0 for a file too short).
  // REQUIRES: attached(), n >= 1.
  bool read(uint32_t n, uint8_t* out, RecordFailure* failure);
  // Copies bytes from .. from + size - 1 of record n into `out`, as read()
  // would give them, for a reader that wants one field of a record it has
  // not loaded: through a view only those bytes are touched (one or two
  // cache lines instead of the whole record); on the other paths the
  // record is read whole. False as read(). REQUIRES: attached(), n >= 1,
  // from + size <= recordLength(), size >= 1.
  bool readPart(uint32_t n, size_t from, size_t size, uint8_t* out, RecordFailure* failure);
  // readPart without a copy in between, for a reader that copies the bytes
  // itself: `take` is called with the bytes where they lie in the view,
  // and once more with the bytes read again (into *scratch) when the view
  // turned out no longer to hold them as the file does, so it must do
  // nothing but copy them. False as read(), `take` then not called again.
  template <class Take>
  bool takePart(uint32_t n, size_t from, size_t size, std::vector<uint8_t>* scratch, RecordFailure* failure,
                Take&& take) {
    if (const uint8_t* record = inView(n)) {
      take(record + from);
      // The checks of a copy from the view (copyFromView): the record shown
      // in the file by a byte not zero, then a view that met the file's end
      // (also in reading that byte).
      bool shown = shownInView(offsetOf(n), recordLength_);
      if (!view_.broken() && shown) return true;
    }
    scratch->resize(size);
    if (!readPart(n, from, size, scratch->data(), failure)) return false;
    take(scratch->data());
    return true;
  }
  // A hint that record n is about to be read: when it lies in the view,
  // the processor starts fetching it, so that a record reached at random
  // (by a seek) is on its way while the caller still works. Reads nothing
  // and changes nothing.
  void prefetch(uint32_t n) const {
    uint64_t at = offsetOf(n);
    if (view_.isMapped() && view_.covers(at, recordLength_)) prefetchBytes(view_.data() + at, recordLength_);
  }
  // Record n where it lies in the view, for a hint reader; null when the
  // view does not cover it or the write-behind run holds newer bytes.
  const uint8_t* inView(uint32_t n) const {
    uint64_t at = offsetOf(n);
    if (run_.holds(n) || !view_.isMapped() || !view_.covers(at, recordLength_)) return nullptr;
    return view_.data() + at;
  }
  // Records first .. first + count - 1 as they are in the file, for a pass
  // over the table, copied into *scratch (from the view, or by one read);
  // gives scratch->data(). Sends the write-behind run first. Null on
  // failure (a failed send of the run is a write failure).
  // REQUIRES: attached(), first >= 1, count >= 1.
  const uint8_t* readRun(uint32_t first, uint32_t count, std::vector<uint8_t>* scratch, RecordFailure* failure);

  // Stores record n whole: into the write-behind run (exclusive use) or
  // straight into the file (shared use). Every later read sees the bytes.
  // False when a write failed (sending the run to make room, or the
  // record's own write in shared use): *failure names the first record
  // whose bytes did not reach the file; record n is then not stored, and
  // the run keeps every record it still holds. REQUIRES: attached(), n >= 1.
  bool write(uint32_t n, const uint8_t* bytes, RecordFailure* failure);
  // Sends the write-behind run in one write. The records that went out
  // whole leave the run; on failure the rest stay (*failure names the
  // first of them).
  bool flush(RecordFailure* failure);
  // Whether bytes reached the file since the last call (for the commit to
  // disk); clears the mark.
  bool takeWritten();
  // Sets the file's end at `length` (the table's header write); false
  // with the OS code when the system refuses. A file cut shorter loses its
  // view for the cut, and is mapped again after it: no pointer taken into
  // the view before may be used afterwards. REQUIRES: attached().
  bool setFileEnd(uint64_t length, int* osCode);
  // Best effort when the process must end at once: sends the records the
  // run wholly holds, reporting nothing.
  void sendWhatIsWhole();
  // Forgets the write-behind run without writing it.
  void dropWrites() { run_.reset(recordLength_); }
  bool hasPendingWrites() const { return !run_.empty(); }

  // Whether reads come from a view of the file.
  bool mapped() const { return view_.isMapped(); }
  // How many times the view has asked the file's length (a system call
  // each), for tests of what a read costs.
  unsigned viewLengthQueries() const { return view_.lengthQueries(); }
  // Drops the view: reads take the cached path from now on (as where no
  // view can be made). For tests of the buffered reads.
  void dropView() { view_.unmap(); }

 private:
  // The three read paths (see above) for record n.
  bool readMapped(uint32_t n, uint8_t* out, RecordFailure* failure);
  bool readCached(uint32_t n, uint8_t* out, RecordFailure* failure);
  bool readDirect(uint32_t n, uint8_t* out, RecordFailure* failure);
  // Copies bytes from .. from + size - 1 of the whole records at
  // [offset, offset + span) from the view, and checks that the file holds
  // all of them, whatever part is copied (shownInView, else the file's
  // length): false with *tooShort when the file does not reach that far;
  // false without it when the view broke (it is retired: read the file
  // instead).
  bool copyFromView(uint64_t offset, size_t span, size_t from, size_t size, uint8_t* out, bool* tooShort);
  // Whether the view, read after the records at [offset, offset + span)
  // were taken from it, shows them to be in the file without asking its
  // length (the rule and its races: record_file.cpp). A false answer asks
  // nothing: only the file's length tells then. The caller checks broken()
  // after it. REQUIRES: the view covers the records.
  bool shownInView(uint64_t offset, size_t span) const;
  // The records end() .. n - 1 of the run's gap, as in the file, when they
  // can be had without a read (from the view or the cache).
  const uint8_t* gapWithoutRead(uint32_t from, uint32_t to);

  File* file_ = nullptr;
  FileView view_;
  RecordCache cache_;
  WriteBehindRun run_;
  std::vector<uint8_t> scratch_;  // a window read ahead, or the run's gap
  std::vector<uint8_t> whole_;    // a record read whole for a part of it
  bool exclusive_ = false;
  bool written_ = false;
  uint16_t headerLength_ = 0;
  uint16_t recordLength_ = 1;
  uint32_t fileRecords_ = 0;
};

}  // namespace cnm
