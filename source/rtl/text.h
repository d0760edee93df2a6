// Text and number operations of the job's level.
//
// Texts are byte strings; one byte is one character. Operations that get an
// argument of the wrong kind raise an "Argument error" (BASE, generic code 1)
// whose record allows only a substitute result; the substitute becomes the
// operation's result.
#pragma once

#include <cstdint>

#include "frame/value.h"

namespace cnm {

// n spaces; the empty text for n below 1.
Value SPACE(const Value& count);
// Characters from `start` (1 = first): a start beyond the end or a count
// below 1 gives the empty text; a count larger than what is left is cut.
// Without a count, the rest of the text.
Value SUBSTR(const Value& text, const Value& start, const Value& count = Value());
// Trailing spaces (0x20 only) removed, then leading spaces, tabs, line
// feeds and carriage returns.
Value ALLTRIM(const Value& text);
// The number of characters of a text (elements of an array). Anything else
// fails with BASE 1/1111 "LEN", CanSubstitute; the substitute is the length.
Value LEN(const Value& value);
// True when every character is a space, tab, line feed or carriage return,
// and for the empty text; for other kinds, the kind's empty value.
bool EMPTY(const Value& value);
// The number in `width` characters with `decimals` decimals, right-aligned;
// asterisks when it does not fit. Without a width, the number's own width.
Value STR(const Value& number, const Value& width = Value(), const Value& decimals = Value());

// Operators of the job's level.
Value plus(const Value& a, const Value& b);
// *out := a + b, for a loop that builds the same kind of text again and
// again: two texts are joined in *out's own buffer when it holds a text
// (no allocation once the buffer is large enough); anything else is plus().
void plusInto(Value* out, const Value& a, const Value& b);    // text + text, number + number, date + number
bool greater(const Value& a, const Value& b);  // a > b, BASE 1/1075 ">" for mismatched kinds
bool equal(const Value& a, const Value& b);    // a = b, BASE 1/1071 "=" for mismatched kinds

}  // namespace cnm
