// The three readers of each manifest record, all from the description in records.h.

#include "json/document.h"
#include "format/manifest_file.h"
#include "format/manifest_record_fields.h"

namespace tavrin {

namespace {

using json::ReadRecord;
using json::read_json_text;
using json::read_json_value;

// Both flags are plain bools, so a swapped one still compiles; passing this one for unchecked
// bytes would skip the UTF-8 check.
constexpr bool kText = false;  // text is already valid UTF-8
constexpr bool kBytes = true;  // bytes: strings checked for UTF-8

// Wraps the layout reader as an object whose call is a template on the source, so the same reader
// serves both JSON text and parsed values.
struct ReadLayout {
  template <class Src>
  bool operator()(Src& src, std::optional<Layout>& out) const {
    return json::read_optional_layout(src, out);
  }
};

}  // namespace

Result<PageMeta, JsonError> page_meta_from_json_str(std::string_view text) {
  // ReadRecord picks the fields from the record type, so the three forms share one description and
  // differ only in their source.
  return read_json_text<PageMeta>(text, kText, ReadRecord{});
}
Result<PageMeta, JsonError> page_meta_from_json_slice(std::string_view bytes) {
  return read_json_text<PageMeta>(bytes, kBytes, ReadRecord{});
}
Result<PageMeta, JsonError> page_meta_from_json_value(const JsonValue& value) {
  return read_json_value<PageMeta>(value, ReadRecord{});
}

Result<NotebookManifest, JsonError> manifest_from_json_str(std::string_view text) {
  return read_json_text<NotebookManifest>(text, kText, ReadRecord{});
}
Result<NotebookManifest, JsonError> manifest_from_json_slice(std::string_view bytes) {
  return read_json_text<NotebookManifest>(bytes, kBytes, ReadRecord{});
}
Result<NotebookManifest, JsonError> manifest_from_json_value(const JsonValue& value) {
  return read_json_value<NotebookManifest>(value, ReadRecord{});
}

// The enumerator's value is the index, so the order of kLayoutNames must follow that of Layout,
// and `v` must be a declared enumerator.
std::string_view layout_name(Layout v) { return kLayoutNames[static_cast<size_t>(v)]; }

Result<std::optional<Layout>, JsonError> layout_from_json_str(std::string_view text) {
  // The result has two levels: an error means unreadable JSON, while success may still hold no
  // layout, as for null.
  return read_json_text<std::optional<Layout>>(text, kText, ReadLayout{});
}
Result<std::optional<Layout>, JsonError> layout_from_json_slice(std::string_view bytes) {
  return read_json_text<std::optional<Layout>>(bytes, kBytes, ReadLayout{});
}
Result<std::optional<Layout>, JsonError> layout_from_json_value(const JsonValue& value) {
  return read_json_value<std::optional<Layout>>(value, ReadLayout{});
}

}  // namespace tavrin
