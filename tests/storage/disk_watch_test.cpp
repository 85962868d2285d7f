// The disk watch on real notebook directories: the baseline, the program's own saves, page
// files and manifests changed by another writer, the open marker, and what a check does when
// files cannot be read. Time is given as fixed instants.
#include "storage/disk_watch.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/snapshot.h"
#include "format/content_registry.h"
#include "storage/page_save.h"
#include "model/record_build.h"
#include "storage/disk_watch_fixture.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using DiskWatchTest = WatchedNotebook;

TEST(DiskSnapshot, KeepsRegularJsonFilesOnly) {
  TempDir tmp;
  write_file(tmp / ".json", "{}");
  write_file(tmp / "page_1.json", "{\"a\":1}");
  write_file(tmp / "page_3.json.imported", "{}");
  write_file(tmp / "notes.txt", "x");
  write_file(tmp / "json", "x");
  write_file(tmp / "big.json", std::string(kDiskWatchHashLimit + 1, ' '));
  write_file(tmp / "limit.json", std::string(kDiskWatchHashLimit, ' '));
  fs::create_directory(tmp / "assets.json");
  fs::create_symlink(tmp / "page_1.json", tmp / "link.json");

  const DirSnapshot snap = snapshot_dir(tmp.path());
  std::vector<std::string> names;
  for (const auto& [name, stamp] : snap) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{".json", "big.json", "limit.json", "page_1.json"}));
  EXPECT_EQ(snap.at("page_1.json").len, 7u);
  EXPECT_EQ(snap.at("page_1.json").hash, file_content_hash("{\"a\":1}"));
  EXPECT_TRUE(snap.at("page_1.json").modified.has_value());
  EXPECT_TRUE(snap.at("limit.json").hash.has_value());
  EXPECT_FALSE(snap.at("big.json").hash.has_value());  // compared by time and size alone

  EXPECT_TRUE(snapshot_dir(tmp / "missing").empty());
}

TEST(DiskSnapshot, FileChangedByPresenceAndStamp) {
  const FileStamp a{FileTime{10, 5}, 3, 42};
  FileStamp later = a;
  later.modified = FileTime{10, 6};
  FileStamp other_content = a;
  other_content.hash = 43;
  FileStamp no_hash = a;
  no_hash.hash.reset();
  struct Case {
    const char* what;
    std::optional<FileStamp> before, after;
    bool changed;
  };
  const Case cases[] = {
      {"same stamp", a, a, false},       {"new file", std::nullopt, a, true},
      {"gone", a, std::nullopt, true},   {"absent in both", std::nullopt, std::nullopt, false},
      {"newer time", a, later, true},    {"other content", a, other_content, true},
      {"hash lost", a, no_hash, true},
  };
  for (const Case& c : cases) {
    DirSnapshot before, after;
    if (c.before) before["x.json"] = *c.before;
    if (c.after) after["x.json"] = *c.after;
    EXPECT_EQ(file_changed(before, after, "x.json"), c.changed) << c.what;
  }
  // Both keys are 0 and the length comes first: different lengths of zero bytes differ.
  EXPECT_NE(file_content_hash(std::string(1, '\0')), file_content_hash(std::string(2, '\0')));
  EXPECT_EQ(file_content_hash("abc"), file_content_hash("abc"));
}

TEST_F(DiskWatchTest, FilesPresentAtCreationAreTheBaseline) {
  write_page(dir, page_record(3, "Drei", 5, 20));  // changed after opening, before the watch
  DiskWatch w = watch();
  EXPECT_EQ(w.dir, dir);
  EXPECT_EQ(w.next_check, kStart + 3s);
  EXPECT_TRUE(w.handled_copies.empty());

  const DiskChanges c = check(w);
  EXPECT_FALSE(c.any());
  EXPECT_EQ(page(3).strokes.size(), 2u);
  EXPECT_EQ(w.next_check, kStart + 6s);
  EXPECT_FALSE(check(w, 2).any());
}

TEST_F(DiskWatchTest, OwnSavesAreNotOutsideChanges) {
  load_all();
  DiskWatch w = watch();
  // What the autosave does after an edit: the page with a new stroke, then the manifest.
  PageData edited = snapshot_page(page(2));
  edited.strokes.push_back(page_record(2, std::nullopt, 1, 9).strokes[0]);
  page(2) = page_from_record(edited, text);
  page(2).history.push(HistoryEntry::StrokesAdded{});
  doc.next_stroke_id = 10;
  ASSERT_TRUE(save_page(dir, snapshot_page(page(2))));
  sync_manifest_pages(manifest, doc);
  ASSERT_TRUE(save_manifest(dir, manifest));

  const DiskChanges c = check(w);
  EXPECT_FALSE(c.any());
  EXPECT_EQ(c.parsed_pages, 0u);  // known as the save's own file, unread
  EXPECT_EQ(page(2).history.undo.size(), 1u);  // not replaced
  // Another program writing the very same bytes again: read, known by its bytes, not parsed.
  const std::string saved = read_file(dir / "page_2.json");
  write_file(dir / "page_2.json", saved);
  const DiskChanges same = check(w, 2);
  EXPECT_FALSE(same.any());
  EXPECT_EQ(same.parsed_pages, 0u);
  // Another program rewriting the same content in another layout changes nothing either, but
  // takes a parse to tell.
  write_file(dir / "page_2.json", serialize_page_pretty(snapshot_page(page(2))));
  const DiskChanges pretty = check(w, 3);
  EXPECT_FALSE(pretty.any());
  EXPECT_EQ(pretty.parsed_pages, 1u);
  EXPECT_EQ(page(2).history.undo.size(), 1u);
}

