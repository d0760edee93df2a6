// How the job's code reaches fields and variables by name.
//
//   reading a name      a field of the current table first, then a variable;
//                       neither: BASE 14/1003 "Variable does not exist"
//                       (retryable: a retry looks up both again)
//   assigning a name    always the variable, created on first assignment,
//                       even when the current table has a field of the name
//   writing a field     the field of the current table, through writeField;
//                       no table or no such field: BASE 14/1003 (retryable);
//                       checking a field looks it up the same way, writing
//                       nothing
//   reading alias->field
//                       selects the alias's work area (a registered alias,
//                       else a letter A..K), reads the field there, and
//                       selects the remembered area again, also on failure;
//                       an alias that does not resolve: BASE 15/1002
#pragma once

#include <string_view>

#include "frame/symbol.h"
#include "frame/value.h"

namespace cnm {

Value readName(const Symbol& name);
// readName without the copy: the variable's own value, or *scratch holding
// the field's value (nil after a failure). The reference holds until the
// variable is assigned or *scratch changes.
const Value& nameValue(const Symbol& name, Value* scratch);
void assignName(const Symbol& name, Value&& value);
void writeFieldByName(const Symbol& field, const Value& value);
// The look-up of writeFieldByName without the write: a field of the
// current table by that name, else the same failure (retryable).
void checkFieldByName(const Symbol& field);
Value readAliasField(std::string_view alias, const Symbol& field);
// readAliasField into *value, whose text buffer is reused (nil after a
// failure).
void readAliasField(std::string_view alias, const Symbol& field, Value* value);

// The same, for a name given as text.
inline Value readName(std::string_view name) { return readName(Symbol(name)); }
inline void assignName(std::string_view name, Value&& value) { assignName(Symbol(name), std::move(value)); }
inline void writeFieldByName(std::string_view field, const Value& value) { writeFieldByName(Symbol(field), value); }
inline Value readAliasField(std::string_view alias, std::string_view field) {
  return readAliasField(alias, Symbol(field));
}

}  // namespace cnm
