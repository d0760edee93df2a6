// The work-area base: field list, structure rows, the skip loop, raising.
#include "rdd/area.h"

#include <cassert>

#include "frame/letters.h"
#include "frame/settings.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// ---- Operations no base implementation gives ------------------------------

bool Area::moveLast() { return unsupported(); }
// Each of these raises gen::kUnsupported through unsupported() and gives false; the out parameters
// stay untouched.
bool Area::moveTo(uint32_t) { return unsupported(); }
bool Area::moveFirst() { return unsupported(); }
bool Area::seek(bool, const Value&, bool) { return unsupported(); }
bool Area::stepBy(int64_t) { return unsupported(); }
bool Area::appendBlank() { return unsupported(); }
bool Area::markDeleted() { return unsupported(); }
bool Area::isDeleted(bool*) { return unsupported(); }
bool Area::flush() { return unsupported(); }
bool Area::loadRecord() { return unsupported(); }
bool Area::readField(uint16_t, Value*) { return unsupported(); }
bool Area::writeBack() { return unsupported(); }
bool Area::beginChange() { return unsupported(); }
bool Area::storeRecord() { return unsupported(); }
bool Area::writeField(uint16_t, const Value&) { return unsupported(); }
bool Area::clearDeleted() { return unsupported(); }
bool Area::recordCount(uint32_t*) { return unsupported(); }
bool Area::reportRecordNumber(uint32_t*) { return unsupported(); }
bool Area::create(const OpenRequest&) { return unsupported(); }
bool Area::tableInfo(TableInfo, Value*) { return unsupported(); }
bool Area::open(const OpenRequest&) { return unsupported(); }
bool Area::addOrder(const std::string&, const std::optional<std::string>&) { return unsupported(); }
bool Area::clearOrders() { return unsupported(); }
bool Area::focusOrder(const Value&, std::string*) { return unsupported(); }
bool Area::createOrder(const OrderCreateRequest&) { return unsupported(); }
bool Area::orderInfo(OrderInfo, Value*) { return unsupported(); }
bool Area::lockRaw(int, uint32_t) { return unsupported(); }
bool Area::lock(int, uint32_t) { return unsupported(); }
bool Area::unlock(uint32_t) { return unsupported(); }
bool Area::createMemo(const OpenRequest&) { return unsupported(); }
bool Area::openMemo(const OpenRequest&) { return unsupported(); }
bool Area::loadHeader() { return unsupported(); }
bool Area::saveHeader() { return unsupported(); }

const char* Area::driverName() const { return ""; }

// ---- Beside the operation table: the defaults that change no result --------

uint16_t Area::recordLength() const {
  // The end of the last field counts as the end of the record, so fields_ must be in offset order:
  // a last field at offset 11 with length 8 gives 19.
  if (fields_.empty()) return 1;
  const FieldInfo& last = fields_.back();
  return static_cast<uint16_t>(last.offset + last.length);
}
// Unlike the operations above, these give false without raising an error. copyFieldBytes also sets
// declined, since false alone does not say that the copy was never tried.
bool Area::recordAsStored(std::string_view*) { return false; }
bool Area::peekRecord(uint32_t, uint8_t*) { return false; }
bool Area::peekField(uint32_t, uint16_t, std::string_view*) const { return false; }
bool Area::walkKeyRun(const Value&, KeyRunVisitor&) { return false; }
bool Area::copyFieldBytes(Area&, uint16_t, uint16_t, ByteCopy, bool* declined) {
  *declined = true;
  return false;
}

// ---- Cursor flags and the skip loop -----------------------------------------

bool Area::reportBof(bool* out) {
  *out = bof_;
  return true;
}

bool Area::reportEof(bool* out) {
  *out = eof_;
  return true;
}

bool Area::reportFound(bool* out) {
  *out = found_;
  return true;
}

bool Area::moveBy(int64_t count) { return skipLoop(count); }

bool Area::skipLoop(int64_t count) {
  // A count of zero still reaches stepBy, so the driver decides what a skip of nothing does.
  if (count == 0) return stepBy(0);
  int direction = count > 0 ? 1 : -1;
  // Subtracting as unsigned keeps the lowest int64_t defined, where negating it as signed would
  // overflow; -3 gives 3 steps.
  uint64_t steps = count > 0 ? static_cast<uint64_t>(count) : 0 - static_cast<uint64_t>(count);
  for (uint64_t i = 0; i < steps; ++i) {
    if (!stepBy(direction)) return false;
    // Hidden records use up no step: a skip of 2 from record 1 with record 2 deleted and hidden
    // goes to 2, passes on to 3, then ends on 4.
    if (!passHidden(direction)) return false;
    // Running into either end is no failure: the result is true although steps were left over, and
    // callers learn of it from the flags.
    if (bof_ || eof_) break;
  }
  return true;
}

