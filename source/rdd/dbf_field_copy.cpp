// DBF: a field copied from one table's record into another's as bytes.
// Reading a field and writing its value into a field of the same kind and
// length stores the bytes read again, wherever the value stands for them
// exactly: always for a character field, and for a date of eight
// characters when they are a date's own digits or all blank (other bytes
// read as the empty date, which is written as blanks). The copy moves such
// fields without the value between (the table copy moves most of its
// fields this way), and when both tables lay their fields out alike, the
// bytes of all fields of a record at once.
#include <cstring>

#include "frame/date.h"
#include "rdd/dbf1.h"

namespace cnm {
namespace {

bool allBlank(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != ' ') return false;
  return true;
}

// The source as a table of this family; null for another driver's.
const DBF* tableOf(const Area& source) { return dynamic_cast<const DBF*>(&source); }

}  // namespace

ByteCopy DBF::byteCopy(const Area& area, uint16_t from, uint16_t to) const {
  const DBF* table = tableOf(area);
  if (!table) return ByteCopy::kNever;
  const DBF& source = *table;
  if (from < 1 || from > source.fieldList().size() || to < 1 || to > fieldList().size()) return ByteCopy::kNever;
  const FieldInfo& in = source.fieldList()[from - 1];
  const FieldInfo& out = fieldList()[to - 1];
  if (in.kind != out.kind || in.length != out.length) return ByteCopy::kNever;
  if (in.kind == FieldKind::kCharacter) return ByteCopy::kAlways;
  if (in.kind == FieldKind::kDate && in.length == 8) return ByteCopy::kDateDigits;
  return ByteCopy::kNever;
}

bool DBF::copyFieldBytes(Area& area, uint16_t from, uint16_t to, ByteCopy how, bool* declined) {
  *declined = false;
  DBF* table = dynamic_cast<DBF*>(&area);
  if (!table) {
    *declined = true;  // another driver's table: its values' way
    return false;
  }
  DBF& source = *table;
  // 1. Read: the source's bytes where they lie (readField's failures).
  const uint8_t* bytes = source.fieldWhereItLies(source.fieldList()[from - 1]);
  if (!bytes) return false;
  // 2. Bytes that the value would not give back: the value's way instead.
  const FieldInfo& out = fieldList()[to - 1];
  if (how == ByteCopy::kDateDigits && !allBlank(bytes, out.length) &&
      dayNumberFromDigits(reinterpret_cast<const char*>(bytes)) == 0) {
    *declined = true;
    return false;
  }
  // 3. Write: the target record as writeField takes it.
  if (!ensureBuffer()) return false;
  if (!onRecord_) return true;  // the empty position takes no values
  if (!recordChanged_ && !beginChange()) return false;
  std::memmove(fieldBytes(out), bytes, out.length);
  plainFlag();
  return true;
}

bool DBF::sameLayout(const Area& area) const {
  const DBF* table = tableOf(area);
  if (!table) return false;
  const DBF& source = *table;
  const std::vector<FieldInfo>& in = source.fieldList();
  const std::vector<FieldInfo>& out = fieldList();
  if (in.size() != out.size() || source.recordLength_ != recordLength_) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto position = static_cast<uint16_t>(i + 1);
    if (in[i].offset != out[i].offset || byteCopy(source, position, position) == ByteCopy::kNever) return false;
  }
  return true;
}

bool DBF::copyRecordBytes(const Area& area) {
  const DBF* table = tableOf(area);
  if (!table) return false;
  const DBF& source = *table;
  // 1. The source's bytes, only as its buffer holds them: no read here
  // (the per-field copy then reads, and fails, as it does).
  if (!source.bufferValid_ || !source.onRecord_ || source.recordLength_ != recordLength_) return false;
  // 2. Write: the target record as writeField takes it.
  if (!ensureBuffer()) return false;
  if (!onRecord_) return true;  // the empty position takes no values
  if (!recordChanged_ && !beginChange()) return false;
  std::memcpy(recordBuffer_.data() + 1, source.recordBuffer_.data() + 1, recordLength_ - 1u);
  plainFlag();
  return true;
}

}  // namespace cnm
