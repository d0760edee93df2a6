// One order of a work area: its key expression, its key type and length,
// its index file (the page source), its position in key order and the
// memo of its recent seeks. The key bytes of values are in ntx_key_bytes.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "expr/expr.h"
#include "frame/value.h"
#include "rdd/dbfntx/ntx_key_bytes.h"
#include "rdd/dbfntx/ntx_page_file.h"
#include "rdd/dbfntx/ntx_search_memo.h"
#include "rdd/dbfntx/ntx_seek.h"
#include "rdd/dbfntx/ntx_seek_ahead.h"
#include "rdd/dbfntx/ntx_tree_edit.h"

namespace cnm::ntx {

struct Order {
  std::string name;  // upper case
  bool nameGiven = false;
  std::string keyText;
  std::shared_ptr<const CompiledExpression> key;  // compiled key, or null
  Value keyBlock;                                 // the caller's block when the text did not compile
  std::string forText;
  std::shared_ptr<const CompiledExpression> forCondition;  // or null
  KeyType keyType = KeyType::kNone;
  uint16_t keySize = 0;
  uint16_t keyDecimals = 0;
  bool unique = false;
  bool descending = false;  // as stored
  bool custom = false;
  std::unique_ptr<PageFile> file;
  std::unique_ptr<TreeCursor> cursor;
  std::unique_ptr<SearchMemo> seeks;  // remembers the seeks, which come again and again
  std::unique_ptr<SeekAhead> ahead;   // searches made before their seeks, made when first asked for
  // The search value of a walk beside the table's cursor
  // (DBFNTX::walkKeyRun), its buffer reused.
  std::string walkValue;
  // The cursor stands on the key of the table's current record (cleared
  // by any change of the tree or a movement outside the order).
  bool positionValid = false;
  // Remembered at beginChange for key maintenance.
  bool remembered = false;
  std::string rememberedKey;
  bool rememberedFor = true;

  TreeShape shape() const {
    TreeShape s;
    s.descending = descending;
    s.characterKeys = keyType == KeyType::kCharacter;
    s.unique = unique;
    return s;
  }
  // Makes the cursor and the seek memo for the file set up.
  void startCursor() {
    cursor = std::make_unique<TreeCursor>(file.get(), descending, keyType == KeyType::kCharacter);
    seeks = std::make_unique<SearchMemo>(file.get());
  }
};

}  // namespace cnm::ntx
