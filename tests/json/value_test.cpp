// The parsed JSON value: key order, duplicates, equality, compact form, key sorting.

#include "json/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

// ASSERT cannot be used in a function that returns a value. A failed parse is therefore recorded
// by EXPECT, and a default value is returned so that the caller can go on.
JsonValue parse(std::string_view doc) {
  auto r = parse_json_value(doc);
  EXPECT_TRUE(r.ok()) << doc << ": " << (r.ok() ? "" : r.error().display());
  return r.ok() ? std::move(r).value() : JsonValue();
}

// Takes the keys in stored order, so a comparison checks the order as well as the set.
std::vector<std::string> keys(const JsonValue& v) {
  std::vector<std::string> out;
  for (const JsonMember& m : v.object) out.push_back(m.key);
  return out;
}

// Keys are ordered by their UTF-8 bytes, not by alphabet: "Z" (5A) comes before "a" (61), "aa"
// follows its prefix "a", and "ä" (C3 A4) comes last. For a repeated key the later value wins,
// even when its kind differs.
TEST(JsonValue, ObjectsKeepKeysOnceInByteOrder) {
  const JsonValue v = parse(R"({"b": 1, "a": 2, "Z": 3, "ä": 4, "aa": 5})");
  EXPECT_EQ(keys(v), (std::vector<std::string>{"Z", "a", "aa", "b", "\xC3\xA4"}));
  const JsonValue d = parse(R"({"a": 1, "b": 2, "a": {"x": true}})");
  EXPECT_EQ(keys(d), (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(d.find("a"), nullptr);
  EXPECT_TRUE(d.find("a")->is_object());
  EXPECT_EQ(d.find("c"), nullptr);
  // Keys are compared after escapes are resolved.
  const JsonValue e = parse(R"({"\u0061": 1, "a": 2})");
  ASSERT_EQ(e.object.size(), 1u);
  EXPECT_EQ(e.object[0].value.number.u, 2u);
}

// Covers an insertion in the middle ("c"), one at the front ("a") and a key that exists ("d"),
// whose value is replaced without a second entry.
TEST(JsonValue, SetKeepsOrder) {
  JsonValue v = parse(R"({"b": 1, "d": 2})");
  v.set("c", JsonValue::make_bool(true));
  v.set("a", JsonValue::make_null());
  v.set("d", JsonValue::make_string("x"));
  EXPECT_EQ(json_value_to_vec(v), R"({"a":null,"b":1,"c":true,"d":"x"})");
}

TEST(JsonValue, Equality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Numbers of different kinds are unequal even when their values match, so 1 differs from 1.0.
  // Floats compare by value, so 1.0 equals 1e0 and 0.0 equals -0.0. Member order in the text does
  // not count.
  const Case cases[] = {
      {"1", "1", true},
      {"1", "1.0", false},
      {"1.0", "1e0", true},
      {"0.0", "-0.0", true},
      {"-1", "-1.0", false},
      {"5", "5.0", false},
      {"null", "null", true},
      {"null", "false", false},
      {"true", "true", true},
      {"true", "false", false},
      {"\"a\"", "\"a\"", true},
      {"\"a\"", "\"\\u0061\"", true},
      {"\"a\"", "\"A\"", false},
      {"[1, 2]", "[1, 2]", true},
      {"[1, 2]", "[2, 1]", false},
      {"[1, 2]", "[1, 2, 3]", false},
      {R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", true},
      {R"({"a": 1})", R"({"a": 1, "b": 2})", false},
      {R"({"a": 1})", R"({"b": 1})", false},
      {R"({"a": [1, {"b": null}]})", R"({"a": [1, {"b": null}]})", true},
      {R"({"a": 1, "a": 2})", R"({"a": 2})", true},
      {"[]", "{}", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_value_eq(parse(c.a), parse(c.b)), c.equal) << c.a << " vs " << c.b;
    // The swapped call catches a comparison that walks only one side: every member of {"a": 1} is
    // also found in {"a": 1, "b": 2}.
    EXPECT_EQ(json_value_eq(parse(c.b), parse(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(JsonValue, CompactSerialisation) {
  struct Case {
    const char* doc;
    const char* compact;
  };
  // A float keeps its ".0" so that it reads back as a float and not as an integer. The slash and
  // "ä" are written unescaped.
  const Case cases[] = {
      {R"({"b": 1, "a": [1.5, "x"]})", R"({"a":[1.5,"x"],"b":1})"},
      {"[ 1 , -1 , 1.0 , -0.0 , 1e300, 1e-7, 18446744073709551615, -9223372036854775808 ]",
       "[1,-1,1.0,-0.0,1e+300,1e-7,18446744073709551615,-9223372036854775808]"},
      {R"("a\"b\\c\n\u0001/\u00e4")", "\"a\\\"b\\\\c\\n\\u0001/\xC3\xA4\""},
      {"{}", "{}"},
      {"[[], {}, null, true, false]", "[[],{},null,true,false]"},
  };
  for (const Case& c : cases) {
    const JsonValue v = parse(c.doc);
    const std::string bytes = json_value_to_vec(v);
    EXPECT_EQ(bytes, c.compact) << c.doc;
    // Reads back to the same kinds and values.
    EXPECT_TRUE(json_value_eq(parse(bytes), v)) << c.doc;
  }
}

TEST(JsonValue, SortStrRefs) {
  const std::string b = "b", ab = "ab", a = "a";
  std::vector<std::string_view> refs = {b, ab, a};
  sort_str_refs(refs);
  EXPECT_EQ(refs, (std::vector<std::string_view>{"a", "ab", "b"}));

  // The empty string sorts first. "ä" lands after "z" only if bytes are compared as unsigned,
  // since C3 is negative in a signed char.
  std::vector<std::string_view> cases = {"a", "Z", "\xC3\xA4", "", "z"};
  sort_str_refs(cases);
  EXPECT_EQ(cases, (std::vector<std::string_view>{"", "Z", "a", "z", "\xC3\xA4"}));

  // Equal strings keep their relative order.
  const std::string x1 = "x", x2 = "x", w = "w";
  // x1 and x2 have equal text, so only their data pointers show which one came first.
  std::vector<std::string_view> same = {x1, w, x2};
  sort_str_refs(same);
  EXPECT_EQ(same[1].data(), x1.data());
  EXPECT_EQ(same[2].data(), x2.data());
}

}  // namespace
}  // namespace tavrin
