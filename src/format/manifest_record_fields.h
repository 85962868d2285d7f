// The one description of the manifest records for the readers (json/record.h), beside the
// page records' (format/page_record_fields.h): the text, byte and value readers of manifest_records.h
// are all built from it.
#pragma once

#include <string_view>

#include "json/record.h"
#include "model/manifest_records.h"
#include "format/page_record_fields.h"

namespace tavrin {

// Gives each manifest field a number and says how its value is read. An entry's position in
// kFields is the number that read_field switches on, and that switch sends the value to its
// member. Entries of the manifest's page list go through the page record in turn. Because
// read_field is a template over the source, one switch serves every kind of input. The summary
// reader borrows the manifest's kFields but has a switch of its own, so a reordered or added field
// has to be changed there too.
inline constexpr std::string_view kLayoutNames[] = {"Paged", "Continuous", "Endless"};

}  // namespace tavrin

namespace tavrin::json {

// null, a name, or {"Name": null}.
template <class Src>
bool read_optional_layout(Src& src, std::optional<Layout>& out) {
  return read_optional(src, out, [](Src& s, Layout& v) { return read_enum(s, kLayoutNames, v); });
}

template <>
struct Record<PageMeta> {
  static constexpr std::string_view kExpecting = "struct PageMeta";
  static constexpr Field kFields[] = {
      {"id", Need::Required},         {"background", Need::Optional},    {"title", Need::Optional},
      {"bookmarked", Need::Default},  {"outline_level", Need::Default},  {"size", Need::Optional},
  };
  template <class Src>
  static bool read_field(Src& src, int field, PageMeta& out) {
    // Cases count from 0 in the order of kFields: "size" is the sixth entry, so it arrives as 5.
    switch (field) {
      case 0: return src.read_u64(out.id);
      case 1: return read_optional(src, out.background, [](Src& s, Background& v) { return read_background(s, v); });
      case 2: return read_optional(src, out.title, [](Src& s, std::string& v) { return s.read_string(v); });
      case 3: return src.read_bool(out.bookmarked);
      case 4: return src.read_u8(out.outline_level);
      case 5:
        return read_optional(src, out.size,
                             [](Src& s, PageSize& v) { return read_f32_array(s, v, "an array of length 2"); });
    }
    // Reached only by a number without a case, such as an entry added to kFields but not to the
    // switch.
    return false;
  }
};

template <>
struct Record<NotebookManifest> {
  static constexpr std::string_view kExpecting = "struct NotebookManifest";
  // Neither page list is Required, so a manifest may carry page_ids alone; the summary then takes
  // its page count from them.
  static constexpr Field kFields[] = {
      {"format_version", Need::Default},     {"id", Need::Required},          {"title", Need::Required},
      {"created_at", Need::Required},        {"modified_at", Need::Required}, {"current_page_index", Need::Required},
      {"pages", Need::Default},              {"page_ids", Need::Default},     {"next_stroke_id", Need::Required},
      {"next_page_id", Need::Required},      {"layout", Need::Optional},
  };
  template <class Src>
  static bool read_field(Src& src, int field, NotebookManifest& out) {
    switch (field) {
      case 0: return src.read_u32(out.format_version);
      case 1: return src.read_string(out.id);
      case 2: return src.read_string(out.title);
      case 3: return src.read_u64(out.created_at);
      case 4: return src.read_u64(out.modified_at);
      case 5: return src.read_u64(out.current_page_index);
      case 6: return read_record_list(src, out.pages);
      // Clearing first keeps ids already in the vector out of the result. Each element is appended
      // as 0 and then filled in place, so [4, 9] appends twice.
      case 7:
        out.page_ids.clear();
        return src.read_list([&out](Src& s) { return s.read_u64(out.page_ids.emplace_back()); });
      case 8: return src.read_u64(out.next_stroke_id);
      case 9: return src.read_u64(out.next_page_id);
      case 10: return read_optional_layout(src, out.layout);
    }
    return false;
  }
};

}  // namespace tavrin::json
