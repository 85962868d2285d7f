/*
 * Checks how two changed versions of a page are merged, with or without the version both started
 * from. The tests go from the general JSON merge, through the lookup of list elements by id, to
 * whole pages with their strokes. Tables of small JSON texts drive the larger tests, and merge
 * results are compared as text with the expected page or value. The page tests deal mainly with
 * stroke ids, since one id can name two different strokes and one stroke can carry two ids. The
 * ids and the list order in an expected page are therefore part of what is checked.
 */
#include "format/page_merge.h"

#include <gtest/gtest.h>

#include "format/page_file.h"

namespace tavrin {
namespace {

// A text that does not parse counts as a failure but does not stop the test: the caller gets a
// default JsonValue and its loop goes on.
JsonValue parse(std::string_view text) {
  auto v = parse_json_value(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(v).value() : JsonValue();
}

// Brings expected text into the writer's own form, so that spacing in a table cannot make a string
// comparison fail.
std::string compact(std::string_view text) { return json_value_to_vec(parse(text)); }

TEST(MergeJson, Table) {
  struct Case {
    const char* name;
    const char* base;  // nullptr: no base
    const char* ours;
    const char* theirs;
    const char* want;
  };
  // In the scalar array case ours sets the order: 4 exists only in theirs, stands behind 2 there,
  // and so goes directly behind 2, giving [1,2,4,3]. In the reordered id case ours kept the base
  // order and theirs did not, so theirs sets it as c, a, b, and d lands behind its predecessor c.
  // An item without a predecessor goes to the front, like "y" with the empty base array.
  const Case cases[] = {
      {"no base: union, both-side members merged again", nullptr, R"({"a":1,"s":"x","o":{"p":1}})",
       R"({"b":2,"s":"y","o":{"q":2}})", R"({"a":1,"b":2,"o":{"p":1,"q":2},"s":"x"})"},
      {"no base: different kinds give ours", nullptr, R"("x")", "5", R"("x")"},
      {"no base: different booleans give ours", nullptr, "true", "false", "true"},
      {"both changed a number: the larger", "1", "7", "9", "9"},
      {"1 and 1.0 both changed from 0: ours", "0", "1", "1.0", "1"},
      {"only theirs changed", R"({"a":1})", R"({"a":1})", R"({"a":2})", R"({"a":2})"},
      {"deleted on one side, unchanged on the other: gone", R"({"a":1,"b":2})", R"({"a":1})", R"({"a":1,"b":2,"c":3})",
       R"({"a":1,"c":3})"},
      {"deleted on one side, changed on the other: kept changed", R"({"a":1,"b":2})", R"({"a":1,"z":0})",
       R"({"a":1,"b":5})", R"({"a":1,"b":5,"z":0})"},
      {"deleted on both sides: gone", R"({"a":1,"b":2})", R"({"a":1,"x":1})", R"({"a":1,"y":1})",
       R"({"a":1,"x":1,"y":1})"},
      {"only one side changed the kind", R"({"v":"s"})", R"({"v":{"k":1}})", R"({"v":"s"})", R"({"v":{"k":1}})"},
      {"scalar arrays", "[1,2]", "[1,2,3]", "[1,2,4]", "[1,2,4,3]"},
      {"id arrays, theirs reordered and leads", R"([{"id":"a"},{"id":"b"},{"id":"c"}])",
       R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"}])", R"([{"id":"c"},{"id":"a"},{"id":"b"}])",
       R"([{"id":"c"},{"id":"d"},{"id":"a"},{"id":"b"}])"},
      {"empty base array", "[]", R"(["x"])", R"(["y"])", R"(["y","x"])"},
      {"nested arrays are not merged", "[1]", "[[1],2]", "[[2],3]", "[[1],2]"},
      {"object without id is not merged", "[]", R"([{"k":1}])", R"([{"k":2}])", R"([{"k":1}])"},
      // 3 follows its predecessor 1, found as the first element with that key.
      {"same key twice: lookups find the first", nullptr, "[1,1,2]", "[1,3]", "[1,3,1,2]"},
      {"keys in byte order at every level", nullptr, R"({"b":{"z":1,"A":2}})", R"({"a":[{"id":1,"y":0,"x":0}]})",
       R"({"a":[{"id":1,"x":0,"y":0}],"b":{"A":2,"z":1}})"},
  };
  for (const Case& c : cases) {
    // The default value is a mere filler when a case has no base; the null pointer passed on the
    // next line is what tells merge_json so.
    const JsonValue base = c.base ? parse(c.base) : JsonValue();
    const JsonValue got = merge_json(c.base ? &base : nullptr, parse(c.ours), parse(c.theirs));
    EXPECT_EQ(json_value_to_vec(got), compact(c.want)) << c.name;
  }
}

TEST(IndexValuesById, Table) {
  struct Case {
    const char* list;
    std::optional<size_t> entries;
  };
  // One unsuitable element makes the whole list unusable: a repeated id, an element that is no
  // object, or an id that is negative, written as 1.0, given as a string or spelled ID. An empty
  // list is still valid and gives an index of size 0, not std::nullopt.
  const Case cases[] = {
      {R"([{"id":1},{"id":2,"x":true}])", 2u},
      {"[]", 0u},
      {R"([{"id":1},{"id":1}])", std::nullopt},
      {R"([{"id":1},5])", std::nullopt},
      {R"([{"id":-1}])", std::nullopt},
      {R"([{"id":1.0}])", std::nullopt},
      {R"([{"id":"1"}])", std::nullopt},
      {R"([{"ID":1}])", std::nullopt},
  };
  for (const Case& c : cases) {
    const JsonValue list = parse(c.list);
    const auto index = index_values_by_id(list.array);
    // Ends the test if only one of the two is set, because the size check below reads both
    // optionals.
    ASSERT_EQ(index.has_value(), c.entries.has_value()) << c.list;
    if (index) {
      EXPECT_EQ(index->size(), *c.entries) << c.list;
    }
  }
  const auto index = index_values_by_id(parse(R"([{"id":2,"x":true}])").array);
  // What is stored under 2 is the complete element, its id member included.
  EXPECT_EQ(json_value_to_vec(index->at(2)), R"({"id":2,"x":true})");
}

// A stroke record with the given id and one distinguishing colour value.
std::string stroke(int id, int shade) {
  // The id starts at offset 6, behind the six characters of {"id":, and the largest-id cases swap
  // that one digit with replace(6, 1, ...). Putting another member before id would break them.
  return "{\"id\":" + std::to_string(id) + ",\"color\":[" + std::to_string(shade) + ",0,0,1],\"samples\":[]}";
}

// strokes is a comma-joined list and may be empty. extra must bring its own leading comma, since
// it is pasted straight behind the background member.
std::string page(const std::string& strokes, const std::string& extra = "") {
  return "{\"format_version\":9,\"id\":1,\"background\":\"Blank\"" + extra + ",\"strokes\":[" + strokes + "]}";
}

TEST(MergePage, Table) {
  struct Case {
    const char* name;
    std::optional<std::string> base;
    std::string local, remote;
    std::optional<std::string> want;  // none: refused
  };
  // First case: both sides add a stroke 2 with different colours. The local one keeps its id, the
  // remote one gets 3, the next free id, and goes behind stroke 1, its predecessor on the remote
  // side, so the order is 1, 3, 2. If the remote stroke has no predecessor, as when both sides
  // changed stroke 1, its copy goes to the front.
  const Case cases[] = {
      {"same new id on both sides: remote renumbered after the anchor", page(stroke(1, 0)),
       page(stroke(1, 0) + "," + stroke(2, 1)), page(stroke(1, 0) + "," + stroke(2, 2)),
       page(stroke(1, 0) + "," + stroke(3, 2) + "," + stroke(2, 1))},
      {"deleted locally, unchanged remotely: gone", page(stroke(1, 0) + "," + stroke(2, 0)), page(stroke(1, 0)),
       page(stroke(1, 0) + "," + stroke(2, 0)), page(stroke(1, 0))},
      {"deleted locally, changed remotely: comes back", page(stroke(1, 0) + "," + stroke(2, 0)), page(stroke(1, 0)),
       page(stroke(1, 0) + "," + stroke(2, 5)), page(stroke(1, 0) + "," + stroke(2, 5))},
      // Each side changed it in its own way: both versions stay, the remote one renumbered.
      {"changed on both sides: both kept", page(stroke(1, 0)), page(stroke(1, 1)), page(stroke(1, 2)),
       page(stroke(2, 2) + "," + stroke(1, 1))},
      {"changed only remotely: remote version in local order", page(stroke(1, 0) + "," + stroke(2, 0)),
       page(stroke(2, 0) + "," + stroke(1, 0)), page(stroke(1, 7) + "," + stroke(2, 0)),
       page(stroke(2, 0) + "," + stroke(1, 7))},
      {"remote-only items: before shared ones to the front, later after their predecessor", page(stroke(5, 0)),
       page(stroke(5, 0)), page(stroke(8, 0) + "," + stroke(5, 0) + "," + stroke(9, 0)),
       page(stroke(8, 0) + "," + stroke(5, 0) + "," + stroke(9, 0))},
      {"both deleted all strokes: empty array, no comments member", page(stroke(1, 0)), page(""), page(""),
       page("")},
      {"newer format on one side: refused", std::nullopt, page(""),
       "{\"format_version\":11,\"id\":1,\"background\":\"Blank\",\"strokes\":[]}", std::nullopt},
      {"remote not a page: refused", std::nullopt, page(""), "{\"id\":1}", std::nullopt},
      // No id is left for the renumbered copy: refused rather than wrapping round to 0.
      {"both added under the largest id: refused", std::nullopt, page(stroke(1, 0).replace(6, 1, "18446744073709551615")),
       page(stroke(1, 1).replace(6, 1, "18446744073709551615")), std::nullopt},
      {"invalid JSON: refused", std::nullopt, page(""), "{", std::nullopt},
      {"repeated id in a list: refused", std::nullopt, page(stroke(1, 0) + "," + stroke(1, 1)), page(""),
       std::nullopt},
      {"title changed on both sides: local", page("", ""), page("", ",\"title\":\"L\""),
       page("", ",\"title\":\"R\""), page("", ",\"title\":\"L\"")},
      // Without a base, both sides added stroke 1: the remote one is renumbered, at the front.
      {"invalid base is ignored", std::string("not json"), page(stroke(1, 1)), page(stroke(1, 2)),
       page(stroke(2, 2) + "," + stroke(1, 1))},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> base;
    // The view borrows the string held by the case, which outlives the merge. Without a base the
    // optional stays empty.
    if (c.base) base = *c.base;
    const auto got = merge_page(base, c.local, c.remote);
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.name;
      // A refused merge has no page to compare, so the checks below are skipped.
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, compact(*c.want)) << c.name;
  }
}

// The page reader also takes a record written as an array; such a side has no members to merge
// by name, and taking only the object side's strokes would drop the other's.
TEST(MergePage, EitherSideNotAnObjectIsRefused) {
  // Nine elements are enough: strokes is the ninth, and the tenth, comments, may be left out.
  const std::string as_array = "[9,1,\"Blank\",null,null,false,0,null,[" + stroke(2, 3) + "]]";
  const std::string as_object = page(stroke(1, 0));
  // Shows that the array form is readable in itself, so the refusals below come from the merge and
  // not from a broken page.
  ASSERT_TRUE(page_data_from_json_slice(as_array).ok());
  EXPECT_FALSE(merge_page(std::nullopt, as_object, as_array).has_value());
  EXPECT_FALSE(merge_page(std::nullopt, as_array, as_object).has_value());
  EXPECT_FALSE(merge_page(as_object, as_object, as_array).has_value());
}

TEST(MergePage, RenumberedCopyIsNotAddedTwice) {
  const std::string base = page(stroke(1, 0));
  const std::string local = page(stroke(1, 0) + "," + stroke(2, 1));
  const std::string remote = page(stroke(1, 0) + "," + stroke(2, 2));
  const auto once = merge_page(base, local, remote);
  ASSERT_TRUE(once);
  // The first merge gave the remote stroke 2 the id 3. On the second run that stroke has to be
  // recognised by its content under the other id, otherwise another copy would appear.
  const auto twice = merge_page(base, *once, remote);
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, *once);
}

// One id names different strokes on the two sides, and the same stroke carries different ids:
// every stroke drawn on either side is in the result, each once.
TEST(MergePage, IdCollisionsKeepEveryStroke) {
  // X is the stroke of the base; P was drawn here, S there; X' is X moved.
  const auto X = [](int id) { return stroke(id, 10); };
  // Shade 11 against 10 is the whole difference from X.
  const auto Xm = [](int id) { return stroke(id, 11); };
  const auto P = [](int id) { return stroke(id, 20); };
  const auto S = [](int id) { return stroke(id, 30); };
  struct Case {
    const char* name;
    std::string base, local, remote, want;
  };
  // Smallest case: both sides agree on X under 6, while id 5 means P here and S there. P keeps 5,
  // S takes 7 because 5 and 6 are in use, and S goes behind X, its predecessor on the remote side,
  // which gives 6, 7, 5.
  const Case cases[] = {
      {"smallest case: X renumbered on both sides, P and S both took its old id", page(X(5)),
       page(X(6) + "," + P(5)), page(X(6) + "," + S(5)), page(X(6) + "," + S(7) + "," + P(5))},
      // The other side no longer has X: under its old id stands what replaced it there.
      {"renumbered here, replaced there under the old id: the replacement", page(X(5)), page(X(6)),
       page(S(5)), page(S(6))},
      {"replaced here under the old id, renumbered there: the replacement", page(X(5)), page(P(5)),
       page(X(6)), page(P(5))},
      {"renumbered here, moved there: the move, once, under the local id", page(X(5)), page(X(6)),
       page(Xm(5)), page(Xm(6))},
      {"moved here, renumbered there: the move, once", page(X(5)), page(Xm(5)), page(X(6)), page(Xm(5))},
      {"moved here, erased there: the move stays", page(X(5) + "," + P(6)), page(Xm(5) + "," + P(6)),
       page(P(6)), page(Xm(5) + "," + P(6))},
      {"erased here, moved there: the move comes back", page(X(5) + "," + P(6)), page(P(6)),
       page(Xm(5) + "," + P(6)), page(Xm(5) + "," + P(6))},
      {"renumbered there and erased here: gone", page(X(5) + "," + P(6)), page(P(6)), page(X(7) + "," + P(6)),
       page(P(6))},
      {"erased and its id reused here, left alone there: the new stroke only", page(X(5)), page(P(5)), page(X(5)),
       page(P(5))},
      {"erased and its id reused on both sides: both new strokes", page(X(5)), page(P(5)), page(S(5)),
       page(S(6) + "," + P(5))},
      {"no base, the same stroke under two ids: once", "", page(X(3)), page(X(4)), page(X(3))},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> base;
    // An empty base string means that the case has no base, as in the last row.
    if (!c.base.empty()) base = c.base;
    const auto got = merge_page(base, c.local, c.remote);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, compact(c.want)) << c.name;
  }
}

TEST(MergePage, FormatVersionTakesTheChangedSide) {
  const std::string comment = R"(,"comments":[{"id":1,"author":"a","created":0,"x":0,"y":0,"text":"t"}])";
  auto with_version = [](int v, const std::string& extra) {
    return "{\"format_version\":" + std::to_string(v) + ",\"id\":1,\"background\":\"Blank\",\"strokes\":[]" +
           extra + "}";
  };
  // Base and local are both at 9, so 10 is the only change and wins, together with the comment
  // that came with it.
  const auto got = merge_page(with_version(9, ""), with_version(9, ""), with_version(10, comment));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, compact(with_version(10, comment)));
}

}  // namespace
}  // namespace tavrin
