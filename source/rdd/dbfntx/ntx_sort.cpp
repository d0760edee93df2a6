// Runs, their sort, the temporary file and the k-way merge.
#include "rdd/dbfntx/ntx_sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "frame/frame.h"
#include "rdd/coding.h"
#include "rdd/dbfntx/ntx_key_heads.h"
#include "rdd/dbfntx/ntx_key_order.h"

namespace cnm::ntx {
namespace {

constexpr size_t kRunBytes = 1048576;

}  // namespace

size_t runLengthFor(uint64_t keyCount, size_t keySize) {
  uint64_t n = keyCount < 1 ? 1 : keyCount;
  uint64_t x = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  while (x * x < n) ++x;  // exact rounding up
  uint64_t limit = kRunBytes / (keySize + 4);
  uint64_t r = x;
  while (r < limit) r *= 2;
  if (r > n) r = n;
  return static_cast<size_t>(r);
}

KeySorter::KeySorter(size_t keySize, bool descending, size_t runLength)
    : keySize_(keySize), entrySize_(keySize + 4), descending_(descending), runLength_(runLength < 1 ? 1 : runLength) {
  // Ask for twice the room first and settle for the smaller buffer, so
  // that the rest of the process keeps some room; halve while that fails.
  size_t floor = runLength_ < 64 ? runLength_ : static_cast<size_t>(std::sqrt(static_cast<double>(runLength_)));
  for (;;) {
    ZeroedMemory probe;
    if (probe.allocate(4 * runLength_ * (entrySize_ + sizeof(KeyHead)))) break;
    if (runLength_ / 2 < floor) break;
    runLength_ /= 2;
  }
  bufferEntries_ = 2 * runLength_;
  if (!buffer_.allocate(bufferEntries_ * entrySize_) || !heads_.allocate(2 * runLength_ * sizeof(KeyHead)))
    unrecoverableError(fatal::kMemory);
}

KeySorter::~KeySorter() { removeTemporary(); }

void KeySorter::removeTemporary() {
  if (tempName_.empty()) return;
  temp_.close();
  int os = 0;
  removeFile(tempName_, &os);
  tempName_.clear();
}

void KeySorter::fatal(const char* text) {
  removeTemporary();
  unrecoverableError(fatal::kIndexInternal, text);
}

int KeySorter::compare(const uint8_t* a, const uint8_t* b) const {
  int c = compareKeyBytes(a, b, keySize_);
  return descending_ ? -c : c;
}

// ---- Gathering and writing runs ----------------------------------------------------

void KeySorter::add(const uint8_t* key, uint32_t recordNumber) {
  if (gathered_ == runLength_) {
    sortRun(gathered_);
    writeRun(gathered_);
    gathered_ = 0;
  }
  uint8_t* e = entry(gathered_++);
  std::memcpy(e, key, keySize_);
  putLE32(e + keySize_, recordNumber);
}

// A run is sorted through its keys' heads (ntx_key_heads.h): by numbers,
// equal keys keeping the order they came in. Keys longer than the heads
// then put each stretch of equal heads in order of their further bytes.
// The entries move into order through the scratch half of the buffer.
void KeySorter::sortRun(size_t count) {
  KeyHead* heads = this->heads();
  for (size_t i = 0; i < count; ++i) heads[i] = keyHead(entry(i), keySize_, descending_, static_cast<uint32_t>(i));
  heads = sortKeyHeads(heads, this->heads() + runLength_, count);
  if (keySize_ > kHeadBytes) {
    auto before = [this](const KeyHead& a, const KeyHead& b) {
      int c = compareKeyBytes(entry(a.entry) + kHeadBytes, entry(b.entry) + kHeadBytes, keySize_ - kHeadBytes);
      if (c != 0) return descending_ ? c > 0 : c < 0;
      return a.entry < b.entry;
    };
    for (size_t first = 0, end = 0; first < count; first = end) {
      for (end = first + 1; end < count && heads[end].hi == heads[first].hi && heads[end].lo == heads[first].lo; ++end) {
      }
      if (end - first > 1) std::sort(heads + first, heads + end, before);
    }
  }
  uint8_t* sorted = buffer() + runLength_ * entrySize_;
  for (size_t i = 0; i < count; ++i) std::memcpy(sorted + i * entrySize_, entry(heads[i].entry), entrySize_);
  std::memcpy(buffer(), sorted, count * entrySize_);
}

void KeySorter::writeRun(size_t count) {
  if (tempName_.empty()) {
    int os = 0;
    if (!File::createTemp(&temp_, &os)) fatal("vq_ntxSortWritePage: Can't create temporary file.");
    tempName_ = temp_.name();
  }
  Run run;
  run.filePosition = tempEnd_;
  run.keysLeft = count;
  runs_.push_back(run);
  if (!temp_.writeAt(tempEnd_, buffer(), count * entrySize_))
    fatal("vq_ntxSortWritePage: Write error in temporary file.");
  tempEnd_ += count * entrySize_;
}

// ---- Delivery ------------------------------------------------------------------------

void KeySorter::finish() {
  if (gathered_ > 0) sortRun(gathered_);
  heads_.release();  // no run is sorted any more
  if (runs_.empty()) return;
  if (gathered_ > 0) {
    writeRun(gathered_);
    gathered_ = 0;
  }
  merging_ = true;
  size_t window = bufferEntries_ / runs_.size();
  if (window == 0) {  // only with a run length far below the square root
    window = 1;
    bufferEntries_ = runs_.size();
    if (!buffer_.allocate(bufferEntries_ * entrySize_)) unrecoverableError(fatal::kMemory);
  }
  for (size_t i = 0; i < runs_.size(); ++i) {
    runs_[i].windowStart = i * window;
    fillWindow(i);
    heap_.push_back(i);
  }
  for (size_t i = heap_.size() / 2; i-- > 0;) siftDown(i);
}

void KeySorter::fillWindow(size_t i) {
  Run& run = runs_[i];
  size_t window = bufferEntries_ / runs_.size();
  size_t count = run.keysLeft < window ? static_cast<size_t>(run.keysLeft) : window;
  size_t got = 0;
  if (!temp_.readAt(run.filePosition, entry(run.windowStart), count * entrySize_, &got) ||
      got != count * entrySize_)
    fatal("vq_ntxSortGetPageKey: Read error from temporary file.");
  run.filePosition += count * entrySize_;
  run.keysLeft -= count;
  run.inWindow = count;
  run.windowPosition = run.windowStart;
}

bool KeySorter::less(size_t runA, size_t runB) {
  int c = compare(entry(runs_[runA].windowPosition), entry(runs_[runB].windowPosition));
  return c < 0 || (c == 0 && runA < runB);
}

void KeySorter::siftDown(size_t hole) {
  size_t n = heap_.size();
  for (;;) {
    size_t smallest = hole;
    size_t l = 2 * hole + 1;
    size_t r = l + 1;
    if (l < n && less(heap_[l], heap_[smallest])) smallest = l;
    if (r < n && less(heap_[r], heap_[smallest])) smallest = r;
    if (smallest == hole) return;
    std::swap(heap_[hole], heap_[smallest]);
    hole = smallest;
  }
}

bool KeySorter::next(const uint8_t** key, uint32_t* recordNumber) {
  if (!merging_) {
    if (nextInMemory_ >= gathered_) return false;
    const uint8_t* e = entry(nextInMemory_++);
    *key = e;
    *recordNumber = getLE32(e + keySize_);
    return true;
  }
  // The run whose key was delivered last moves on only now, so that the
  // delivered key stays in place until this call.
  if (!heap_.empty() && lastRun_ != kNone) {
    Run& run = runs_[lastRun_];
    ++run.windowPosition;
    if (--run.inWindow == 0) {
      if (run.keysLeft > 0) {
        fillWindow(lastRun_);
      } else {
        heap_[0] = heap_.back();
        heap_.pop_back();
      }
    }
    if (!heap_.empty()) siftDown(0);
    lastRun_ = kNone;
  }
  if (heap_.empty()) {
    for (const Run& run : runs_)
      if (run.keysLeft > 0 || run.inWindow > 0) fatal("vq_ntxSortOut: memory structure corrupted.");
    return false;
  }
  lastRun_ = heap_[0];
  const uint8_t* e = entry(runs_[lastRun_].windowPosition);
  *key = e;
  *recordNumber = getLE32(e + keySize_);
  return true;
}

}  // namespace cnm::ntx
