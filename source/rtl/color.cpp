/*
 * Turns colour text into attribute bytes, foreground in the low four bits and background in the
 * high four. parseColorTable starts from the defaults and cuts the text at commas, parseColorPair
 * cuts each pair at the slash, and parseSide reads one side. The bright flags are shared by both
 * sides of a pair, so they are applied only after both are read.
 */
#include "rtl/color.h"

#include <cctype>

namespace cnm {
namespace {

// One side of a pair. "+" and "*" may stand on either side; they are
// reported to the caller, which brightens the foreground or background.
uint8_t parseSide(std::string_view side, bool* plus, bool* star) {
  // Letters are OR-ed, so a repeated one counts once; any digit makes the number win over the
  // letters.
  int value = 0;
  int number = -1;
  for (char c : side) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'B': value |= 1; break;
      case 'G': value |= 2; break;
      case 'R': value |= 4; break;
      case 'W': value |= 7; break;
      case '+': *plus = true; break;
      case '*': *star = true; break;
      default:
        if (std::isdigit(static_cast<unsigned char>(c))) number = (number < 0 ? 0 : number * 10) + (c - '0');
        break;  // N and anything unknown add nothing
    }
    // Capping after each character also keeps long digit runs from overflowing: "123" goes 1, 12,
    // 123, then 15.
    if (number > 15) number = 15;
  }
  if (number >= 0) value = number;
  return static_cast<uint8_t>(value & 0x0F);
}

}  // namespace

uint8_t parseColorPair(std::string_view pair) {
  size_t slash = pair.find('/');
  std::string_view fore = pair.substr(0, slash);
  std::string_view back = slash == std::string_view::npos ? std::string_view() : pair.substr(slash + 1);
  bool plus = false, star = false;
  uint8_t fg = parseSide(fore, &plus, &star);
  uint8_t bg = parseSide(back, &plus, &star);
  // "GR+/B*" gives 6|8 = 14 and 1|8 = 9, so 0x9E.
  if (plus) fg |= 8;
  if (star) bg |= 8;
  return static_cast<uint8_t>(fg | (bg << 4));
}

ColorTable parseColorTable(std::string_view text) {
  ColorTable table = kDefaultColors;
  size_t i = 0;
  while (!text.empty() && i < table.size()) {
    size_t comma = text.find(',');
    std::string_view pair = text.substr(0, comma);
    bool blank = pair.find_first_not_of(" \t") == std::string_view::npos;
    // A blank pair still uses up its place: "W/B,,R/N" sets entries 0 and 2 and leaves entry 1 at
    // its default.
    if (!blank) table[i] = parseColorPair(pair);
    ++i;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return table;
}

}  // namespace cnm
