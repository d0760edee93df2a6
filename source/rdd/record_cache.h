// Copies of the records of a table file used exclusively and read without
// a view (the Windows build, a file the system would not map, views turned
// off): a record read again, or read in a forward pass, then costs no
// system call. The record file decides what to read and keeps what it read
// here; this room only stores copies and says what to read next.
//
//   slots     two-way set-associative by record number: record n may sit
//             in either slot of set n mod sets, and a new record takes the
//             slot of its set not used last. Records that follow one
//             another fall in sets that follow one another, so a window
//             read ahead never pushes out its own records.
//   size      fixed at the first keep: the file's records, at most 4 MB
//             (at least one set, at most 32,768 sets).
//   windows   two forward steps in a row (each read the record after the
//             one before) ask for a window: the records from there on, up
//             to 64 KB (and, as the record file reads it, no further than
//             the file's last record), read in one call and all kept. A
//             seek that happens to land on the next record does not.
//
// A copy is always the record as every later read must see it: the record
// file keeps the bytes a write gave (update) and never keeps file bytes of
// a record whose newer bytes wait to be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cnm {

class RecordCache {
 public:
  static constexpr uint32_t kWindowBytes = 64 * 1024;
  static constexpr size_t kCacheBytes = 4 * 1024 * 1024;

  RecordCache() = default;
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;

  // Forgets every copy and gives the memory back; records are
  // `recordLength` bytes, of which the file holds `recordsInFile`.
  void reset(uint16_t recordLength, uint32_t recordsInFile);

  // Notes a read of record n and gives how many records to read from n on:
  // a window after two forward steps in a row, else 1.
  uint32_t recordsToRead(uint32_t n);

  // The copy of record n, or null.
  const uint8_t* find(uint32_t n);
  // Keeps a copy of record n (read from the file, or newer bytes).
  void keep(uint32_t n, const uint8_t* bytes);
  // Record n was written: its copy, if there is one, takes the bytes.
  void update(uint32_t n, const uint8_t* bytes);

 private:
  // The slot holding record n, or -1.
  ptrdiff_t slotOf(uint32_t n) const;

  uint16_t recordLength_ = 1;
  uint32_t recordsInFile_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> record_;   // the record number in each slot, 0 if none
  std::vector<uint8_t> lastUsed_;  // per set: the slot used last
  uint32_t lastRead_ = 0;          // the record read last, 0 if none
  uint32_t forwardSteps_ = 0;      // reads in a row, each of the record after the last
};

}  // namespace cnm