bool Area::passHidden(int direction) {
  assert(direction == 1 || direction == -1);
  if (!settings().Deleted && !hasFilter()) return true;
  // Taken before the loop, because the steps in it may change atBottom_.
  bool bottomOnEntry = atBottom_;
  while (!bof_ && !eof_) {
    bool deleted = false;
    if (!isDeleted(&deleted)) return false;
    if (!deleted) break;
    if (!stepBy(direction)) return false;
  }
  // Going back found no record to stop at. With records 1 and 2 deleted and hidden, a step back
  // from 3 passes both and meets bof; the cursor is then put on record 1, deleted or not, and bof_
  // is set again in case moveTo cleared it. A move that began with atBottom_ set goes to record 0
  // instead.
  if (direction < 0 && bof_) {
    if (bottomOnEntry) return moveTo(0);
    if (!moveTo(1)) return false;
    bof_ = true;
  }
  return true;
}

// ---- Fields and structure rows ----------------------------------------------

bool Area::reserveFields(uint16_t count) {
  // Positions remembered by findFieldSymbol belong to the old list and must go with it.
  forgetFieldSymbols();
  fields_.clear();
  fields_.reserve(count);
  return true;
}

bool Area::defineField(const FieldInfo& field) {
  // Blanks around the name are dropped; the name ends at its first blank.
  std::string_view name = field.name;
  while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
  size_t end = 0;
  while (end < name.size() && name[end] != ' ' && name[end] != '\t') ++end;
  name = name.substr(0, end);
  while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
  if (name.empty()) return false;
  FieldInfo f = field;
  // Cut to the limit and stored in upper case, which fieldIndex relies on: with a limit of 10,
  // "customer_name" becomes "CUSTOMER_N". Duplicates are not refused; a lookup finds the first.
  f.name = upperCase(name.substr(0, fieldNameLimit_));
  fields_.push_back(std::move(f));
  forgetFieldSymbols();
  return true;
}

bool Area::defineFields(const std::vector<StructureRow>& rows) {
  // The old list is gone from here on, so a row refused below leaves the fields defined before it
  // in place.
  if (!reserveFields(static_cast<uint16_t>(rows.size()))) return false;
  for (const StructureRow& row : rows) {
    FieldInfo f;
    f.name = row.name;
    int length = row.length < 0 ? 0 : row.length;
    int decimals = row.decimals < 0 ? 0 : row.decimals;
    // An empty type becomes a blank, which no case takes, so the row is refused.
    char letter = row.type.empty() ? ' ' : upperLetter(row.type[0]);
    switch (letter) {
      case 'C':
        if (length > 65535) return false;
        f.kind = FieldKind::kCharacter;
        f.length = static_cast<uint16_t>(length);
        break;
      case 'L':
        f.kind = FieldKind::kLogical;
        f.length = 1;
        break;
      case 'M':
        f.kind = FieldKind::kMemo;
        // Two widths exist for a memo field: a declared 4 is kept, and whatever else was declared
        // becomes 10. Dates do the same with 3 and 8.
        f.length = length == 4 ? 4 : 10;
        break;
      case 'D':
        f.kind = FieldKind::kDate;
        f.length = length == 3 ? 3 : 8;
        break;
      case 'N':
      case 'F':
        if (length > 255) return false;
        f.kind = FieldKind::kNumeric;
        f.length = static_cast<uint16_t>(length);
        f.decimals = static_cast<uint16_t>(decimals > 255 ? 255 : decimals);
        break;
      case 'I':
        f.kind = FieldKind::kInteger;
        // A width not listed falls back to 4 instead of refusing the row, so 5 gives 4.
        f.length = (length == 1 || length == 2 || length == 3 || length == 4 || length == 8) ? length : 4;
        break;
      case '2':
      case '4':
        f.kind = FieldKind::kInteger;
        // The type digit is itself the width: '2' gives 2 bytes, whatever length the row declares.
        f.length = static_cast<uint16_t>(letter - '0');
        break;
      case 'B':
      case '8':
        f.kind = FieldKind::kDouble;
        f.length = 8;
        f.decimals = static_cast<uint16_t>(decimals > 255 ? 255 : decimals);
        break;
      default:
        return false;
    }
    if (!defineField(f)) return false;
  }
  return true;
}