TEST_F(DiskWatchTest, OutsidePageChangeReplacesTheLoadedPage) {
  struct Case {
    const char* what;
    std::optional<std::string> title_on_disk;
    std::string title_after;
  };
  const Case cases[] = {
      {"without a title the old one stays", std::nullopt, "Drei"},
      {"a title in the file wins", "Neu", "Neu"},
  };
  for (const Case& c : cases) {
    SetUp();
    DiskWatch w = watch();
    page(3).history.push(HistoryEntry::StrokesAdded{});
    write_page(dir, page_record(3, c.title_on_disk, 3, 100));

    const DiskChanges changes = check(w);
    EXPECT_EQ(changes.changed_pages, 1u) << c.what;
    EXPECT_EQ(changes.parsed_pages, 1u) << c.what;
    EXPECT_FALSE(changes.manifest_reloaded) << c.what;
    const Page& p = page(3);
    EXPECT_EQ(ids_of(p.strokes), (std::vector<uint64_t>{100, 101, 102})) << c.what;
    EXPECT_TRUE(p.history.undo.empty()) << c.what;
    EXPECT_EQ(p.title, c.title_after) << c.what;
    EXPECT_EQ(doc.next_stroke_id, 103u) << c.what;
    EXPECT_EQ(doc.current, 2u) << c.what;
    // The bytes read are the merge base of the next save.
    EXPECT_EQ(own_writes_get(page_content_registry(), normalize_path(dir / "page_3.json")),
              read_file(dir / "page_3.json"))
        << c.what;
    EXPECT_FALSE(check(w, 2).any()) << c.what;
  }
}

// Opened without its lock (another instance saves it): the page shows the new content but
// stays read-only, so this instance still never writes it.
TEST_F(DiskWatchTest, ReadOnlyPageStaysReadOnlyWhenReplaced) {
  for (Page& p : doc.pages) p.read_only = true;
  DiskWatch w = watch();
  write_page(dir, page_record(3, "Drei", 1, 60));
  EXPECT_EQ(check(w).changed_pages, 1u);
  EXPECT_EQ(ids_of(page(3).strokes), std::vector<uint64_t>{60});
  EXPECT_TRUE(page(3).read_only);
}

// Rewritten outside into a page too large to build: nothing is built, the page keeps what it
// showed and becomes read-only, so that no save of ours replaces the other program's file.
TEST_F(DiskWatchTest, PageRewrittenBeyondTheVertexBudgetIsKeptReadOnly) {
  DiskWatch w = watch();
  const std::vector<uint64_t> before = ids_of(page(3).strokes);
  PageData huge = page_record(3, "Drei", 1, 500);
  huge.strokes[0].samples.clear();
  for (uint32_t i = 0; i < 1'000'100; ++i) huge.strokes[0].samples.push_back(SampleData{float(i % 2000), float(i / 2000), 0.5f, 0.0});
  ASSERT_GT(page_ink_vertex_bound(huge), kMaxPageVertices);
  write_page(dir, huge);
  const std::string on_disk = read_file(dir / "page_3.json");

  EXPECT_EQ(check(w).changed_pages, 0u);
  EXPECT_EQ(ids_of(page(3).strokes), before);
  EXPECT_TRUE(page(3).read_only);
  EXPECT_EQ(read_file(dir / "page_3.json"), on_disk);
}

TEST_F(DiskWatchTest, PageFilesThatAreNotTakenIn) {
  struct Case {
    const char* what;
    std::function<void(DiskWatchTest&)> change;
  };
  const Case cases[] = {
      // Page 2 was never shown: it is read fresh when first needed.
      {"placeholder", [](DiskWatchTest& t) { write_page(t.dir, page_record(2, "Zwei", 4, 50)); }},
      {"not in the document", [](DiskWatchTest& t) { write_page(t.dir, page_record(9, "Neun", 4, 50)); }},
      {"file of the page on screen removed", [](DiskWatchTest& t) { fs::remove(t.dir / "page_3.json"); }},
      {"side files", [](DiskWatchTest& t) {
         write_file(t.dir / ".ocr_cache.json", "{}");
         write_file(t.dir / "presence_abcdef012345.json", "{}");
         write_file(t.dir / "page_3.json.imported", "{}");
       }},
  };
  for (const Case& c : cases) {
    // Each case on the notebook as the fixture writes it: a page file of an earlier case that
    // the manifest does not list would be taken in at opening.
    fs::remove(dir / "page_9.json");
    SetUp();
    DiskWatch w = watch();
    const std::vector<uint64_t> before = ids_of(page(3).strokes);
    c.change(*this);
    EXPECT_FALSE(check(w).any()) << c.what;
    EXPECT_FALSE(page(2).loaded) << c.what;
    EXPECT_EQ(ids_of(page(3).strokes), before) << c.what;
    EXPECT_EQ(page_ids(), (std::vector<uint64_t>{1, 2, 3, 4})) << c.what;
  }
}

