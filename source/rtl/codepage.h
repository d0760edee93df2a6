// Text from a single-byte code page to UTF-8.
//
// The code pages text of old tables comes in: the DOS pages 852 (Central
// European) and 437 (US), the Windows pages 1250 (Central European) and
// 1252 (Western European), and Mazovia, the Polish DOS page (437 with the
// 18 Polish letters at places of their own). Bytes 0x00..0x7F are ASCII in
// each; a byte the code page does not define becomes U+FFFD. One byte
// becomes at most three bytes of UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cnm {

enum class CodePage { k852, k1250, k437, k1252, kMazovia };

// UTF-8 bytes one byte of a code page becomes at most.
inline constexpr size_t kMaxUtf8PerByte = 3;
// The room putUtf8 needs for `bytes` bytes of text (one byte more than the
// text can take: characters are copied four bytes at a time).
inline constexpr size_t utf8Room(size_t bytes) { return kMaxUtf8PerByte * bytes + 1; }

// The code page a name stands for: "852", "1250", "437", "1252" or
// "mazovia" (any case); nullopt for any other name.
std::optional<CodePage> codePageNamed(std::string_view name);

// The code page's name as codePageNamed takes it.
const char* codePageName(CodePage page);

// Puts `bytes`, text in `page`, as UTF-8 at `out`; gives the end.
// REQUIRES: utf8Room(bytes.size()) bytes of room at out.
char* putUtf8(char* out, std::string_view bytes, CodePage page);

// As putUtf8, but stops before the first comma, double quote, carriage
// return or line feed (the bytes a CSV field must quote): gives how many
// bytes went out, bytes.size() when none of them came. *out moves on.
size_t putUtf8UntilSpecial(char** out, std::string_view bytes, CodePage page);

// Appends `bytes`, text in `page`, to *out as UTF-8.
void appendUtf8(std::string* out, std::string_view bytes, CodePage page);

}  // namespace cnm
