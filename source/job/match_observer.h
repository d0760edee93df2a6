// What MAIN tells an observer of its matching loop, product by product, as
// it happens. Each call comes between two of MAIN's statements. An observer
// reads what it needs from the work areas and leaves them as it found them:
// the current work area, the cursors, FOUND and every record. It may raise
// a failure only through the operations it calls, as the job's own
// statements do.
//
// While the working copy is normalised, rowNormalised once per row after
// its two codes are written (line 16). Then the calls for one product, in
// order:
//
//   productBegins      once, after its search code is built (line 30)
//   seekEnded          after each seek (line 35), none for an empty code
//   codeFound          on a hit, with the value written into WEXTAR (37)
//   productEnds        once, before the skip to the next product (52)
//
// and matchingEnded once after the last product, unless the run was
// cancelled before.
#pragma once

#include "frame/value.h"

namespace cnm {

class MatchObserver {
 public:
  virtual ~MatchObserver() = default;

  // Work area 1 current, on a row of the working copy whose codes have
  // just been reduced to their digits (not yet written back).
  virtual void rowNormalised() = 0;

  // Work area 2 current, its cursor on the product. `searchCode`: the
  // value MAIN gives M_PKWIU (the empty text for a code without digits).
  virtual void productBegins(const Value& searchCode) = 0;
  // Work area 1 current: the seek of `sought` has ended; when `found`, the
  // cursor stands on the row found.
  virtual void seekEnded(const Value& sought, bool found) = 0;
  // Work area 2 current: `code` is the value for WEXTAR (CN_2016 of the
  // row found, read through the alias), written right after this call, or
  // not at all in a dry run.
  virtual void codeFound(const Value& code) = 0;
  // Work area 2 current, its cursor still on the product.
  virtual void productEnds() = 0;
  // Every product has had its turn.
  virtual void matchingEnded() = 0;
};

}  // namespace cnm