bool Area::fieldCount(uint16_t* count) {
  *count = static_cast<uint16_t>(fields_.size());
  return true;
}

bool Area::fieldName(uint16_t position, std::string* name) {
  // Positions count from 1; 0 is what fieldIndex gives for a name not found, and is refused here.
  if (position < 1 || position > fields_.size()) return false;
  *name = fields_[position - 1].name.substr(0, fieldNameLimit_);
  return true;
}

bool Area::describeField(uint16_t position, int item, Value* out) {
  if (position < 1 || position > fields_.size()) return false;
  const FieldInfo& f = fields_[position - 1];
  switch (item) {
    case kDescribeName:
      *out = Value::text(f.name);
      return true;
    case kDescribeType: {
      // The letter comes from the kind, not from the type first declared: a field defined as 'F'
      // reads back as "N", '2' as "I" and '8' as "B".
      const char* letter = "U";
      switch (f.kind) {
        case FieldKind::kCharacter: letter = "C"; break;
        case FieldKind::kLogical: letter = "L"; break;
        case FieldKind::kMemo: letter = "M"; break;
        case FieldKind::kDate: letter = "D"; break;
        case FieldKind::kNumeric: letter = "N"; break;
        case FieldKind::kInteger: letter = "I"; break;
        case FieldKind::kDouble: letter = "B"; break;
      }
      *out = Value::text(letter);
      return true;
    }
    case kDescribeLength:
      *out = Value::integer(f.length);
      return true;
    case kDescribeDecimals:
      *out = Value::integer(f.decimals);
      return true;
    default:
      // An unknown item leaves out untouched and raises no error.
      return false;
  }
}

uint16_t Area::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string& f = fields_[i].name;
    // Lengths must agree exactly, so a name longer than the limit does not find its shortened
    // field, nor does one with blanks around it.
    if (f.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < f.size() && same; ++k) same = f[k] == upperLetter(name[k]);
    if (same) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

uint16_t Area::findFieldSymbol(const Symbol& name) const {
  // Grown to the count of all symbols at once, so that later ids rarely need another resize. It
  // must come before the reference below is taken, as a resize can move the elements.
  if (name.id() >= symbolFields_.size()) symbolFields_.resize(symbolCount(), kUnknownField);
  uint16_t& known = symbolFields_[name.id()];
  // The list is searched at the first request for a symbol; the position is then kept until the
  // fields change.
  if (known == kUnknownField) known = fieldIndex(std::string_view(name.name()));
  return known;
}

// ---- Life cycle ---------------------------------------------------------------

bool Area::initArea() {
  fieldNameLimit_ = 10;
  return true;
}

bool Area::takeAlias(std::string_view alias) {
  // registerAlias has already raised the error for an illegal or used alias. alias_ is set only on
  // success, so close() does not free a name that another area holds.
  if (!registerAlias(alias, areaNumber_)) return false;
  alias_ = alias;
  return true;
}

bool Area::close() {
  // The base part: no filter or relations to drop; the alias is freed.
  if (!alias_.empty()) freeAlias(alias_);
  // Cleared so that a second close() cannot free the same name after another area has taken it.
  alias_.clear();
  return true;
}

bool Area::release() {
  forgetFieldSymbols();
  fields_.clear();
  return true;
}

// ---- Errors ---------------------------------------------------------------------

Answer Area::raiseError(ErrorRecord& record) { return launchError(record); }

// Only builds the record, without launching it, so a caller can still change it before raiseError.
ErrorRecord Area::engineError(int genCode, int subCode, int flags, const std::string& fileName, int osCode) const {
  ErrorRecord r = makeError(driverName(), genCode, subCode, "", flags);
  r.FileName = fileName;
  r.OsCode = osCode;
  return r;
}

Answer Area::raise(int genCode, int subCode, int flags, const std::string& fileName, int osCode) {
  ErrorRecord r = engineError(genCode, subCode, flags, fileName, osCode);
  return raiseError(r);
}

bool Area::unsupported() {
  // The answer to the error is dropped: whatever it is, the operation counts as failed.
  raise(gen::kUnsupported, 0, 0);
  return false;
}

}  // namespace cnm
