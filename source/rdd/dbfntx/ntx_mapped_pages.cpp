// Pages read where they lie in the view of an NTX file.
#include "rdd/dbfntx/ntx_mapped_pages.h"

#include <algorithm>

#include "rdd/coding.h"

namespace cnm::ntx {

bool MappedPages::covers(const File& file, uint32_t offset) {
  if (view_.covers(offset, kBlockSize)) return true;
  // Never mapped yet, or the file grew past what the view knew.
  if (!view_.isMapped()) return !broke_ && view_.map(file) && view_.covers(offset, kBlockSize);
  return view_.refresh(file) && view_.covers(offset, kBlockSize);
}

MappedPages::Answer MappedPages::sight(const File& file, uint32_t offset, uint64_t generation, uint64_t epoch,
                                       PageSight* out) {
  if (!covers(file, offset)) return Answer::kElsewhere;
  const uint8_t* data = view_.data() + offset;
  if (checkedGeneration_ != generation) {
    checked_.clear();
    checkedGeneration_ = generation;
  }
  size_t number = offset / kBlockSize;
  if (number >= checked_.size()) checked_.resize(std::max<size_t>(number + 1, view_.length() / kBlockSize), 0);
  uint16_t keyCount = getLE16(data + kKeyCount);
  // Seen for the first time in this generation: checked as a whole, as a
  // page read into the cache is.
  bool wellFormed = checked_[number] != 0 || Page::wellFormed(data, keyCount, keySize_, maxItems_);
  if (broken() || !wellFormed || keyCount > maxItems_) return Answer::kBad;
  checked_[number] = 1;
  *out = PageSight(data, keyCount, keySize_, maxItems_, epoch);
  return Answer::kSight;
}

bool MappedPages::broken() {
  // Told once: pages come from the file from then on.
  if (broke_ || !view_.broken()) return false;
  view_.retire();
  broke_ = true;
  return true;
}

uint64_t MappedPages::length(const File& file) {
  if (!view_.isMapped() && !broke_) view_.map(file);
  return view_.isMapped() ? view_.length() : 0;
}

}  // namespace cnm::ntx