TEST_F(DiskWatchTest, UnreadablePageFileIsTriedAgain) {
  DiskWatch w = watch();
  const FileStamp old_stamp = w.snapshot.at("page_3.json");
  write_file(dir / "page_3.json", "{\"id\":");
  EXPECT_FALSE(check(w).any());
  EXPECT_EQ(page(3).strokes.size(), 2u);
  EXPECT_FALSE(page(3).read_only);
  EXPECT_EQ(w.snapshot.at("page_3.json"), old_stamp);  // so the next check looks again
  EXPECT_TRUE(fs::exists(dir / "page_3.json"));         // never moved aside here

  write_page(dir, page_record(3, "Drei", 1, 70));
  EXPECT_EQ(check(w, 2).changed_pages, 1u);
  EXPECT_EQ(ids_of(page(3).strokes), std::vector<uint64_t>{70});
}

TEST_F(DiskWatchTest, ManifestAndPageFromAnotherDevice) {
  DiskWatch w = watch();
  write_page(dir, page_record(5, "Fünf", 1, 40));
  NotebookManifest m = manifest_with(dir, {titled(1, "Eins"), titled(2, "Zwei"), titled(3, "Drei"), titled(4, "Vier"),
                                           titled(5, "Fünf")},
                                     0, "Notizen");
  m.next_page_id = 6;
  m.next_stroke_id = 41;
  write_manifest(dir, m);

  const DiskChanges c = check(w);
  EXPECT_TRUE(c.manifest_reloaded);
  EXPECT_EQ(c.changed_pages, 0u);
  EXPECT_EQ(page_ids(), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(page(5).loaded);  // read when first shown
  EXPECT_EQ(page(5).title, "Fünf");
  EXPECT_EQ(doc.current, 2u);
  EXPECT_EQ(doc.next_page_id, 6u);
  EXPECT_EQ(manifest.pages.size(), 5u);
  EXPECT_FALSE(check(w, 2).any());
}

TEST_F(DiskWatchTest, OpenMarker) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> device;
  };
  const Case cases[] = {
      {"another device", R"({"device":"laptop","since":1700000000})", "laptop"},
      {"this device", R"({"device":"dieses-geraet","since":1700000000})", std::nullopt},
      {"not a marker", R"({"device":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    SetUp();
    DiskWatch w = watch();
    write_file(dir / ".opened_by.json", c.bytes);
    const DiskChanges changes = check(w);
    ASSERT_EQ(changes.opened_elsewhere.has_value(), c.device.has_value()) << c.what;
    if (c.device) {
      EXPECT_EQ(changes.opened_elsewhere->device, *c.device) << c.what;
    }
    EXPECT_FALSE(changes.content_changed()) << c.what;
    EXPECT_FALSE(check(w, 2).any()) << c.what;  // reported once
  }
}

TEST_F(DiskWatchTest, FailuresAreAbsorbed) {
  load_all();
  DiskWatch w = watch();

  // The directory cannot be listed for a while: nothing is reported, the manifest waits.
  fs::rename(dir, tmp / "away");
  DiskChanges c = check(w);
  EXPECT_FALSE(c.any());
  EXPECT_EQ(page_ids(), (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(w.snapshot.count("manifest.json"), 1u);
  // Back again: every page file is read once and found equal to memory.
  fs::rename(tmp / "away", dir);
  EXPECT_FALSE(check(w, 2).any());

  // A damaged manifest without a backup changes nothing until it reads again.
  write_file(dir / "manifest.json", "{");
  EXPECT_FALSE(check(w, 3).any());
  EXPECT_EQ(page_ids(), (std::vector<uint64_t>{1, 2, 3, 4}));
  NotebookManifest renamed = manifest_with(dir, {titled(1, "Eins"), titled(2, "Zwei"), titled(3, "Drei"), titled(4, "Vier")},
                                           2, "Umbenannt");
  write_manifest(dir, renamed);
  c = check(w, 4);
  EXPECT_TRUE(c.manifest_reloaded);
  EXPECT_EQ(manifest.title, "Umbenannt");
}

}  // namespace
}  // namespace tavrin::test
