/*
 * Counts the distinct trimmed codes in one run of index keys, stopping at ten. count() asks the
 * cache first, then has the table call visitKey for the keys of the run; visitKey gathers record
 * numbers, and countPending hands them to countRecord, which compares fingerprints before it reads
 * records. The state of a walk lives in members that count() resets, so one counter can run only
 * one walk at a time.
 */
#include "report/choice_count.h"

#include <string_view>

#include "rdd/area.h"

namespace cnm {
namespace {

std::string_view trimmedRight(std::string_view code) {
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  return code;
}

}  // namespace

ChoiceCounter::ChoiceCounter() = default;

// A table without a usable code field is remembered too, as null, so its fields are not searched
// again on the next call.
Area* ChoiceCounter::indexedCopy(Area* copy) {
  if (copy != lastCopy_) {
    lastCopy_ = copy;
    indexed_ = copy && locateCode(copy) ? copy : nullptr;
  }
  return indexed_;
}

bool ChoiceCounter::locateCode(Area* copy) {
  codeField_ = copy->fieldIndex(cn2016_);
  if (!codeField_ || copy->fieldList()[codeField_ - 1].kind != FieldKind::kCharacter) return false;
  codeOffset_ = copy->fieldList()[codeField_ - 1].offset;
  codeLength_ = copy->fieldList()[codeField_ - 1].length;
  record_.resize(copy->recordLength());
  return true;
}

void ChoiceCounter::noteRow(Area* copy) {
  if (!copy) return;
  uint16_t field = copy->fieldIndex(cn2016_);
  uint32_t n = 0;
  // A row that cannot be read is passed over; without a fingerprint, countRecord reads its record
  // instead.
  if (!field || !copy->reportRecordNumber(&n) || !copy->readField(field, &value_) || !value_.isText()) return;
  prints_.note(n, trimmedRight(value_.str()));
}

void ChoiceCounter::prepare(const Value& matched, uint32_t found) const {
  if (!matched.isText()) return;
  cache_.prefetch(matched.str());
  prints_.prefetch(found);
}

int ChoiceCounter::count(Area* copy, const Value& matched) {
  if (!matched.isText() || matched.str().empty()) return 0;
  if (int kept = cache_.find(matched.str())) return kept;
  Area* indexed = indexedCopy(copy);
  if (!indexed) return 0;
  seenCount_ = 0;
  readFailed_ = false;
  steps_ = 0;
  pendingCount_ = 0;
  if (!indexed->walkKeyRun(matched, *this) || readFailed_) return 0;
  // The run may end before a batch is full, and the records left over are counted here. After an
  // early stop none are pending, as countPending empties the batch before it counts.
  countPending();
  if (readFailed_ || seenCount_ == 0) return 0;
  cache_.keep(matched.str(), seenCount_, steps_);
  return seenCount_;
}

bool ChoiceCounter::stopOnFailedRead() {
  readFailed_ = true;
  return false;
}

bool ChoiceCounter::readCode(uint32_t n, std::string* code) {
  if (!indexed_->peekRecord(n, record_.data())) return false;
  code->assign(trimmedRight(std::string_view(reinterpret_cast<const char*>(record_.data()) + codeOffset_, codeLength_)));
  return true;
}

bool ChoiceCounter::visitKey(const uint8_t*, uint32_t n) {
  ++steps_;
  ++keysWalked_;
  uint32_t records = 0;
  indexed_->recordCount(&records);
  if (n < 1 || n > records) return true;  // a key of no record: passed over
  // The records wait, their fingerprints on their way, until as many are
  // gathered as could make the count reach its end.
  prints_.prefetch(n);
  pending_[pendingCount_++] = n;
  // With 7 codes seen, 3 waiting records could reach 10, so they are counted now. The sum of seen
  // and pending never passes 10, which keeps pending_ within its array.
  if (pendingCount_ < kManyChoices - seenCount_) return true;
  return countPending();
}

bool ChoiceCounter::countPending() {
  const int pending = pendingCount_;
  pendingCount_ = 0;
  for (int i = 0; i < pending; ++i)
    if (!countRecord(pending_[i])) return false;
  return true;
}

bool ChoiceCounter::countRecord(uint32_t n) {
  // The fingerprint tells the code from every seen one but those with the
  // same fingerprint, which are compared in full.
  bool candidateRead = false;
  uint8_t print = prints_.of(n);
  if (print == 0) {
    if (!readCode(n, &candidate_)) return stopOnFailedRead();
    candidateRead = true;
    print = CodeFingerprints::fingerprint(candidate_);
  }
  for (int i = 0; i < seenCount_; ++i) {
    Seen& seen = seen_[i];
    if (seen.print != print) continue;
    // A seen code is read only when a fingerprint first matches it, then kept for the rest of the
    // walk.
    if (!seen.read && !(seen.read = readCode(seen.record, &seen.code))) return stopOnFailedRead();
    if (!candidateRead && !(candidateRead = readCode(n, &candidate_))) return stopOnFailedRead();
    if (seen.code == candidate_) return true;  // seen before
  }
  Seen& added = seen_[seenCount_++];
  added.print = print;
  added.record = n;
  // Slots are reused from walk to walk: false here marks the text still in code as stale.
  added.read = candidateRead;
  if (candidateRead) added.code = candidate_;
  return seenCount_ < kManyChoices;
}

}  // namespace cnm
