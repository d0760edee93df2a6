// The key expression compiler: turns the text of an index key expression
// into an expression evaluable on the current record of a work area.
//
// The language is the small part of the expression syntax that key
// expressions use; anything else fails to compile:
//
//   expression := term { "+" term }            character "+" only
//   term       := field | alias "->" field     field names in any case; the
//                                              alias must be the table's own
//               | "STR" "(" expression [ "," expression [ "," expression ] ] ")"
//               | "RECNO" "(" ")"              function names in any case
//               | string | number | "(" expression ")"
//   string     := '"' chars '"' | "'" chars "'"
//   number     := digits [ "." digits ]
//
// Types are checked when compiling: "+" needs two character operands, STR a
// numeric first operand and numeric width and decimals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/value.h"

namespace cnm {

class Area;

namespace expr {
class Node;
}

// One piece of a key written straight from the bytes of a record.
struct KeySegment {
  enum Kind { kField, kRecordNumber, kText };
  Kind kind = kField;
  uint32_t offset = 0;  // kField: the field's byte offset in the record
  uint32_t length = 0;  // kField: field length; kRecordNumber: the width
  std::string text;     // kText
};

class CompiledExpression {
 public:
  ~CompiledExpression();
  CompiledExpression(const CompiledExpression&) = delete;
  CompiledExpression& operator=(const CompiledExpression&) = delete;

  // Evaluates on the current record of `area` (fields through readField,
  // the record number through reportRecordNumber). False when a read
  // fails or an operand has the wrong kind at run time.
  bool evaluate(Area& area, Value* out) const;
  // The type of every value the expression gives.
  Type resultType() const;
  const std::string& text() const { return text_; }

  // When the expression is a concatenation of character fields, texts and
  // STR(RECNO(), w) with a literal width, its pieces in order; then
  // writeRaw gives the same bytes as evaluate without touching the area.
  const std::optional<std::vector<KeySegment>>& rawPlan() const { return plan_; }
  // Appends the key of a record from its bytes. REQUIRES: rawPlan().
  void writeRaw(const uint8_t* record, uint32_t recordNumber, std::string* out) const;

 private:
  friend std::unique_ptr<CompiledExpression> compileExpression(std::string_view, const Area&);
  CompiledExpression() = default;

  std::string text_;
  std::unique_ptr<expr::Node> root_;
  std::optional<std::vector<KeySegment>> plan_;
};

// Compiles `text` for the work area `area` (its fields and its alias).
// nullptr when the text is not a valid expression for that area.
std::unique_ptr<CompiledExpression> compileExpression(std::string_view text, const Area& area);

// A code block that evaluates the expression on `area` (nil on failure).
// The block keeps the expression alive; the area must outlive it.
Value expressionBlock(std::shared_ptr<const CompiledExpression> expression, Area* area);

// STR(RECNO(), width) of a record number: right-aligned in `width`
// characters, all asterisks when it does not fit.
void writeRecordNumberText(uint32_t recordNumber, uint32_t width, std::string* out);

}  // namespace cnm
