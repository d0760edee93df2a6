// The key sorter of the bulk build: keys gathered in record order are
// sorted in runs, equal keys keeping their order; when they do not fit
// into one run, the sorted runs go to a temporary file and come back
// through a windowed k-way merge. Memory is bounded by the run length, never by the table.
//
//   key buffer    2r entries of K + 4 bytes (key, then the 32-bit record
//                 number, little-endian); the first half gathers a run, the
//                 second is the sort's scratch area. During the merge the
//                 whole buffer is shared out as equal windows, one per run.
//   heads         2r key heads (ntx_key_heads.h), through which a run is
//                 sorted: r for its keys, r the radix sort's scratch.
//   temporary     the runs one after another, r entries each (the last one
//   file          fewer), in the entry format above; made on the first full
//                 run in $TMPDIR (else /tmp), removed when the sorter ends.
//
// Keys compare over their K bytes as unsigned bytes (reversed for a
// descending order); equal keys keep the order in which they were added.
//
// Failures of the temporary file end the process (unrecoverable error
// 9999) after the file has been removed.
//
// The buffer and the heads are taken from the system and given back when
// the sorter ends: from the heap, blocks this large would stay with the
// process after the build (the allocator keeps what it was given), through
// all the work that follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/zeroed_memory.h"
#include "rdd/dbfntx/ntx_key_heads.h"

namespace cnm::ntx {

// The run length for n keys of length K: from the square root of n (at
// least 1 key), doubled while below 1048576 div (K + 4), then lowered to n.
size_t runLengthFor(uint64_t keyCount, size_t keySize);

class KeySorter {
 public:
  // REQUIRES: 1 <= keySize <= 256, runLength >= 1.
  KeySorter(size_t keySize, bool descending, size_t runLength);
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Adds a key of K bytes. When r keys are already gathered, the run is
  // sorted and written to the temporary file first.
  void add(const uint8_t* key, uint32_t recordNumber);
  // Ends the adding: sorts the keys in memory; when runs were written, the
  // last one is written too and the merge windows are set up.
  void finish();
  // The next key in order and its record number; false when every key has
  // been delivered. The key stays valid until the next call.
  // REQUIRES: finish() was called.
  bool next(const uint8_t** key, uint32_t* recordNumber);

  size_t runLength() const { return runLength_; }
  size_t runCount() const { return runs_.size(); }
  bool usedTemporaryFile() const { return temp_.isOpen() || !tempName_.empty(); }

 private:
  struct Run {
    uint64_t filePosition = 0;  // next entry to read from the temporary file
    uint64_t keysLeft = 0;      // entries still in the file
    size_t inWindow = 0;        // entries in the window not yet delivered
    size_t windowPosition = 0;  // next entry of the window
    size_t windowStart = 0;     // first entry of the window in the buffer
  };

  uint8_t* buffer() const { return static_cast<uint8_t*>(buffer_.data()); }
  KeyHead* heads() const { return static_cast<KeyHead*>(heads_.data()); }
  uint8_t* entry(size_t i) { return buffer() + i * entrySize_; }
  int compare(const uint8_t* a, const uint8_t* b) const;
  // Sorts the first `count` entries of the buffer, stably.
  void sortRun(size_t count);
  void writeRun(size_t count);
  void fillWindow(size_t run);
  bool less(size_t runA, size_t runB);  // current key of run A before run B's
  void siftDown(size_t hole);
  [[noreturn]] void fatal(const char* text);
  void removeTemporary();

  size_t keySize_;
  size_t entrySize_;
  bool descending_;
  size_t runLength_;
  size_t bufferEntries_ = 0;
  ZeroedMemory buffer_;
  static constexpr size_t kHeadBytes = 16;
  ZeroedMemory heads_;  // 2r: the heads of a run and their scratch
  size_t gathered_ = 0;
  std::vector<Run> runs_;
  File temp_;
  std::string tempName_;
  uint64_t tempEnd_ = 0;
  // Delivery state.
  bool merging_ = false;
  size_t nextInMemory_ = 0;
  std::vector<size_t> heap_;  // runs with keys left, smallest current key first
  static constexpr size_t kNone = SIZE_MAX;
  size_t lastRun_ = kNone;  // run of the key delivered last, not yet passed
};

}  // namespace cnm::ntx
