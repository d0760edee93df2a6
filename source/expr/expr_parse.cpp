// The recursive-descent parser of key expressions.
#include <cctype>
#include <cmath>
#include <string>

#include "expr/expr.h"
#include "expr/expr_node.h"
#include "frame/letters.h"
#include "rdd/area.h"

namespace cnm {
namespace {

using expr::NodePtr;

// The cast to unsigned char is required, as the <cctype> functions are undefined for negative char
// values.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Each parsing method reads from the shared cursor pos_ and returns null on failure without moving
// the cursor back, so a null has to end the whole parse. Types are checked while the tree is
// built.
class Parser {
 public:
  // The text is held as a view and the area by reference, so both must outlive the parser. The
  // nodes keep their own copies of names, texts and field data.
  Parser(std::string_view text, const Area& area) : s_(text), area_(area) {}

  // The whole text as one expression, or null.
  NodePtr parseAll() {
    NodePtr e = expression();
    skipBlanks();
    // Text left over after a complete expression is a failure, as in "A+B)".
    if (!e || pos_ != s_.size()) return nullptr;
    return e;
  }

 private:
  void skipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }

  // Moves past the token only on a match, though leading blanks are skipped either way, so
  // alternatives can be tried one after another.
  bool accept(std::string_view token) {
    skipBlanks();
    if (s_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }

  std::string_view identifier() {
    skipBlanks();
    size_t start = pos_;
    if (pos_ >= s_.size() || !isIdentStart(s_[pos_])) return {};
    while (pos_ < s_.size() && isIdentChar(s_[pos_])) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // expression := term { "+" term }
  NodePtr expression() {
    NodePtr left = term();
    // The loop builds to the left: A+B+C becomes (A+B)+C. Both operands must be character, so 1+2
    // is refused.
    while (left && accept("+")) {
      NodePtr right = term();
      if (!right || left->type() != Type::kCharacter || right->type() != Type::kCharacter) return nullptr;
      left = std::make_unique<expr::PlusNode>(std::move(left), std::move(right));
    }
    return left;
  }

  NodePtr term() {
    skipBlanks();
    if (pos_ >= s_.size()) return nullptr;
    char c = s_[pos_];
    if (c == '"' || c == '\'') return string();
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return number();
    // Parentheses add no node; the inner tree is returned as it is.
    if (accept("(")) {
      NodePtr inner = expression();
      if (!inner || !accept(")")) return nullptr;
      return inner;
    }
    std::string_view name = identifier();
    if (name.empty()) return nullptr;
    // A name is a function only when "(" follows, so a field called STR can still be read by its
    // bare name.
    if (accept("(")) return call(upperCase(name));
    if (accept("->")) {
      // Only the table's own alias.
      if (area_.alias().empty() || upperCase(name) != upperCase(area_.alias())) return nullptr;
      name = identifier();
      if (name.empty()) return nullptr;
    }
    return field(name);
  }

  NodePtr field(std::string_view name) {
    // Positions count from 1, with 0 for an unknown name, while the list counts from 0: position 1
    // is fieldList()[0].
    uint16_t position = area_.fieldIndex(name);
    if (position == 0) return nullptr;
    return std::make_unique<expr::FieldNode>(position, area_.fieldList()[position - 1]);
  }

  // The name arrives in upper case and its "(" is already consumed.
  NodePtr call(const std::string& name) {
    if (name == "RECNO") {
      if (!accept(")")) return nullptr;
      return std::make_unique<expr::RecnoNode>();
    }
    if (name != "STR") return nullptr;
    NodePtr args[3];
    size_t count = 0;
    do {
      // Checked before a fourth argument is parsed, which would be stored past the end of args.
      if (count == 3) return nullptr;
      args[count] = expression();
      // An empty argument parses to null, so STR() and STR(x,) both fail here.
      if (!args[count] || args[count]->type() != Type::kNumber) return nullptr;
      ++count;
    } while (accept(","));
    if (!accept(")")) return nullptr;
    // Arguments not given are still null, which StrNode takes as omitted.
    return std::make_unique<expr::StrNode>(std::move(args[0]), std::move(args[1]), std::move(args[2]));
  }

  NodePtr string() {
    char quote = s_[pos_++];
    // Only the opening kind of quote closes the text, so 'a"b' holds a double quote. There is no
    // escape sign.
    size_t end = s_.find(quote, pos_);
    if (end == std::string_view::npos) return nullptr;
    std::string text(s_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return std::make_unique<expr::LiteralNode>(Value::text(std::move(text)));
  }

  NodePtr number() {
    size_t start = pos_;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    size_t integerDigits = pos_ - start;
    size_t decimals = 0;
    bool point = pos_ < s_.size() && s_[pos_] == '.';
    if (point) {
      ++pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_, ++decimals;
    }
    // Refuses a lone "."; both "5." and ".5" are accepted.
    if (integerDigits + decimals == 0) return nullptr;
    std::string digits(s_.substr(start, pos_ - start));
    // Literals carry no width of their own, only their decimals.
    if (!point && integerDigits <= 18) return std::make_unique<expr::LiteralNode>(Value::integer(std::stoll(digits)));
    // Numbers with a point come here, and whole ones of more than 18 digits, which might not fit
    // std::stoll. 12.50 keeps 2 decimals.
    double v = std::strtod(digits.c_str(), nullptr);
    return std::make_unique<expr::LiteralNode>(Value::real(v, kDefaultWidth, static_cast<int>(decimals)));
  }

  std::string_view s_;
  // Stays at or below s_.size(), which the substr() calls rely on.
  size_t pos_ = 0;
  const Area& area_;
};

}  // namespace

std::unique_ptr<CompiledExpression> compileExpression(std::string_view text, const Area& area) {
  Parser parser(text, area);
  expr::NodePtr root = parser.parseAll();
  if (!root) return nullptr;
  std::unique_ptr<CompiledExpression> compiled(new CompiledExpression());
  compiled->text_ = std::string(text);
  std::vector<KeySegment> plan;
  // The plan is built in a local vector so that a half-filled one is dropped; without a plan the
  // expression still compiles and can be evaluated.
  if (root->plan(&plan)) compiled->plan_ = std::move(plan);
  compiled->root_ = std::move(root);
  return compiled;
}

}  // namespace cnm
