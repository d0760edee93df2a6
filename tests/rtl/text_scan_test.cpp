// The field scan of the CSV writer: where text begins and ends without its
// blanks, and whether it can go out as it is; the vector code against the
// byte-at-a-time one, with the slack after the text full of bytes that
// must not count.
#include "rtl/text_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace cnm {
namespace {

TextScan scanOf(const std::string& text, char slack = '"') {
  std::string padded = text + std::string(kScanSlack, slack);
  return scanText(padded.data(), text.size());
}

TEST(TextScanTest, BlanksAndBytesThatAreNotPlain) {
  struct Case {
    std::string text;
    size_t begin, end;
    bool plain;
  } cases[] = {
      {"", 0, 0, true},
      {"      ", 0, 0, true},
      {"abc", 0, 3, true},
      {"  12.50", 2, 7, true},
      {"Pszenica      ", 0, 8, true},
      {"a,b  ", 0, 3, false},
      {"say \"hi\"", 0, 8, false},
      {"line\nbreak", 0, 10, false},
      {"\xA5\xA9  ", 0, 2, false},              // above 0x7F: to be converted
      {"ok  ,", 0, 5, false},
      {"tab\t;", 0, 5, true},
      {std::string(40, ' ') + "x" + std::string(30, ' '), 40, 41, true},  // strides past the first
      {std::string(20, 'a') + "\xFF" + std::string(20, ' '), 0, 21, false},
      {std::string(33, 'z'), 0, 33, true},
  };
  for (const Case& c : cases) {
    for (char slack : {'"', ' ', 'x', '\xB0'}) {
      TextScan scan = scanOf(c.text, slack);
      EXPECT_EQ(scan.begin, c.begin) << c.text;
      EXPECT_EQ(scan.end, c.end) << c.text;
      EXPECT_EQ(scan.plain, c.plain) << c.text;
    }
  }
}

TEST(TextScanTest, VectorsAgreeWithBytesOnRandomText) {
  const char alphabet[] = {' ', ' ', ' ', 'a', '7', ',', '"', '\r', '\n', '\t', '\0', '\x7F', '\x80', '\xA5', '\xFF'};
  std::mt19937 random(20261216);
  for (int round = 0; round < 20000; ++round) {
    const size_t size = random() % 80;
    std::string padded(size + kScanSlack, ' ');
    for (char& c : padded) c = alphabet[random() % sizeof alphabet];
    const TextScan fast = scanText(padded.data(), size);
    const TextScan model = scanTextBytewise(padded.data(), size);
    ASSERT_EQ(fast.begin, model.begin) << round;
    ASSERT_EQ(fast.end, model.end) << round;
    ASSERT_EQ(fast.plain, model.plain) << round;

    std::string out(size + kScanSlack, '#');
    ASSERT_EQ(copyPadded(out.data(), padded.data(), size), out.data() + size);
    ASSERT_EQ(out.substr(0, size), padded.substr(0, size));
  }
}

TEST(TextScanTest, PaddedTextKeepsItsSlackAndItsRoom) {
  PaddedText text;
  EXPECT_EQ(text.size(), 0u);
  text.assign("a longer text than the next");
  const char* room = text.data();
  text.assign("short");
  EXPECT_EQ(std::string(text.data(), text.size()), "short");
  EXPECT_EQ(text.data(), room);  // no new room for shorter text
  TextScan scan = scanText(text.data(), text.size());  // reads the slack: must be there
  EXPECT_EQ(scan.end, 5u);
}

}  // namespace
}  // namespace cnm
