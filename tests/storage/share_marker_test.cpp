// The marker of a received notebook: written compact, read only when it is exactly a marker.
#include "storage/share_marker.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Checks the exact text share_marker_json writes, then passes a table of texts to
// read_share_marker through a .share.json in a temporary directory. Key order, unknown keys and
// outer white space do not matter to the reader, but a number as share_id, a missing owner_name, a
// repeated key or trailing text gives no marker.
TEST(ShareMarker, WrittenCompactAndReadOnlyWhenExactlyAMarker) {
  test::TempDir dir;
  const ShareMarker m{"5", "carl", "Carl \"C\"", true};
  EXPECT_EQ(share_marker_json(m), R"({"share_id":"5","owner":"carl","owner_name":"Carl \"C\"","read_only":true})");
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"share_id":"5","owner":"carl","owner_name":"Carl \"C\"","read_only":true})", true},
      {R"( {"owner_name":"Carl \"C\"","extra":[1,{"a":2}],"owner":"carl","share_id":"5","read_only":true} )", true},
      {R"({"share_id":"5","owner":"carl","owner_name":"C"})", true},  // read_only may be missing
      {R"({"share_id":5,"owner":"carl","owner_name":"C"})", false},
      {R"({"share_id":"5","owner":"carl"})", false},
      {R"({"share_id":"5","share_id":"6","owner":"carl","owner_name":"C"})", false},
      {R"({"share_id":"5","owner":"carl","owner_name":"C"} x)", false},
      {R"(["5"])", false},
  };
  for (const Case& c : cases) {
    test::write_file(dir / ".share.json", c.text);
    EXPECT_EQ(read_share_marker(dir.path()).has_value(), c.reads) << c.text;
  }
  // The round trip compares the whole marker, so the escaped quotes in the owner's name must come
  // back unescaped.
  test::write_file(dir / ".share.json", share_marker_json(m));
  EXPECT_EQ(read_share_marker(dir.path()), m);
  EXPECT_FALSE(read_share_marker(dir / "missing"));
}

}  // namespace
}  // namespace tavrin
