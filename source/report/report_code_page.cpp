#include "report/report_code_page.h"

namespace cnm {

CodePage codePageOfMark(uint8_t mark) {
  switch (mark) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F:
    case 0x11: case 0x15: case 0x18: case 0x19: case 0x1B:
      return CodePage::k437;
    case 0xC8:
      return CodePage::k1250;
    case 0x03: case 0x57: case 0x58: case 0x59:
      return CodePage::k1252;
    default:  // 0x1F 0x22 0x23 0x40 0x64 0x87, unmarked, and unknown marks
      return CodePage::k852;
  }
}

}  // namespace cnm
