// Compiled expressions: evaluation, raw key writing and code blocks.
#include "expr/expr.h"

#include "expr/expr_node.h"

namespace cnm {

// Defined here, where expr_node.h makes Node complete, because unique_ptr cannot delete the
// forward-declared type that expr.h shows.
CompiledExpression::~CompiledExpression() = default;

bool CompiledExpression::evaluate(Area& area, Value* out) const { return root_->evaluate(area, out); }

Type CompiledExpression::resultType() const { return root_->type(); }

void writeRecordNumberText(uint32_t recordNumber, uint32_t width, std::string* out) {
  // Ten characters hold the largest uint32_t, 4294967295; the digits are stored last first.
  char digits[10];
  size_t n = 0;
  // The body runs once even for 0, which gives the digit 0 rather than no digits.
  do {
    digits[n++] = static_cast<char>('0' + recordNumber % 10);
    recordNumber /= 10;
  } while (recordNumber);
  if (n > width) {
    out->append(width, '*');
    return;
  }
  // For 42 in width 6, four spaces go out, then the digits backwards from the buffer: 4, 2.
  out->append(width - n, ' ');
  while (n) out->push_back(digits[--n]);
}

void CompiledExpression::writeRaw(const uint8_t* record, uint32_t recordNumber, std::string* out) const {
  for (const KeySegment& s : *plan_) {
    switch (s.kind) {
      case KeySegment::kField: out->append(reinterpret_cast<const char*>(record) + s.offset, s.length); break;
      case KeySegment::kRecordNumber: writeRecordNumberText(recordNumber, s.length, out); break;
      case KeySegment::kText: out->append(s.text); break;
    }
  }
}

Value expressionBlock(std::shared_ptr<const CompiledExpression> expression, Area* area) {
  // The expression is evaluated each time the block runs, on the record that is current in the
  // area then.
  return Value::block([expression, area](std::span<const Value>) {
    Value v;
    if (!expression->evaluate(*area, &v)) return Value();
    return v;
  });
}

}  // namespace cnm
