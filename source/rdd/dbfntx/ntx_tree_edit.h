// Key maintenance: inserting and deleting single keys of a built tree.
//
//   insert  the key goes after every equal key (a unique tree keeps the
//           first and skips the new one). A page that would exceed
//           maxItems splits: a new page takes the first (maxItems + 1) div 2
//           keys, the next key moves up with the new page as its child, the
//           old page keeps the rest; a split root gets a new root above it.
//   delete  a leaf key is removed; a branch key is replaced by its in-order
//           predecessor (the last key of its left subtree), which leaves its
//           leaf. A page left with fewer than halfPage keys takes keys from a
//           sibling through the separator when the two cannot be merged, and
//           is merged with it otherwise; the emptied page goes to the free
//           list. An empty branch root hands the root over to its child.
//
// Both work on pages held changed in the cache; releasing the write lock
// saves them. A false result means a page failure (see the file status).
#pragma once

#include <cstdint>

#include "rdd/dbfntx/ntx_page_file.h"

namespace cnm::ntx {

struct TreeShape {
  bool descending = false;
  bool characterKeys = true;
  bool unique = false;
};

// Inserts (key, recordNumber). *inserted is false when a unique tree
// already holds an equal key.
bool insertKey(PageFile* file, const TreeShape& shape, const uint8_t* key, uint32_t recordNumber, bool* inserted);

// Deletes the key with these bytes and this record number. *found is false
// (and nothing changes) when the tree does not hold it.
bool deleteKey(PageFile* file, const TreeShape& shape, const uint8_t* key, uint32_t recordNumber, bool* found);

}  // namespace cnm::ntx
