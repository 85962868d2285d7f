// A small manifest for the tests of its writer and of save_manifest: one Lined page, id "nb".
#pragma once

#include <string>
#include <utility>

#include "model/manifest_records.h"

namespace tavrin::test {

inline NotebookManifest sample_manifest(std::string title) {
  NotebookManifest m;
  m.format_version = 9;
  m.id = "nb";
  m.title = std::move(title);
  m.created_at = 1700000000;
  m.modified_at = 1700000100;
  m.current_page_index = 0;
  PageMeta first;
  first.id = 1;
  first.background = Background::Lined;
  m.pages = {first};
  m.page_ids = {1};
  m.next_stroke_id = 10;
  m.next_page_id = 2;
  return m;
}

}  // namespace tavrin::test
