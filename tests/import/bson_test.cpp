// The BSON reader of Saber's binary notes: every element type it knows, the shapes of broken
// documents it must refuse as a whole, and the nesting limit.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "bson_writer.h"
#include "import/bson.h"
#include "import/saber.h"

namespace tavrin {
namespace {

using test::Bson;
using Kind = SaberValue::Kind;

// Starts at the first byte with nesting depth 0. The end position is written even when the
// document is refused, so a caller may look at it in either case.
std::optional<SaberValue> read_all(const std::string& bytes, size_t* end = nullptr) {
  size_t pos = 0;
  std::optional<SaberValue> doc = read_bson_document(bytes, pos, 0);
  if (end) *end = pos;
  return doc;
}

// Lowest byte first, as BSON stores its lengths. Unsigned input lets a test spell negative
// lengths: 0x80000000 becomes 00 00 00 80, the smallest int32.
std::string le32(uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
  return s;
}

TEST(Bson, EmptyDocumentAndTrailingBytes) {
  size_t end = 0;
  // The explicit size keeps the zeros, which would otherwise end the literal after its first byte.
  // Length 5 is the smallest document: four length bytes and the terminator.
  auto doc = read_all(std::string("\x05\0\0\0\0", 5) + "rest", &end);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->kind, Kind::Map);
  EXPECT_TRUE(doc->members.empty());
  EXPECT_EQ(end, 5u);  // what follows the document is left to the caller
}

TEST(Bson, EveryElementTypeReadsToItsValue) {
  Bson inner;
  inner.i32("n", 7);
  Bson odd_keys;  // array keys need not be the positions
  odd_keys.i32("5", 1).i32("x", 2).i32("0", 3);
  Bson b;
  // A string's length counts its terminating zero, so raw() is needed for the two odd ones: length
  // 2 with "ab" leaves no room for a zero, and length 0 has not even that byte.
  b.dbl("double", 2.5)
      .str("string", "Grün")
      .raw(0x02, "unterminated", le32(2) + "ab")
      .raw(0x02, "empty", le32(0))
      .doc("doc", inner)
      .arr("array", odd_keys)
      .bin("binary", std::string("\0\xff", 2))
      .raw(0x06, "undefined", "")
      .raw(0x07, "objectid", std::string(12, 'o'))
      .boolean("false", false)
      .raw(0x08, "true", "\x02")
      .raw(0x09, "datetime", std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8))
      .null("null")
      .i32("int32", -5)
      .raw(0x11, "timestamp", std::string("\x01\0\0\0\0\0\0\x80", 8))
      .i64("int64", int64_t{1} << 40)
      .raw(0x7F, "max", "")
      .raw(0xFF, "min", "");
  auto doc = read_all(b.bytes());
  ASSERT_TRUE(doc);
  auto at = [&](const char* key) -> const SaberValue& {
    const SaberValue* v = saber_find(*doc, key);
    EXPECT_NE(v, nullptr) << key;
    // Static because the lambda returns a reference. A missing key is recorded as a failure and
    // the remaining checks still run against this empty value.
    static const SaberValue none;
    return v ? *v : none;
  };
  EXPECT_EQ(at("double").kind, Kind::Float);
  EXPECT_EQ(at("double").real, 2.5);
  EXPECT_EQ(at("string").text, "Grün");
  EXPECT_EQ(at("unterminated").text, "ab");  // the last byte is kept when it is not zero
  EXPECT_EQ(at("empty").kind, Kind::String);
  EXPECT_EQ(at("empty").text, "");
  EXPECT_EQ(at("doc").kind, Kind::Map);
  EXPECT_EQ(saber_find(at("doc"), "n")->integer, 7);
  ASSERT_EQ(at("array").kind, Kind::Array);
  ASSERT_EQ(at("array").items.size(), 3u);
  // Items keep their stored order: keys "5", "x", "0" give 1, 2, 3. Sorting by key would put the 3
  // first.
  EXPECT_EQ(at("array").items[0].integer, 1);
  EXPECT_EQ(at("array").items[2].integer, 3);
  EXPECT_EQ(at("binary").kind, Kind::Bytes);
  EXPECT_EQ(at("binary").text, std::string("\0\xff", 2));
  // These types carry no value the reader keeps, yet each stays as a member. The object id's 12
  // bytes must still be stepped over, or the elements after it would be misread.
  for (const char* null_key : {"undefined", "objectid", "null", "max", "min"}) {
    EXPECT_EQ(at(null_key).kind, Kind::Null) << null_key;
  }
  EXPECT_FALSE(at("false").boolean);
  EXPECT_TRUE(at("true").boolean);
  EXPECT_EQ(at("datetime").integer, -1);
  EXPECT_EQ(at("int32").integer, -5);
  // The top bit is set, so the unsigned timestamp comes out as a negative int64 with its bits
  // unchanged.
  EXPECT_EQ(at("timestamp").integer, static_cast<int64_t>(0x8000000000000001ull));
  EXPECT_EQ(at("int64").integer, int64_t{1} << 40);
  // One member for each element written above, so none was dropped or read twice.
  EXPECT_EQ(doc->members.size(), 18u);
}

