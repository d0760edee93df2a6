// DBF: a character field copied from one table's record into another's as
// bytes. Reading a character field gives its bytes as a text of the field's
// length, and writing that text into a character field of the same length
// stores those bytes again; the copy does both without the value between
// (the table copy moves most of its fields this way).
#include <cstring>

#include "rdd/dbf1.h"

namespace cnm {

bool DBF::copiesAsText(const DBF& source, uint16_t from, uint16_t to) const {
  if (from < 1 || from > source.fieldList().size() || to < 1 || to > fieldList().size()) return false;
  const FieldInfo& in = source.fieldList()[from - 1];
  const FieldInfo& out = fieldList()[to - 1];
  return in.kind == FieldKind::kCharacter && out.kind == FieldKind::kCharacter && in.length == out.length;
}

bool DBF::copyTextField(DBF& source, uint16_t from, uint16_t to) {
  // 1. Read: the source's bytes where they lie (readField's failures).
  const uint8_t* bytes = source.fieldWhereItLies(source.fieldList()[from - 1]);
  if (!bytes) return false;
  // 2. Write: the target record as writeField takes it.
  if (!ensureBuffer()) return false;
  if (!onRecord_) return true;  // the empty position takes no values
  if (!recordChanged_ && !beginChange()) return false;
  const FieldInfo& out = fieldList()[to - 1];
  std::memmove(fieldBytes(out), bytes, out.length);
  plainFlag();
  return true;
}

}  // namespace cnm
