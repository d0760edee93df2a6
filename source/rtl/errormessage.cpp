// The one-line message of an error record and the operand list that the
// message box, the report lines and the error log show.
#include <string>

#include "frame/date.h"
#include "rtl/errorsys.h"
#include "rtl/text.h"

namespace cnm {
namespace {

// An operand's value as the operand list writes it.
std::string operandValue(const Value& v) {
  switch (v.type()) {
    case Type::kCharacter:
      return v.str();
    case Type::kNumber: {
      Value text = STR(v);
      return text.isText() ? text.str() : std::string();
    }
    case Type::kDate: {
      char digits[8];
      dateDigits(v.dayNumber(), digits);
      return std::string(digits, sizeof digits);
    }
    case Type::kLogical:
      return v.asLogical() ? ".T." : ".F.";
    case Type::kArray:
      return "{ Array of " + std::to_string(v.items().size()) + " Items }";
    case Type::kBlock:
      return "{|| Block }";
    case Type::kNil:
      break;
  }
  return "";
}

}  // namespace

std::string ERRORMESSAGE(const ErrorRecord& r) {
  std::string m = r.Severity > 1 ? "Error " : "Warning ";
  m += r.SubSystem;
  m.append("/").append(std::to_string(r.SubCode));
  m.append("  ").append(r.Description);
  if (!r.FileName.empty())
    m.append(": ").append(r.FileName);
  else if (!r.Operation.empty())
    m.append(": ").append(r.Operation);
  return m;
}

std::string operandList(const Value& args) {
  if (!args.isArray()) return "";
  std::string out;
  const Array& items = args.items();
  for (size_t i = 0; i < items.size(); ++i) {
    std::string position = std::to_string(i + 1);
    if (position.size() < 2) position.insert(0, 2 - position.size(), ' ');
    out += " [" + position + "] = Type: ";
    out += items[i].typeLetter();
    if (!items[i].isNil()) out += " Val: " + operandValue(items[i]);
  }
  return out;
}

}  // namespace cnm
