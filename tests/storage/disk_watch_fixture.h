// An open notebook of four pages on disk for the tests of the disk watch and its steps.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/manifest_records.h"
#include "storage/disk_watch.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {

using namespace std::chrono_literals;

inline const Instant kStart{};  // the watch's creation; checks at kStart + 3 s, + 6 s, ...

// Four pages of two strokes each (ids 1..8), titled as in the manifest; page 3 is current.
class WatchedNotebook : public ::testing::Test {
 public:  // the cases of a table reach into it
  void SetUp() override {
    NotebookManifest m = manifest_with(dir, {titled(1, "Eins"), titled(2, "Zwei"), titled(3, "Drei"), titled(4, "Vier")},
                                       2);
    m.next_stroke_id = 9;
    m.next_page_id = 5;
    for (uint64_t id = 1; id <= 4; ++id) write_page(dir, page_record(id, *m.pages[id - 1].title, 2, 2 * id - 1));
    write_manifest(dir, m);
    auto opened = open_notebook(dir, text);
    ASSERT_TRUE(opened) << opened.error().display();
    doc = std::move(opened->doc);
    manifest = std::move(opened->manifest);
  }

  static PageMeta titled(uint64_t id, std::string title) {
    PageMeta e = meta(id);
    e.title = std::move(title);
    return e;
  }

  void load_all() {
    for (size_t i = 0; i < doc.pages.size(); ++i) ASSERT_TRUE(ensure_page_loaded(dir, doc, i, text));
  }

  Page& page(uint64_t id) {
    for (Page& p : doc.pages) {
      if (p.id == id) return p;
    }
    ADD_FAILURE() << "no page " << id;
    return doc.pages.front();
  }

  std::vector<uint64_t> page_ids() const {
    std::vector<uint64_t> ids;
    for (const Page& p : doc.pages) ids.push_back(p.id);
    return ids;
  }

  DiskWatch watch() { return DiskWatch::create(dir, kStart); }
  DiskChanges check(DiskWatch& w, int nth = 1) { return w.check(doc, manifest, kStart + nth * 3s, env); }

  TempDir tmp;
  std::filesystem::path dir = tmp / "nb";
  FakeTextLayouter text;
  DiskCheckEnv env{text, "dieses-geraet", true};
  Document doc;
  NotebookManifest manifest;
};

}  // namespace tavrin::test
