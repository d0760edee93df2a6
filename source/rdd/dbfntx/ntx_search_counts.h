// How many searches of one index file each shortcut of the search served:
// the flattened top levels (ntx_top_levels.h), the seek memo
// (ntx_search_memo.h) and the searches made ahead (ntx_seek_ahead.h).
//
// Why: a shortcut that stops serving leaves every result as it was, only
// slower; the tests that run a search through its shortcuts read these to
// know that they did. Each room adds to its count where it serves; nothing
// in the engine reads them.
#pragma once

#include <cstdint>

namespace cnm::ntx {

struct SearchCounts {
  // Searches the flattened top levels placed below the root's child.
  uint64_t placedByTopLevels = 0;
  // Seeks the memo answered without a descent of the tree.
  uint64_t answeredByMemo = 0;
  // Of those, the ones answered by an outcome a search made ahead kept.
  uint64_t answeredAhead = 0;
};

}  // namespace cnm::ntx
