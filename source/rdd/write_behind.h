// Records written back but not yet sent to a table file used exclusively:
// records that follow one another are gathered into one write of up to
// 64 KB (the run), so that a pass changing many records writes in large
// pieces instead of one system call per record.
//
//   the run   records first() .. end() - 1, their bytes in order, the
//             bytes each record is to have in the file.
//   joining   a record the run holds takes its new bytes in place; a record
//             at or after end() joins while the run still fits 64 KB, the
//             records between (the gap) joining with the bytes they have in
//             the file, which the caller hands over; any other record waits
//             until the run is sent, then starts a new one.
//   sending   one write of the whole run at its first record's place; the
//             records that went out whole leave the run, the others stay
//             (and first() is then the first record whose bytes failed).
//
// What this costs when the process ends without closing its tables (a
// SIGKILL, a power loss): the run, at most 64 KB of changed records of
// each table, never reaches the file. Writing each record at once instead
// would cost a system call per record, several times the whole job's
// time. An unrecoverable error sends the run first (sendWhole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace cnm {

class WriteBehindRun {
 public:
  static constexpr size_t kRunBytes = 64 * 1024;

  WriteBehindRun() = default;
  WriteBehindRun(const WriteBehindRun&) = delete;
  WriteBehindRun& operator=(const WriteBehindRun&) = delete;

  // Forgets the run without writing it; records are `recordLength` bytes.
  void reset(uint16_t recordLength);

  bool empty() const { return count_ == 0; }
  uint32_t first() const { return first_; }
  uint32_t end() const { return first_ + count_; }
  bool holds(uint32_t n) const { return count_ != 0 && n >= first_ && n - first_ < count_; }
  // The bytes of record n in the run. REQUIRES: holds(n).
  const uint8_t* bytesOf(uint32_t n) const { return &bytes_[static_cast<size_t>(n - first_) * recordLength_]; }
  // Whether record n can join after the run's last record (then the run,
  // gap included, still fits kRunBytes). False for an empty run.
  bool reaches(uint32_t n) const {
    return count_ != 0 && n >= end() && static_cast<size_t>(n - first_ + 1) * recordLength_ <= kRunBytes;
  }

  // Puts record n into the run: in place when held, else at its end, after
  // the gap records end() .. n - 1 whose file bytes `gap` holds (null when
  // there is no gap), or as the start of a run when it is empty.
  // REQUIRES: holds(n), reaches(n) or empty().
  void put(uint32_t n, const uint8_t* bytes, const uint8_t* gap);

  // Sends the run in one write, its first record at `offset`. True when
  // all of it went out (the run is then empty). On failure *osCode is set
  // and the run keeps every record from the first whose bytes did not
  // reach the file whole. *lastSent: the last record that did (0: none).
  bool send(File* file, uint64_t offset, int* osCode, uint32_t* lastSent);
  // Best effort when the process must end at once: writes the records the
  // run wholly holds, reporting nothing.
  void sendWhole(File* file, uint64_t offset) const;

 private:
  uint16_t recordLength_ = 1;
  uint32_t first_ = 0;
  uint32_t count_ = 0;
  std::vector<uint8_t> bytes_;  // kRunBytes once a record was put; the run fills its start
};

}  // namespace cnm
