// The library's summary of a manifest against the whole manifest's reader: the same texts are
// refused with the same error, and what is read agrees (the page count is the whole manifest's
// page list).
#include "format/manifest_summary.h"

#include <gtest/gtest.h>

#include "format/manifest_file.h"
#include "model/document.h"

namespace tavrin {
namespace {

std::string manifest_text(const std::string& rest) {
  return "{\"format_version\":9,\"id\":\"nb\",\"title\":\"Hefte\",\"created_at\":1,\"modified_at\":77,"
         "\"current_page_index\":0,\"next_stroke_id\":5,\"next_page_id\":9" +
         rest + "}";
}

TEST(ManifestSummary, ReadsWhatTheWholeReaderReadsAndRefusesWhatItRefuses) {
  const std::string texts[] = {
      manifest_text(""),
      manifest_text(",\"pages\":[{\"id\":1,\"background\":\"Lined\"},{\"id\":2,\"background\":null,\"title\":\"B\"}]"),
      manifest_text(",\"page_ids\":[4,5,6]"),
      manifest_text(",\"pages\":[{\"id\":1}],\"page_ids\":[4,5,6]"),  // both: the page list counts
      manifest_text(",\"pages\":[],\"page_ids\":[4,5]"),
      manifest_text(",\"pages\":[[3,\"DotGrid\",null,true,2,[100.0,200.0]]],\"layout\":{\"Endless\":null}"),
      manifest_text(",\"unknown\":{\"a\":[1,2]},\"page_ids\":[1]"),
      // Refused: a bad page entry deep in the list, a bad id, a key twice, a bad layout, a
      // missing member, trailing text.
      manifest_text(",\"pages\":[{\"id\":1},{\"id\":2,\"outline_level\":256}]"),
      manifest_text(",\"pages\":[{\"id\":1},{\"background\":\"Lined\"}]"),
      manifest_text(",\"page_ids\":[1,-2]"),
      manifest_text(",\"page_ids\":[1],\"page_ids\":[2]"),
      manifest_text(",\"layout\":\"Sideways\""),
      "{\"id\":\"nb\",\"title\":\"t\",\"created_at\":1,\"modified_at\":2,\"current_page_index\":0,\"next_stroke_id\":1}",
      manifest_text("") + " x",
      "[9,\"nb\",\"t\",1,2,0,[{\"id\":1}],[],1]",
      "[9,\"nb\",\"t\",1,2,0,[{\"id\":1}],[],1,2]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Result<NotebookManifest, JsonError> whole = manifest_from_json_str(text);
    const Result<ManifestSummary, JsonError> summary = manifest_summary_from_json_str(text);
    ASSERT_EQ(whole.ok(), summary.ok());
    if (!whole) {
      EXPECT_EQ(summary.error().display(), whole.error().display());
      continue;
    }
    EXPECT_EQ(summary->format_version, whole->format_version);
    EXPECT_EQ(summary->id, whole->id);
    EXPECT_EQ(summary->title, whole->title);
    EXPECT_EQ(summary->modified_at, whole->modified_at);
    EXPECT_EQ(summary->page_count, page_id_list(*whole).size());
  }
}

}  // namespace
}  // namespace tavrin
