// Field conversions of the DBF driver that stand on their own: the number
// a numeric field's text holds, and the room an integer needs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cnm {

struct FieldNumber {
  bool isDouble = false;
  int64_t integer = 0;
  double real = 0;
};

// The number in a numeric field's text: leading white space skipped, an
// optional "-" or "+", then digits with at most one "."; the first other
// character ends the number (so blanks and "*" read as 0, "1 2" as 1).
// Without a "." the value is a 64-bit integer, a double only when it would
// overflow; with a "." it is a double.
FieldNumber parseFieldNumber(const char* text, size_t length);

// Bytes a signed integer needs: 1 for -128..127, 2 for -32768..32767, 3 for
// -8388608..8388607, 4 for the rest of the 32-bit range, else 8.
int integerBytesNeeded(int64_t value);

}  // namespace cnm
