#include "rdd/names.h"

#include <optional>

#include "frame/launch.h"
#include "frame/letters.h"
#include "frame/memvar.h"
#include "rdd/dbcmd_codes.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

// One look-up of a name: the current table's field (read into *scratch),
// else the variable itself; null when neither exists.
const Value* lookUp(const Symbol& name, Value* scratch) {
  if (Area* area = currentArea()) {
    if (uint16_t position = area->fieldIndex(name)) {
      if (!area->readField(position, scratch)) *scratch = Value();
      return scratch;
    }
  }
  return findVariable(name);
}

// The area a name after "->" is read in: a registered alias, else a single
// letter A..K for areas 1..11. Nothing else resolves here (no digits, no M).
std::optional<uint32_t> aliasArea(std::string_view alias) {
  if (auto registered = registeredAlias(alias)) return *registered;
  if (alias.size() != 1) return std::nullopt;
  char letter = upperLetter(alias[0]);
  if (letter >= 'A' && letter <= 'K') return static_cast<uint32_t>(letter - 'A' + 1);
  return std::nullopt;
}

}  // namespace

const Value& nameValue(const Symbol& name, Value* scratch) {
  const Value* found = nullptr;
  auto noVariable = [&] { return makeError("BASE", gen::kNoVariable, cmd_sub::kNoVariable, name.name(), kCanRetry); };
  if (!retryOnFailure([&] { return (found = lookUp(name, scratch)) != nullptr; }, noVariable)) {
    *scratch = Value();
    return *scratch;
  }
  return *found;
}

Value readName(const Symbol& name) {
  // One value returned in place: a field is read into it, a variable's
  // value copied into it.
  Value result;
  const Value& value = nameValue(name, &result);
  if (&value != &result) result = value;
  return result;
}

void assignName(const Symbol& name, Value&& value) { assignVariable(name, std::move(value)); }

void writeFieldByName(const Symbol& field, const Value& value) {
  auto writeField = [&] {
    Area* area = currentArea();
    uint16_t position = area ? area->fieldIndex(field) : 0;
    if (position) area->writeField(position, value);
    return position != 0;
  };
  retryOnFailure(writeField, [&] { return makeError("BASE", gen::kNoVariable, cmd_sub::kNoVariable, field.name(), kCanRetry); });
}

void checkFieldByName(const Symbol& field) {
  auto lookUpField = [&] {
    Area* area = currentArea();
    return area && area->fieldIndex(field) != 0;
  };
  retryOnFailure(lookUpField, [&] { return makeError("BASE", gen::kNoVariable, cmd_sub::kNoVariable, field.name(), kCanRetry); });
}

Value readAliasField(std::string_view alias, const Symbol& field) {
  Value value;
  readAliasField(alias, field, &value);
  return value;
}

void readAliasField(std::string_view alias, const Symbol& field, Value* value) {
  std::optional<uint32_t> number;
  auto resolve = [&] { return (number = aliasArea(alias)).has_value(); };
  if (!retryOnFailure(resolve, [&] { return makeError("BASE", gen::kNoAlias, cmd_sub::kNoAlias, alias, kCanRetry); })) {
    *value = Value();
    return;
  }
  uint16_t remembered = currentAreaNumber();
  selectArea(*number);
  bool read = false;
  auto readField = [&] {
    Area* area = currentArea();
    uint16_t position = area ? area->fieldIndex(field) : 0;
    if (position) read = area->readField(position, value);
    return position != 0;
  };
  retryOnFailure(readField, [&] { return makeError("BASE", gen::kNoVariable, cmd_sub::kNoVariable, field.name(), kCanRetry); });
  if (!read) *value = Value();
  selectArea(remembered);
}

}  // namespace cnm