TEST(Bson, DuplicateKeysStayInOrderAndTheFirstIsFound) {
  Bson b;
  b.i32("w", 1).i32("h", 2).i32("w", 3);
  auto doc = read_all(b.bytes());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->members.size(), 3u);
  EXPECT_EQ(doc->members[2].value.integer, 3);
  EXPECT_EQ(saber_find(*doc, "w")->integer, 1);
}

TEST(Bson, InvalidUtf8InKeysAndStringsIsReplaced) {
  Bson b;
  // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that the string's end cuts off.
  // Each becomes one U+FFFD, the bytes EF BF BD.
  b.str("k\xff", "a\xc3");
  auto doc = read_all(b.bytes());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->members[0].key, "k\xEF\xBF\xBD");
  EXPECT_EQ(doc->members[0].value.text, "a\xEF\xBF\xBD");
}

TEST(Bson, BrokenDocumentsAreRefusedWhole) {
  // 12 bytes: length 4, type 1, key with its zero 2, value 4, terminator 1. Patching only the
  // lowest length byte below is enough because 11 and 13 fit in it.
  const std::string good = Bson().i32("a", 1).bytes();
  std::string longer_than_content = good;
  longer_than_content[0] = static_cast<char>(good.size() + 1);
  longer_than_content += '\0';  // the input goes on, but the terminator is not the last byte
  std::string shorter = good;
  // Declares 11 bytes, which end on the value's last byte. That byte is also zero, so looking only
  // for a zero at the declared end would accept this document.
  shorter[0] = static_cast<char>(good.size() - 1);
  // The regular expression and the decimal128 are complete elements, refused for their type alone.
  // The latter sits two levels down, so a refusal inside has to travel up to the outermost
  // document.
  const struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"declared length 4", std::string("\x04\0\0\0\0", 5)},
      {"negative length", std::string("\xff\xff\xff\xff\0", 5)},
      {"length past the input", std::string("\x06\0\0\0\0", 5)},
      {"terminator before the declared end", longer_than_content},
      {"terminator after the declared end", shorter},
      {"no terminator", good.substr(0, good.size() - 1)},
      {"key without its zero", std::string("\x07\0\0\0\x10" "ab", 7)},
      {"truncated double", Bson().raw(0x01, "d", "123").bytes()},
      {"truncated int64", Bson().raw(0x12, "d", "1234567").bytes()},
      {"string of negative length", Bson().raw(0x02, "s", le32(0xFFFFFFFF)).bytes()},
      {"string past the document", Bson().raw(0x02, "s", le32(100) + "ab").bytes()},
      {"binary of negative length", Bson().raw(0x05, "b", le32(0x80000000) + '\0').bytes()},
      {"short object id", Bson().raw(0x07, "o", "12345").bytes()},
      {"regular expression", Bson().raw(0x0B, "r", std::string("a\0\0", 3)).bytes()},
      {"decimal128 deep inside", Bson().doc("x", Bson().arr("y", Bson().raw(0x13, "0", std::string(16, '\0')))).bytes()},
      {"broken nested document", Bson().raw(0x03, "x", std::string("\x04\0\0\0\0", 5)).bytes()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_all(c.bytes)) << c.what;
  }
}

TEST(Bson, SixtyFiveLevelsAreReadAndSixtySixRefused) {
  // Starts from one empty document and wraps it levels - 1 times, so nested(1) is the bare
  // document. Documents and arrays alternate, which makes both count towards the limit.
  auto nested = [](int levels) {
    Bson d;
    for (int i = 1; i < levels; ++i) {
      Bson outer;
      if (i % 2) outer.doc("d", d); else outer.arr("a", d);
      d = outer;
    }
    return d.bytes();
  };
  // With the outermost document at depth 0, the innermost of 65 levels lies at depth 64, the
  // deepest one accepted.
  EXPECT_TRUE(read_all(nested(65)));
  EXPECT_FALSE(read_all(nested(66)));
}

}  // namespace
}  // namespace tavrin
