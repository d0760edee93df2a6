// Letter case of names. The system has one single-byte character set and
// changes the case of the letters a..z and A..Z only.
#pragma once

#include <string>
#include <string_view>

namespace cnm {

inline char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperLetter(c);
  return out;
}

}  // namespace cnm
