// The code page the match report reads the product table's text in: the
// one the table's header names in its language-driver byte (offset 29),
// unless --codepage names another.
//
// The language-driver bytes this system knows (the values DBF writers put
// there), and the code page each names:
//
//   BYTE                                         CODE PAGE
//   0x00                                         none: read as 852
//   0x01 US DOS
//   0x09 0x0B 0x0D 0x0F 0x11 0x15 0x18 0x19 0x1B
//        Dutch, Finnish, French, German, Italian,
//        Swedish, Spanish, UK and US English DOS   437
//   0x1F 0x22 0x23 0x40 0x64 0x87
//        Czech, Hungarian, Polish, Romanian,
//        Eastern European, Slovenian DOS          852
//   0xC8 Eastern European Windows                 1250
//   0x03 0x57 0x58 0x59
//        Windows ANSI, current ANSI, Western
//        European and Spanish ANSI                1252
//   any other (a code page this system does
//   not read, 850 or 866 say)                    read as 852, as unmarked
//
// Mazovia has no byte of its own: its tables are unmarked (or marked 437),
// and --codepage=mazovia reads them.
#pragma once

#include <cstdint>
#include <optional>

#include "rtl/codepage.h"

namespace cnm {

// The code page a language-driver byte names, by the table above.
CodePage codePageOfMark(uint8_t mark);

// The code page of a table with `mark`, unless `override` names one.
inline CodePage reportCodePage(uint8_t mark, std::optional<CodePage> override) {
  return override ? *override : codePageOfMark(mark);
}

}  // namespace cnm
