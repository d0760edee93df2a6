// How many distinct CN codes the correspondence gives for a matched prefix:
// the `choices` column of the match report.
//
// The rows whose normalised PKWiU code begins with the prefix are the keys
// of one run in index order, from the first key the job's seek of the
// prefix found. The count walks that run beside the job's cursor
// (Area::walkKeyRun: work area 1 stays where the seek left it), deleted
// rows included as the index holds them, and stops at the tenth distinct
// code. Codes are CN_2016 as the working copy holds them, trailing blanks
// not counting. They are told apart by their fingerprints
// (code_fingerprints.h), noted as the job normalised the copy; only rows
// whose fingerprints are equal are read and compared in full. Counts are
// kept by prefix (choice_cache.h): a prefix is walked once while its count
// is kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/symbol.h"
#include "frame/value.h"
#include "report/choice_cache.h"
#include "report/code_fingerprints.h"
#include "rdd/area.h"

namespace cnm {

// The count stops here: "10+".
inline constexpr int kManyChoices = 10;

class ChoiceCounter : private Area::KeyRunVisitor {
 public:
  ChoiceCounter();

  // Notes the CN code of the working copy's current record (work area 1
  // current, the code just normalised).
  void noteRow(Area* copy);

  // Told as soon as a seek of `matched` has found record `found`, a while
  // before count(): starts fetching what the count reads first (its kept
  // count, the fingerprint of the row found), so that the memory's latency
  // passes while the job writes the product.
  void prepare(const Value& matched, uint32_t found) const;

  // The count for `matched` in `copy`, the working copy with its index as
  // the controlling order, where a seek of `matched` has found a row. 0
  // when it cannot be counted (no such index or field, a failed read).
  int count(Area* copy, const Value& matched);

  // Keys visited by walks so far (for tests of the cache).
  uint64_t keysWalked() const { return keysWalked_; }

 private:
  // A distinct code of the walk under way; `code` once read.
  struct Seen {
    uint8_t print = 0;
    uint32_t record = 0;
    bool read = false;
    std::string code;
  };

  // The working copy with its code field found (null without one), found
  // again only when the work area holds another table object than last
  // time. The walk is its driver's: a table without an order walks none.
  Area* indexedCopy(Area* copy);
  // Where CN_2016 lies in a record; false when the copy has no such field.
  bool locateCode(Area* copy);
  // Gathers the walk's records (their fingerprints fetched meanwhile) and
  // counts them once as many are gathered as could reach the end of the
  // count; false to stop the walk.
  bool visitKey(const uint8_t* key, uint32_t recordNumber) override;
  // Counts the records gathered; false once the count has reached its end
  // or a read failed.
  bool countPending();
  // Counts the code of record n among those seen; false as countPending.
  bool countRecord(uint32_t n);
  // Reads the code of record n into *code; false after a failed read.
  bool readCode(uint32_t n, std::string* code);
  // Ends the walk after a failed read (raised by the table).
  bool stopOnFailedRead();

  ChoiceCache cache_;
  CodeFingerprints prints_;
  Symbol cn2016_{"CN_2016"};
  Area* lastCopy_ = nullptr;
  Area* indexed_ = nullptr;
  uint16_t codeField_ = 0;
  uint32_t codeOffset_ = 0;
  uint16_t codeLength_ = 0;
  std::vector<uint8_t> record_;
  Value value_;

  // The walk under way.
  std::array<Seen, kManyChoices> seen_;
  int seenCount_ = 0;
  std::array<uint32_t, kManyChoices> pending_{};  // records of the walk not yet counted
  int pendingCount_ = 0;
  std::string candidate_;
  bool readFailed_ = false;
  uint64_t steps_ = 0;
  uint64_t keysWalked_ = 0;
};

}  // namespace cnm
