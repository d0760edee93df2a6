// Text from the code pages to UTF-8: the Polish letters of 852, 1250 and
// Mazovia at their places, a few known characters of 437 and 1252, U+FFFD
// for the bytes a code page leaves undefined, ASCII unchanged, and the
// names --codepage takes.
#include "rtl/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cnm {
namespace {

std::string utf8(std::string_view bytes, CodePage page) {
  std::string out;
  appendUtf8(&out, bytes, page);
  return out;
}

// The 18 Polish letters in the order of kPolishUtf8, as each code page
// places them (from the code pages' published tables; Mazovia as its
// original table has them).
const std::string kPolishUtf8 =
    "\xC4\x84\xC4\x85\xC4\x86\xC4\x87\xC4\x98\xC4\x99\xC5\x81\xC5\x82\xC5\x83\xC5\x84"
    "\xC3\x93\xC3\xB3\xC5\x9A\xC5\x9B\xC5\xB9\xC5\xBA\xC5\xBB\xC5\xBC";  // ĄąĆćĘęŁłŃńÓóŚśŹźŻż
const std::string kPolish852 = "\xA4\xA5\x8F\x86\xA8\xA9\x9D\x88\xE3\xE4\xE0\xA2\x97\x98\x8D\xAB\xBD\xBE";
const std::string kPolish1250 = "\xA5\xB9\xC6\xE6\xCA\xEA\xA3\xB3\xD1\xF1\xD3\xF3\x8C\x9C\x8F\x9F\xAF\xBF";
const std::string kPolishMazovia = "\x8F\x86\x95\x8D\x90\x91\x9C\x92\xA5\xA4\xA3\xA2\x98\x9E\xA0\xA6\xA1\xA7";

TEST(CodePageTest, PolishLettersComeOutRight) {
  EXPECT_EQ(utf8(kPolish852, CodePage::k852), kPolishUtf8);
  EXPECT_EQ(utf8(kPolish1250, CodePage::k1250), kPolishUtf8);
  EXPECT_EQ(utf8(kPolishMazovia, CodePage::kMazovia), kPolishUtf8);
}

TEST(CodePageTest, KnownCharactersAndUndefinedBytes) {
  struct Case {
    CodePage page;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {CodePage::k437, "\x80\x81\xE1\xB0\xFF", "\xC3\x87\xC3\xBC\xC3\x9F\xE2\x96\x91\xC2\xA0"},  // Çüß░ NBSP
      {CodePage::k1252, "\x80\xE9\x9F", "\xE2\x82\xAC\xC3\xA9\xC5\xB8"},                          // €éŸ
      {CodePage::k1252, "\x81\x8D\x8F\x90\x9D", std::string(5 * 3, ' ')},
      {CodePage::k1250, "\x81\x83\x88\x90\x98", std::string(5 * 3, ' ')},
      {CodePage::kMazovia, "\x80\x9B\xE1", "\xC3\x87\xC2\xA2\xC3\x9F"},  // Ç ¢ ß, as in 437
  };
  const std::string replacement = "\xEF\xBF\xBD";
  for (Case& c : cases) {
    if (c.utf8 == std::string(c.utf8.size(), ' ')) {  // all undefined
      c.utf8.clear();
      for (size_t i = 0; i < c.bytes.size(); ++i) c.utf8 += replacement;
    }
    EXPECT_EQ(utf8(c.bytes, c.page), c.utf8) << codePageName(c.page);
  }
}

TEST(CodePageTest, AsciiPassesUnchangedAndEveryByteGivesOneCharacter) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  for (CodePage page : {CodePage::k852, CodePage::k1250, CodePage::k437, CodePage::k1252, CodePage::kMazovia}) {
    SCOPED_TRACE(codePageName(page));
    EXPECT_EQ(utf8(ascii, page), ascii);
    for (int b = 0x80; b < 0x100; ++b) {
      std::string c = utf8(std::string(1, static_cast<char>(b)), page);
      // One character: a lead byte 110xxxxx or 1110xxxx and its tail.
      auto lead = static_cast<unsigned char>(c[0]);
      size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
      ASSERT_EQ(c.size(), length) << b;
      for (size_t i = 1; i < c.size(); ++i) EXPECT_EQ(static_cast<unsigned char>(c[i]) & 0xC0, 0x80) << b;
    }
  }
}

TEST(CodePageTest, PutUtf8StaysWithinItsRoomAndStopsAtCsvSpecials) {
  std::string text = kPolish852 + "ab" + kPolish852;
  std::vector<char> out(utf8Room(text.size()) + 8, '#');
  char* end = putUtf8(out.data(), text, CodePage::k852);
  EXPECT_EQ(std::string(out.data(), end), kPolishUtf8 + "ab" + kPolishUtf8);
  for (size_t i = utf8Room(text.size()); i < out.size(); ++i) EXPECT_EQ(out[i], '#');
  char* p = out.data();
  EXPECT_EQ(putUtf8UntilSpecial(&p, "\xA5,\xA5", CodePage::k852), 1u);
  EXPECT_EQ(std::string(out.data(), p), "\xC4\x85");
}

TEST(CodePageTest, AnyByteAtAnyPlaceOfALongTextIsSeen) {
  // Plain text long enough for several words, with one other byte at each
  // place in turn: the text converts as its bytes one by one do, and the
  // conversion that stops at CSV specials stops exactly there.
  const std::string plain = "Rura PE 32 mm; ok 0123 ab";
  for (char other : {',', '"', '\r', '\n', '\xA5', '\x7F', '\0'}) {
    const bool special = other == ',' || other == '"' || other == '\r' || other == '\n';
    for (size_t at = 0; at < plain.size(); ++at) {
      SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(other)) << " at " << at);
      std::string text = plain;
      text[at] = other;
      std::string oneByOne;
      for (char c : text) oneByOne += utf8(std::string(1, c), CodePage::k852);
      EXPECT_EQ(utf8(text, CodePage::k852), oneByOne);
      std::vector<char> out(utf8Room(text.size()));
      char* p = out.data();
      EXPECT_EQ(putUtf8UntilSpecial(&p, text, CodePage::k852), special ? at : text.size());
      EXPECT_EQ(std::string(out.data(), p), special ? text.substr(0, at) : oneByOne);
    }
  }
}

TEST(CodePageTest, NamesAsTheOptionTakesThem) {
  EXPECT_EQ(codePageNamed("852"), CodePage::k852);
  EXPECT_EQ(codePageNamed("1250"), CodePage::k1250);
  EXPECT_EQ(codePageNamed("437"), CodePage::k437);
  EXPECT_EQ(codePageNamed("1252"), CodePage::k1252);
  EXPECT_EQ(codePageNamed("MAZOVIA"), CodePage::kMazovia);
  EXPECT_EQ(codePageNamed("Mazovia"), CodePage::kMazovia);
  for (const char* wrong : {"", "850", "cp852", "852 ", "utf-8", "mazowia"})
    EXPECT_EQ(codePageNamed(wrong), std::nullopt) << wrong;
}

}  // namespace
}  // namespace cnm
