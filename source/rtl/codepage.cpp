#include "rtl/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "rtl/codepage_tables.h"

namespace cnm {
namespace {

const codepage::Utf8Table& tableOf(CodePage page) {
  switch (page) {
    case CodePage::k852: return codepage::kCodePage852;
    case CodePage::k1250: return codepage::kCodePage1250;
    case CodePage::k437: return codepage::kCodePage437;
    case CodePage::k1252: return codepage::kCodePage1252;
    case CodePage::kMazovia: return codepage::kCodePageMazovia;
  }
  return codepage::kCodePage852;
}

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

constexpr CodePage kAll[] = {CodePage::k852, CodePage::k1250, CodePage::k437, CodePage::k1252, CodePage::kMazovia};

// What a byte is to the converter: plain ASCII, a byte above 0x7F (from
// the table), or one of the four a CSV field quotes.
enum ByteClass : uint8_t { kPlain, kHigh, kSpecial };

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> classes{};
  for (size_t b = 0x80; b < 0x100; ++b) classes[b] = kHigh;
  for (unsigned char c : {',', '"', '\r', '\n'}) classes[c] = kSpecial;
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

// Whether any byte of the word `w` (no byte above 0x7F in it) is `c`.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
bool hasByte(uint64_t w, unsigned char c) {
  const uint64_t x = w ^ (kOnes * c);
  return ((x - kOnes) & ~x & kHighBits) != 0;
}
// Whether eight bytes are all plain: none above 0x7F, none that a CSV
// field quotes.
bool allPlain(uint64_t w) {
  return (w & kHighBits) == 0 && !hasByte(w, ',') && !hasByte(w, '"') && !hasByte(w, '\r') && !hasByte(w, '\n');
}

// The conversion loop; with `stopAtSpecial` it ends before the first byte
// of class kSpecial. Gives how many bytes went out. Eight plain bytes (the
// bulk of most text) go out as one word; a word with any other byte, and
// the last few bytes, a byte at a time.
template <bool stopAtSpecial>
size_t convert(char** outp, std::string_view bytes, CodePage page) {
  const codepage::Utf8Table& table = tableOf(page);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  char* out = *outp;
  size_t i = 0;
  while (i < n) {
    size_t end = n;
    if (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, in + i, 8);
      if (allPlain(word)) {
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
        continue;
      }
      end = i + 8;
    }
    for (; i < end; ++i) {
      const unsigned char byte = in[i];
      const uint8_t cls = kClasses[byte];
      if (cls == kPlain) [[likely]] {
        *out++ = static_cast<char>(byte);
      } else if (cls == kHigh) {
        const codepage::Utf8Char& u = table[byte - 0x80];
        std::memcpy(out, u.bytes, sizeof u.bytes);  // whole, then counted: no loop
        out += u.length;
      } else if (stopAtSpecial) {
        *outp = out;
        return i;
      } else {
        *out++ = static_cast<char>(byte);
      }
    }
  }
  *outp = out;
  return i;
}

}  // namespace

std::optional<CodePage> codePageNamed(std::string_view name) {
  for (CodePage page : kAll)
    if (sameLetters(name, codePageName(page))) return page;
  return std::nullopt;
}

const char* codePageName(CodePage page) {
  switch (page) {
    case CodePage::k852: return "852";
    case CodePage::k1250: return "1250";
    case CodePage::k437: return "437";
    case CodePage::k1252: return "1252";
    case CodePage::kMazovia: return "mazovia";
  }
  return "852";
}

char* putUtf8(char* out, std::string_view bytes, CodePage page) {
  convert<false>(&out, bytes, page);
  return out;
}

size_t putUtf8UntilSpecial(char** out, std::string_view bytes, CodePage page) {
  return convert<true>(out, bytes, page);
}

void appendUtf8(std::string* out, std::string_view bytes, CodePage page) {
  size_t at = out->size();
  out->resize(at + utf8Room(bytes.size()));
  char* end = putUtf8(out->data() + at, bytes, page);
  out->resize(static_cast<size_t>(end - out->data()));
}

}  // namespace cnm
