// CSV fields as RFC 4180 has them: quoted only when a comma, a double
// quote, a carriage return or a line feed is in them, quotes doubled; text
// from a code page converted on the way; lines gathered in a buffer that
// grows.
#include "rtl/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cnm {
namespace {

TEST(CsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string text;
    std::string field;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"  blanks kept  ", "  blanks kept  "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"crlf\r\n", "\"crlf\r\n\""},
      {"semicolon; tab\t", "semicolon; tab\t"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.empty() || !csvNeedsQuotes(c.text), c.field == c.text) << c.text;
    std::string line;
    appendCsvField(&line, c.text, true);
    EXPECT_EQ(line, c.field) << c.text;
    std::vector<char> out(csvFieldRoom(c.text.size()));
    EXPECT_EQ(std::string(out.data(), putCsvField(out.data(), c.text)), c.field) << c.text;
  }
}

TEST(CsvTest, FieldsAfterTheFirstComeAfterAComma) {
  std::string line;
  appendCsvField(&line, "record", true);
  appendCsvField(&line, "");
  appendCsvField(&line, "a,b");
  appendCsvField(&line, "");
  line.append(kCsvLineEnd);
  EXPECT_EQ(line, "record,,\"a,b\",\r\n");
}

TEST(CsvTest, TextFromACodePageIsConvertedAndQuotedInOnePass) {
  struct Case {
    std::string bytes;  // code page 852
    std::string field;  // UTF-8
  } cases[] = {
      {"\xA5\xA9", "\xC4\x85\xC4\x99"},                         // ąę
      {"\x9D\xA5" "d\xBE, tak", "\"\xC5\x81\xC4\x85" "d\xC5\xBC, tak\""},  // Łądż, tak
      {"\"\xA5\"", "\"\"\"\xC4\x85\"\"\""},                     // "ą"
      {"\xA5\n", "\"\xC4\x85\n\""},
      {"abc", "abc"},
  };
  for (const Case& c : cases) {
    std::vector<char> out(csvTextRoom(c.bytes.size()));
    char* end = putCsvText(out.data(), c.bytes, CodePage::k852);
    EXPECT_LE(static_cast<size_t>(end - out.data()), out.size());
    EXPECT_EQ(std::string(out.data(), end), c.field);
  }
}

TEST(CsvTest, TheRoomATextNamesIsEnoughForItsWorstCase) {
  // Every byte a three-byte character, or every byte a quote to double.
  std::string box(100, '\xB0');  // a shade block in 852: three UTF-8 bytes
  std::string quotes(100, '"');
  for (const std::string& text : {box, quotes}) {
    std::vector<char> out(csvTextRoom(text.size()) + 16, '#');
    char* end = putCsvText(out.data(), text, CodePage::k852);
    EXPECT_LE(static_cast<size_t>(end - out.data()), csvTextRoom(text.size()));
    for (size_t i = csvTextRoom(text.size()); i < out.size(); ++i) EXPECT_EQ(out[i], '#') << i;
  }
}

TEST(CsvTest, TheBufferGrowsAndKeepsItsLines) {
  CsvBuffer buffer(8);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    std::string field = "line " + std::to_string(i) + ", long enough to grow";
    char* p = buffer.room(csvFieldRoom(field.size()) + kCsvLineEnd.size());
    p = putCsvField(p, field);
    for (char c : kCsvLineEnd) *p++ = c;
    buffer.commit(p);
    expected += "\"" + field + "\"\r\n";
  }
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected);
  buffer.clear();
  EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
}  // namespace cnm
