// Evaluation of the expression tree and its raw key plans.
#include "expr/expr_node.h"

#include <cmath>

#include "frame/numtext.h"

namespace cnm::expr {
namespace {

// A width or decimals operand as a whole number, like STR takes it; very
// large widths are held to a size a key can use.
int wholeNumber(const Value& v, int fallback) {
  // A missing or non-numeric operand is not an error here; the caller gets its fallback instead.
  if (!v.isNumber()) return fallback;
  double d = std::trunc(v.asDouble());
  // The limits come before the cast because converting a double outside the range of int is
  // undefined. 10.9 gives 10, and 1e9 gives 65535.
  if (d > 65535) return 65535;
  if (d < -65535) return -65535;
  return static_cast<int>(d);
}

}  // namespace

// ---- Fields -------------------------------------------------------------------------

bool FieldNode::evaluate(Area& area, Value* out) const { return area.readField(position_, out); }

Type FieldNode::type() const {
  switch (field_.kind) {
    case FieldKind::kCharacter:
    case FieldKind::kMemo: return Type::kCharacter;
    case FieldKind::kNumeric:
    case FieldKind::kInteger:
    case FieldKind::kDouble: return Type::kNumber;
    case FieldKind::kDate: return Type::kDate;
    case FieldKind::kLogical: return Type::kLogical;
  }
  return Type::kNil;
}

// A memo also has type kCharacter but is refused, so an expression with one gets no plan and has
// to go through evaluate().
bool FieldNode::plan(std::vector<KeySegment>* out) const {
  if (field_.kind != FieldKind::kCharacter) return false;
  KeySegment s;
  s.kind = KeySegment::kField;
  s.offset = field_.offset;
  s.length = field_.length;
  out->push_back(std::move(s));
  return true;
}

// ---- Literals and RECNO() -----------------------------------------------------------

bool LiteralNode::plan(std::vector<KeySegment>* out) const {
  // A number literal has no text to put into a key, so it makes the whole plan fail.
  if (!value_.isText()) return false;
  KeySegment s;
  s.kind = KeySegment::kText;
  s.text = value_.str();
  out->push_back(std::move(s));
  return true;
}

bool RecnoNode::evaluate(Area& area, Value* out) const {
  uint32_t recno = 0;
  if (!area.reportRecordNumber(&recno)) return false;
  *out = Value::integer(recno);
  return true;
}

// ---- "+" ------------------------------------------------------------------------------

bool PlusNode::evaluate(Area& area, Value* out) const {
  Value a;
  Value b;
  // The left side is read first, and the right side is not read at all once the left has failed.
  if (!left_->evaluate(area, &a) || !right_->evaluate(area, &b)) return false;
  if (!a.isText() || !b.isText()) return false;
  std::string s;
  s.reserve(a.str().size() + b.str().size());
  s += a.str();
  s += b.str();
  *out = Value::text(std::move(s));
  return true;
}

// Left goes before right so that the segments stand in key order. When the right side fails, the
// left's segments stay in `out`, so the caller must drop the vector on false.
bool PlusNode::plan(std::vector<KeySegment>* out) const { return left_->plan(out) && right_->plan(out); }

// ---- STR() ----------------------------------------------------------------------------

bool StrNode::evaluate(Area& area, Value* out) const {
  Value number;
  Value width;
  Value decimals;
  if (!number_->evaluate(area, &number)) return false;
  if (width_ && !width_->evaluate(area, &width)) return false;
  if (decimals_ && !decimals_->evaluate(area, &decimals)) return false;
  // An omitted argument leaves its Value nil, which is accepted; a given one must be a number.
  if (!number.isNumber() || !(width.isNil() || width.isNumber()) || !(decimals.isNil() || decimals.isNumber()))
    return false;
  int w = 0;
  int d = 0;
  if (width.isNil()) {
    defaultNumberFormat(number, &w, &d);
  } else {
    w = wholeNumber(width, 10);
    d = decimals.isNil() ? 0 : wholeNumber(decimals, 0);
    // A width below 1 counts as no width: STR(x, 0) is formatted like STR(x).
    if (w < 1) defaultNumberFormat(number, &w, &d);
    if (d < 0) d = 0;
  }
  std::string text;
  numericText(number, w, d, &text);
  *out = Value::text(std::move(text));
  return true;
}

bool StrNode::plan(std::vector<KeySegment>* out) const {
  // Only STR(RECNO(), w) with a literal whole width and no decimals.
  if (!dynamic_cast<const RecnoNode*>(number_.get()) || !width_) return false;
  const auto* width = dynamic_cast<const LiteralNode*>(width_.get());
  if (!width || !width->value().isNumber()) return false;
  // The width is truncated as in evaluate(), so the segment has the width the evaluated text is
  // asked for: STR(RECNO(), 8) gives a record number segment of length 8.
  int w = wholeNumber(width->value(), 0);
  // evaluate() replaces such a width by the default format, which a fixed segment length cannot
  // express.
  if (w < 1) return false;
  if (decimals_) {
    const auto* decimals = dynamic_cast<const LiteralNode*>(decimals_.get());
    // Decimals that truncate to 0 or less still qualify, since evaluate() turns them into 0 as
    // well; 0.5 passes and 1 does not.
    if (!decimals || !decimals->value().isNumber() || wholeNumber(decimals->value(), 0) > 0) return false;
  }
  KeySegment s;
  s.kind = KeySegment::kRecordNumber;
  s.length = static_cast<uint32_t>(w);
  out->push_back(std::move(s));
  return true;
}

}  // namespace cnm::expr
