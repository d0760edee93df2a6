// Code page 437: the characters the screen's bytes stand for on a terminal
// that speaks UTF-8. Text itself is never translated; only what the
// terminal is sent (and what it sends back as typed characters) is.
#pragma once

#include <cstdint>
#include <string>

namespace cnm {

// The Unicode character shown for byte `b`. Bytes 1-31 and 127 have their
// pictures (smileys, arrows, ...); byte 0 shows as a blank.
uint32_t cp437ToUnicode(uint8_t b);

// Appends `cp` in UTF-8.
void appendUtf8(std::string& out, uint32_t cp);

// The byte whose character is `cp`, or -1 when code page 437 has none.
// Characters below 128 map to themselves.
int cp437FromUnicode(uint32_t cp);

}  // namespace cnm
