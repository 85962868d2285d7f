#include "base/text.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Utf8, ValidityTable) {
  struct Case {
    std::string s;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"Gr\xc3\xbc\xc3\x9f" "e", true},
      {"\xf0\x9f\x96\x8a", true},           // astral character
      {"\xff", false},
      {"\xc3", false},                       // truncated
      {"\xc0\x80", false},                   // overlong
      {"\xed\xa0\x80", false},               // surrogate
      {"\xf4\x90\x80\x80", false},           // above U+10FFFF
      // Long ASCII runs, read a word at a time, around and between the sequences.
      {"abcdefg\xc3\xbc" "hijklmnopqrstuv", true},
      {"abcdefghijklmnop\xf0\x9f\x96\x8a" "abcdefgh", true},
      {"abcdefghijklmnop\xff", false},
      {"abcdefghijklmno\xc3", false},
      {"abcdefghijklmnopqrs\xed\xa0\x80" "abcdefghi", false},
      {"abcdefgh\xc3\xbc" "abcdefgh\x80" "abcdefgh", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.s), c.valid) << c.s;
}

TEST(Utf8, LossyReplacesEachBrokenSequenceOnce) {
  EXPECT_EQ(utf8_lossy("a\xff" "b"), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(utf8_lossy("\xe2\x82"), "\xef\xbf\xbd");
  EXPECT_EQ(utf8_lossy("ok"), "ok");
}

TEST(Utf8, TrimUnicodeSpace) {
  EXPECT_EQ(trim_unicode_space("  name\n"), "name");
  EXPECT_EQ(trim_unicode_space("\xc2\xa0x\xe3\x80\x80"), "x");  // no-break and ideographic space
  EXPECT_EQ(trim_unicode_space("a\nb\n"), "a\nb");
  EXPECT_EQ(trim_unicode_space(" \t "), "");
}

}  // namespace
}  // namespace tavrin
