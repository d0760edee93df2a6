// Colour texts: "W/N,N/W,N/N,N/N,N/W" and the like.
//
// A colour text lists pairs separated by commas; a pair is a foreground and a
// background separated by "/". Each side is made of the letters B (1), G (2),
// R (4) and W (7), added together (GR is 6), or N (0), or a number from 0 to
// 15. "+" makes the foreground bright and "*" the background (adds 8). So
// "W+/R" is attribute 79 and "W+/B" is attribute 31.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cnm {

// The five colour pairs of the Color setting; the first is the standard
// colour of every console write and clear.
using ColorTable = std::array<uint8_t, 5>;

// White on black, black on white, black on black, black on black, black on white.
inline constexpr ColorTable kDefaultColors = {0x07, 0x70, 0x00, 0x00, 0x70};

// The attribute of one pair. A missing side is black.
uint8_t parseColorPair(std::string_view pair);

// The table of a colour text. An empty text gives kDefaultColors; pairs the
// text leaves out (or leaves empty) keep their default.
ColorTable parseColorTable(std::string_view text);

}  // namespace cnm
