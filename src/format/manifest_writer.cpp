// The compact JSON form of manifest.json.

#include "format/manifest_file.h"
#include "format/page_file.h"
#include "json/value.h"

namespace tavrin {

namespace {

// Writes a manifest as one JSON object, its keys in the order of the readers' kFields. The string
// overload makes a compact writer, passes it to the overload that does the work and takes the text
// once the object is closed. Page entries are written one by one inside the "pages" array.
void write_page_meta(JsonWriter& w, const PageMeta& p) {
  w.begin_object();
  w.key("id");
  w.write_u64(p.id);
  w.key("background");
  // An absent background becomes null, while an absent title is left out: a page with nothing set
  // but id 7 gives {"id":7,"background":null}.
  if (p.background) {
    w.write_string(background_name(*p.background));
  } else {
    w.write_null();
  }
  // Tests presence, not content: a title that is set but empty is still written.
  if (p.title) {
    w.key("title");
    w.write_string(*p.title);
  }
  if (p.bookmarked) {
    w.key("bookmarked");
    w.write_bool(true);
  }
  if (p.outline_level != 0) {
    w.key("outline_level");
    w.write_u64(p.outline_level);
  }
  if (p.size) {
    w.key("size");
    w.begin_array();
    w.write_f32((*p.size)[0]);
    w.write_f32((*p.size)[1]);
    w.end_array();
  }
  w.end_object();
}

}  // namespace

void serialize_manifest(JsonWriter& w, const NotebookManifest& m) {
  w.begin_object();
  w.key("format_version");
  w.write_u64(m.format_version);
  w.key("id");
  w.write_string(m.id);
  w.key("title");
  w.write_string(m.title);
  w.key("created_at");
  w.write_u64(m.created_at);
  w.key("modified_at");
  w.write_u64(m.modified_at);
  w.key("current_page_index");
  w.write_u64(m.current_page_index);
  // Both lists are written even when empty, as [].
  w.key("pages");
  w.begin_array();
  for (const PageMeta& p : m.pages) write_page_meta(w, p);
  w.end_array();
  w.key("page_ids");
  w.begin_array();
  for (uint64_t id : m.page_ids) w.write_u64(id);
  w.end_array();
  w.key("next_stroke_id");
  w.write_u64(m.next_stroke_id);
  w.key("next_page_id");
  w.write_u64(m.next_page_id);
  if (m.layout) {
    w.key("layout");
    w.write_string(layout_name(*m.layout));
  }
  w.end_object();
}

std::string serialize_manifest(const NotebookManifest& manifest) {
  JsonWriter w(JsonWriter::Layout::Compact);
  serialize_manifest(w, manifest);
  return w.take();
}

}  // namespace tavrin
