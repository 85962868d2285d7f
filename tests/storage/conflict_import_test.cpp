// Conflict copies of page files at a check of the disk watch: merged into their page, or taken
// in as pages of their own after it, then renamed; copies that cannot be read are left alone.
#include "format/page_file.h"
#include "storage/conflict_import.h"

#include <gtest/gtest.h>

#include <functional>

#include "format/content_registry.h"
#include "storage/disk_watch_fixture.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

using ConflictImportTest = WatchedNotebook;

// A page record of format 11: it reads as a record, but no merge takes it.
PageData unmergeable(uint64_t id, std::optional<std::string> title, int strokes, uint64_t first_id) {
  PageData p = page_record(id, std::move(title), strokes, first_id);
  p.format_version = 11;
  return p;
}

// A copy name is page_, decimal digits that fit in 64 bits, a separator and a .json ending. The
// rows accept a space, a dot or an underscore after the digits but no hyphen, and case matters.
TEST(ConflictCopyName, Table) {
  struct Case {
    const char* name;
    std::optional<uint64_t> id;
  };
  const Case cases[] = {
      {"page_7 (conflict 100).json", 7},
      {"page_5.sync-conflict-20240101-A.json", 5},
      {"page_5_copy.json", 5},
      {"page_18446744073709551615 (1).json", UINT64_MAX},
      {"page_18446744073709551616 (1).json", std::nullopt},  // does not fit
      {"page_5-copy.json", std::nullopt},
      {"page_x (1).json", std::nullopt},
      {"page_ (1).json", std::nullopt},
      {"page_5.json", std::nullopt},  // the page file itself
      {"page_5 (1).json.imported", std::nullopt},
      {"Page_5 (1).json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_page_copy_name(c.name), c.id) << c.name;

  // The counterpart for real page files wants .json directly after the digits, the very form the
  // table above rejects as a copy.
  EXPECT_EQ(parse_page_file_name("page_12.json"), 12u);
  EXPECT_EQ(parse_page_file_name("page_.json"), std::nullopt);
  EXPECT_EQ(parse_page_file_name("page_1a.json"), std::nullopt);
}

TEST_F(ConflictImportTest, MergeableCopyIsMergedIntoItsPage) {
  PageData copy = page_record(1, "Eins", 2, 1);
  // The fixture gave page 1 the strokes 1 and 2. The copy repeats them and adds 50, so the merge
  // must yield 1, 2, 50 without doubling the common ones.
  copy.strokes.push_back(page_record(1, std::nullopt, 1, 50).strokes[0]);
  write_file(dir / "page_1 (conflict 100).json", serialize_page(copy));
  DiskWatch w = watch();  // present at opening: still taken at the first check

  const DiskChanges c = check(w);
  EXPECT_EQ(c.changed_pages, 1u);
  EXPECT_TRUE(c.imported_pages.empty());
  EXPECT_EQ(ids_of(page(1).strokes), (std::vector<uint64_t>{1, 2, 50}));
  auto on_disk = page_data_from_json_slice(read_file(dir / "page_1.json"));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->strokes.size(), 3u);
  // The registry must hold exactly the bytes now on disk. They are the merge base of the next
  // save, and they let the watch recognise the file as our own.
  EXPECT_EQ(own_writes_get(page_content_registry(), normalize_path(dir / "page_1.json")),
            read_file(dir / "page_1.json"));
  EXPECT_FALSE(fs::exists(dir / "page_1 (conflict 100).json"));
  EXPECT_TRUE(fs::exists(dir / "page_1 (conflict 100).json.imported"));
  EXPECT_EQ(page_ids(), (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_FALSE(check(w, 2).any());  // our own merged write is not an outside change
}

TEST_F(ConflictImportTest, CopiesThatCannotBeMergedBecomePages) {
  struct Case {
    const char* what;
    // Runs after SetUp and before the watch is created, so the copy is already there at the
    // baseline.
    std::function<void(WatchedNotebook&)> prepare;
    std::vector<uint64_t> order;
    std::vector<std::string> titles;  // of the new pages, in page order
  };
  const Case cases[] = {
      {"after its loaded page, with that page's title",
       [](WatchedNotebook& t) { write_file(t.dir / "page_1 (conflict 100).json", serialize_page(unmergeable(1, "K", 2, 1))); },
       {1, 5, 2, 3, 4},
       {"Konfliktkopie: Eins"}},
      {"the copy's title when the page has none",
       [](WatchedNotebook& t) {
         // Only the title in memory is cleared, which makes the import fall back to the copy's own
         // title.
         t.page(1).title.reset();
         write_file(t.dir / "page_1 (conflict 100).json", serialize_page(unmergeable(1, "K", 2, 1)));
       },
       {1, 5, 2, 3, 4},
       {"Konfliktkopie: K"}},
      {"no title anywhere",
       [](WatchedNotebook& t) {
         t.page(1).title.reset();
         write_file(t.dir / "page_1 (conflict 100).json", serialize_page(unmergeable(1, std::nullopt, 2, 1)));
       },
       {1, 5, 2, 3, 4},
       {"Konfliktkopie"}},
      {"page file gone: nothing to merge with",
       [](WatchedNotebook& t) {
         // The copy itself is of a mergeable format here; it becomes a page only because the file
         // is gone. The title still comes from page 1 in memory.
         fs::remove(t.dir / "page_1.json");
         write_file(t.dir / "page_1.sync-conflict-A.json", serialize_page(page_record(1, std::nullopt, 2, 1)));
       },
       {1, 5, 2, 3, 4},
       {"Konfliktkopie: Eins"}},
      {"a placeholder is not merged into",
       [](WatchedNotebook& t) { write_file(t.dir / "page_2_copy.json", serialize_page(page_record(2, "Z", 2, 3))); },
       {1, 2, 5, 3, 4},
       {"Konfliktkopie: Zwei"}},
      {"no such page: at the end",
       [](WatchedNotebook& t) { write_file(t.dir / "page_9 (1).json", serialize_page(page_record(9, "Neun", 2, 1))); },
       {1, 2, 3, 4, 5},
       {"Konfliktkopie: Neun"}},
  };
  for (const Case& c : cases) {
    // Writes the four pages and the manifest again and reopens them, which undoes the previous
    // case: removed page files return and the counters go back to page 5 and stroke 9.
    SetUp();
    const std::string page_2_before = read_file(dir / "page_2.json");
    c.prepare(*this);
    DiskWatch w = watch();
    const DiskChanges changes = check(w);
    EXPECT_EQ(changes.imported_pages, std::vector<uint64_t>{5}) << c.what;
    EXPECT_EQ(changes.changed_pages, 0u) << c.what;
    EXPECT_EQ(page_ids(), c.order) << c.what;
    // Compared by id, not by index: a page inserted after page 1 moves page 3 from index 2 to 3.
    EXPECT_EQ(doc.current_page().id, 3u) << c.what;  // the page on screen stays
    const Page& added = page(5);
    EXPECT_TRUE(added.loaded) << c.what;
    EXPECT_FALSE(added.read_only) << c.what;
    // An imported page gets fresh ids, whatever the copy contained. The counter stood at 9, so the
    // two strokes become 9 and 10 and the next free id is 11; the page likewise takes 5.
    EXPECT_EQ(ids_of(added.strokes), (std::vector<uint64_t>{9, 10})) << c.what;
    EXPECT_EQ(added.title, c.titles[0]) << c.what;
    EXPECT_EQ(doc.next_page_id, 6u) << c.what;
    EXPECT_EQ(doc.next_stroke_id, 11u) << c.what;
    // The manifest lists the new page, so the idle step can save both.
    std::vector<uint64_t> listed;
    for (const PageMeta& e : manifest.pages) listed.push_back(e.id);
    EXPECT_EQ(listed, c.order) << c.what;
    // Importing must not rewrite the file of a neighbouring page, not even when the copy belongs
    // to page 2 itself.
    EXPECT_EQ(read_file(dir / "page_2.json"), page_2_before) << c.what;
    size_t imported_files = 0;
    for (const std::string& name : list_dir(dir)) {
      // ".imported" has nine characters. The size test comes first because a shorter name would
      // make the unsigned subtraction wrap around.
      if (name.size() > 9 && name.substr(name.size() - 9) == ".imported") ++imported_files;
      EXPECT_FALSE(parse_page_copy_name(name).has_value()) << c.what << ": " << name;
    }
    EXPECT_EQ(imported_files, 1u) << c.what;
    EXPECT_FALSE(check(w, 2).any()) << c.what;
    // The cases share one directory and several use the same copy name. A leftover .imported file
    // would block the next rename and spoil the count of one.
    for (const std::string& name : list_dir(dir)) {
      if (name.find(".imported") != std::string::npos) fs::remove(dir / name);
    }
  }
}

TEST_F(ConflictImportTest, LaterNamedCopyStandsDirectlyAfterItsPage) {
  write_file(dir / "page_4 (conflict 100).json", serialize_page(unmergeable(4, "A", 1, 1)));
  write_file(dir / "page_4 (conflict 200).json", serialize_page(unmergeable(4, "B", 1, 1)));
  load_all();
  DiskWatch w = watch();
  const DiskChanges c = check(w);
  EXPECT_EQ(c.imported_pages, (std::vector<uint64_t>{5, 6}));
  // The copies are taken in name order, 100 as page 5 and 200 as page 6. Each goes directly behind
  // page 4, so the later one pushes the earlier one back.
  EXPECT_EQ(page_ids(), (std::vector<uint64_t>{1, 2, 3, 4, 6, 5}));
}

TEST_F(ConflictImportTest, UnreadableCopiesAreLeftAloneAndNotTriedAgain) {
  write_file(dir / "page_1 (conflict 100).json", "{ kein json");
  write_file(dir / "page_1 (conflict 200).json", "[1, 2]");  // JSON, but not a page
  DiskWatch w = watch();
  EXPECT_FALSE(check(w).any());
  // Failed copies are remembered by name, and this set is what keeps the next check from trying
  // them again.
  EXPECT_EQ(w.handled_copies, (std::set<std::string>{"page_1 (conflict 100).json", "page_1 (conflict 200).json"}));
  EXPECT_EQ(read_file(dir / "page_1 (conflict 100).json"), "{ kein json");

  // Even when it reads later, it waits until the notebook is opened anew.
  write_file(dir / "page_1 (conflict 100).json", serialize_page(unmergeable(1, "K", 1, 1)));
  EXPECT_FALSE(check(w, 2).any());
  EXPECT_TRUE(fs::exists(dir / "page_1 (conflict 100).json"));

  // The set belongs to the watch, so a new one starts empty and tries both names. Only the first
  // now holds a page, hence one import.
  DiskWatch fresh = watch();
  EXPECT_EQ(check(fresh).imported_pages.size(), 1u);
}

TEST_F(ConflictImportTest, LeftForTheInstanceThatHoldsTheLock) {
  write_file(dir / "page_1 (conflict 100).json", serialize_page(unmergeable(1, "K", 1, 1)));
  env.may_write = false;
  DiskWatch w = watch();
  EXPECT_FALSE(check(w).any());
  EXPECT_TRUE(fs::exists(dir / "page_1 (conflict 100).json"));
  // The copy must not be marked as handled either, or this watch would skip it if it were allowed
  // to write later.
  EXPECT_TRUE(w.handled_copies.empty());
  EXPECT_EQ(page_ids(), (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST_F(ConflictImportTest, CopyWhoseRenameFailsIsTakenOnce) {
  write_file(dir / "page_1 (conflict 100).json", serialize_page(unmergeable(1, "K", 1, 1)));
  // The name the copy would be renamed to is already taken, and the earlier file must survive
  // unchanged.
  write_file(dir / "page_1 (conflict 100).json.imported", "an earlier copy of that name");
  DiskWatch w = watch();
  EXPECT_EQ(check(w).imported_pages.size(), 1u);
  EXPECT_EQ(read_file(dir / "page_1 (conflict 100).json.imported"), "an earlier copy of that name");
  // The copy keeps its old name and would be found at every check. Only this entry prevents a
  // second import, which would show as a sixth page.
  EXPECT_TRUE(w.handled_copies.count("page_1 (conflict 100).json"));
  EXPECT_FALSE(check(w, 2).any());
  EXPECT_EQ(doc.pages.size(), 5u);
}

}  // namespace
}  // namespace tavrin::test
