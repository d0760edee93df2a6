// Typed values: what fields, variables, arguments and results hold.
//
//   nil        no value at all
//   character  a byte string; one byte is one character, never translated.
//              A character value read from a memo field carries the memo mark.
//   number     a 64-bit integer or a double, with a display width and a
//              number of decimals (kDefaultWidth when none was given: STR and
//              the error log then pick the standard width)
//   date       a day number (Julian day; 0 is the empty date)
//   logical    true or false
//   array      a shared list of values
//   block      a code block: a callable taking values and giving a value
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cnm {

enum class Type : uint8_t { kNil, kCharacter, kNumber, kDate, kLogical, kArray, kBlock };

class Value;
using Array = std::vector<Value>;
using BlockFn = std::function<Value(std::span<const Value>)>;

inline constexpr int kDefaultWidth = -1;

class Value {
 public:
  Value() = default;  // nil

  static Value text(std::string s, bool memo = false);
  static Value integer(int64_t v, int width = kDefaultWidth);
  static Value real(double v, int width = kDefaultWidth, int decimals = kDefaultWidth);
  static Value date(int64_t dayNumber);
  static Value logical(bool b);
  static Value array(Array items = {});
  static Value block(BlockFn fn);

  Type type() const { return type_; }
  bool isNil() const { return type_ == Type::kNil; }
  bool isText() const { return type_ == Type::kCharacter; }  // character or memo
  bool isMemo() const { return type_ == Type::kCharacter && memo_; }
  bool isNumber() const { return type_ == Type::kNumber; }
  bool isDate() const { return type_ == Type::kDate; }
  bool isLogical() const { return type_ == Type::kLogical; }
  bool isArray() const { return type_ == Type::kArray; }
  bool isBlock() const { return type_ == Type::kBlock; }

  // Makes this the character value Value::text(std::string(bytes, n)) would
  // be, in place: the text buffer it had is reused, so a value read again
  // and again (a field in a loop) allocates nothing.
  void setText(const char* bytes, size_t n);

  // Character access. REQUIRES: isText().
  const std::string& str() const { return text_; }
  std::string& mutableStr() { return text_; }

  // Number access. REQUIRES: isNumber().
  bool isDouble() const { return isDouble_; }
  int64_t asInt() const { return isDouble_ ? static_cast<int64_t>(d_) : i_; }
  double asDouble() const { return isDouble_ ? d_ : static_cast<double>(i_); }
  int width() const { return width_; }        // kDefaultWidth when none was given
  int decimals() const { return decimals_; }  // kDefaultWidth when none was given

  int64_t dayNumber() const { return i_; }  // REQUIRES: isDate()
  bool asLogical() const { return i_ != 0; }  // REQUIRES: isLogical()

  const Array& items() const { return *array_; }  // REQUIRES: isArray()
  Array& mutableItems() { return *array_; }
  Value call(std::span<const Value> args = {}) const;  // REQUIRES: isBlock()

  // The one-letter type name of the error log's operand list: C N D L A B M U.
  char typeLetter() const;

 private:
  Type type_ = Type::kNil;
  bool memo_ = false;
  bool isDouble_ = false;
  int width_ = kDefaultWidth;
  int decimals_ = kDefaultWidth;
  int64_t i_ = 0;  // integer, day number or logical
  double d_ = 0;
  std::string text_;
  std::shared_ptr<Array> array_;
  std::shared_ptr<BlockFn> block_;
};

}  // namespace cnm
