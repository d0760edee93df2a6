#include "frame/value.h"

#include <cstdint>
#include <cstring>

namespace cnm {

Value Value::text(std::string s, bool memo) {
  Value v;
  v.type_ = Type::kCharacter;
  v.memo_ = memo;
  v.text_ = std::move(s);
  return v;
}

void Value::setText(const char* bytes, size_t n) {
  if (type_ != Type::kCharacter) {
    // Nil holds nothing else (values are made and emptied whole).
    if (type_ != Type::kNil) {
      isDouble_ = false;
      width_ = decimals_ = kDefaultWidth;
      i_ = 0;
      d_ = 0;
      array_.reset();
      block_.reset();
    }
    type_ = Type::kCharacter;
  }
  memo_ = false;
  // Texts set here are mostly field values, often of the width the value
  // held before: copied in place, allowing for bytes of the value's own
  // text. Any other width takes assign's path, which allows for them too.
  if (text_.size() == n) {
    if (n != 0) std::memmove(text_.data(), bytes, n);
    return;
  }
  text_.assign(bytes, n);
}

Value Value::integer(int64_t i, int width) {
  Value v;
  v.type_ = Type::kNumber;
  v.i_ = i;
  v.width_ = width;
  v.decimals_ = 0;
  return v;
}

Value Value::real(double d, int width, int decimals) {
  Value v;
  v.type_ = Type::kNumber;
  v.isDouble_ = true;
  v.d_ = d;
  v.width_ = width;
  v.decimals_ = decimals;
  return v;
}

Value Value::date(int64_t dayNumber) {
  Value v;
  v.type_ = Type::kDate;
  v.i_ = dayNumber;
  return v;
}

Value Value::logical(bool b) {
  Value v;
  v.type_ = Type::kLogical;
  v.i_ = b ? 1 : 0;
  return v;
}

Value Value::array(Array items) {
  Value v;
  v.type_ = Type::kArray;
  v.array_ = std::make_shared<Array>(std::move(items));
  return v;
}

Value Value::block(BlockFn fn) {
  Value v;
  v.type_ = Type::kBlock;
  v.block_ = std::make_shared<BlockFn>(std::move(fn));
  return v;
}

Value Value::call(std::span<const Value> args) const { return (*block_)(args); }

char Value::typeLetter() const {
  switch (type_) {
    case Type::kCharacter: return memo_ ? 'M' : 'C';
    case Type::kNumber: return 'N';
    case Type::kDate: return 'D';
    case Type::kLogical: return 'L';
    case Type::kArray: return 'A';
    case Type::kBlock: return 'B';
    case Type::kNil: break;
  }
  return 'U';
}

}  // namespace cnm
