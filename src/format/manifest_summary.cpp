#include "format/manifest_summary.h"

#include <optional>

#include "format/manifest_record_fields.h"
#include "json/document.h"

namespace tavrin {
namespace {

// The manifest's fields as they are read into a summary: what it keeps, and the rest read into
// values that are dropped, so that every rule of the whole manifest is applied.
struct SummaryRecord {
  ManifestSummary kept;
  uint64_t pages = 0;
  uint64_t page_ids = 0;
  uint64_t dropped_u64 = 0;
  std::optional<Layout> dropped_layout;
};

}  // namespace
}  // namespace tavrin

namespace tavrin::json {

template <>
struct Record<SummaryRecord> {
  static constexpr std::string_view kExpecting = Record<NotebookManifest>::kExpecting;
  static constexpr const auto& kFields = Record<NotebookManifest>::kFields;
  template <class Src>
  static bool read_field(Src& src, int field, SummaryRecord& out) {
    switch (field) {
      case 0: return src.read_u32(out.kept.format_version);
      case 1: return src.read_string(out.kept.id);
      case 2: return src.read_string(out.kept.title);
      case 3: return src.read_u64(out.dropped_u64);
      case 4: return src.read_u64(out.kept.modified_at);
      case 5: return src.read_u64(out.dropped_u64);
      case 6:
        out.pages = 0;
        return src.read_list([&out](Src& s) {
          PageMeta entry;  // one at a time: checked, counted, dropped
          ++out.pages;
          return s.read_record(entry);
        });
      case 7:
        out.page_ids = 0;
        return src.read_list([&out](Src& s) {
          ++out.page_ids;
          return s.read_u64(out.dropped_u64);
        });
      case 8: return src.read_u64(out.dropped_u64);
      case 9: return src.read_u64(out.dropped_u64);
      case 10: return read_optional_layout(src, out.dropped_layout);
    }
    return false;
  }
};

}  // namespace tavrin::json

namespace tavrin {

Result<ManifestSummary, JsonError> manifest_summary_from_json_str(std::string_view text) {
  Result<SummaryRecord, JsonError> read = json::read_json_text<SummaryRecord>(text, false, json::ReadRecord{});
  if (!read) return make_error(std::move(read).error());
  SummaryRecord record = std::move(read).value();
  record.kept.page_count = record.pages != 0 ? record.pages : record.page_ids;
  return std::move(record.kept);
}

}  // namespace tavrin
