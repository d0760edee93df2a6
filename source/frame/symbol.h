// Symbols: names of fields and variables, interned. Every distinct name
// (letter case aside) gets a small number the first time it is seen, so
// that finding a name among a table's fields or among the variables is an
// array index rather than a string search. The job makes its symbols once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cnm {

class Symbol {
 public:
  // Interns `name` (compared without regard to case).
  explicit Symbol(std::string_view name);

  uint32_t id() const { return id_; }
  // The name in upper case.
  const std::string& name() const;

 private:
  uint32_t id_;
};

// The number of symbols interned so far (every id is below it).
uint32_t symbolCount();

}  // namespace cnm
