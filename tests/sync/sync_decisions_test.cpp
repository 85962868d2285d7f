/*
 * Runs whole sync rounds and checks what is decided for each path from three things: the local
 * file, the server's file and the state recorded at the last sync. SyncWorld holds the three;
 * put_synced brings them into step, after which a test changes one side or both and calls round().
 * The report, both copies and the state are then compared with what the case demands. Later tests
 * cover conflict copies, assets named by their hash, and changes or errors on the server in the
 * middle of a round.
 */
#include "sync/sync_decisions.h"

#include <gtest/gtest.h>

#include "storage/assets.h"
#include "sync/sync_world.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::page_bytes;
using test::SyncWorld;

const std::string kPath = "nb/page_1.json";

// A side seen against the last synced version: gone, as it was, or different. For an untracked
// path there is no such version, and Changed just means that a file is there.
enum class Side { Absent, Base, Changed };

// The number picks the expected outcome in the switch below; tracked tells whether the recorded
// state knows the path.
struct Row {
  int row;
  Side local;
  bool tracked;
  Side remote;
};

// Every row of the decision table, each in a world where library.json and the manifest are in
// step, once as is and once while the notebook is being edited.
TEST(SyncDecisions, TheTwelveRows) {
  // Each side adds a stroke of its own to stroke 1, so a correct merge is recognised by the
  // strokes 1, 2 and 3.
  const std::string base = page_bytes(1, {1});
  const std::string mine = page_bytes(1, {1, 2});
  const std::string theirs = page_bytes(1, {1, 3});
  // A tracked path gives nine pairs of sides. An untracked one has no Base and needs a file on at
  // least one side, which leaves three more.
  const Row rows[] = {
      {1, Side::Changed, false, Side::Absent},  {2, Side::Changed, false, Side::Changed},
      {3, Side::Base, true, Side::Absent},      {4, Side::Changed, true, Side::Absent},
      {5, Side::Base, true, Side::Base},        {6, Side::Base, true, Side::Changed},
      {7, Side::Changed, true, Side::Base},     {8, Side::Changed, true, Side::Changed},
      {9, Side::Absent, false, Side::Changed},  {10, Side::Absent, true, Side::Absent},
      {11, Side::Absent, true, Side::Base},     {12, Side::Absent, true, Side::Changed},
  };
  for (const bool editing : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE("row " + std::to_string(r.row) + (editing ? " while editing" : ""));
      SyncWorld w;
      w.put_synced("library.json", "{}");
      w.put_synced("nb/manifest.json", "{\"id\":\"nb\"}");
      // This has to come before the changes below: it sets both sides and the state to the base,
      // and the next lines then move one side or both away from it.
      if (r.tracked) w.put_synced(kPath, base);
      if (r.local == Side::Absent) fs::remove(w.file(kPath));
      if (r.local == Side::Changed) w.put_local(kPath, mine);
      if (r.remote == Side::Absent) w.store.remove(kPath);
      if (r.remote == Side::Changed) w.store.write(kPath, theirs);
      w.options.editing = editing;
      // Set in both passes over the table, so that editing alone makes the difference.
      w.options.open_notebook = "nb";

      auto done = w.round();
      ASSERT_TRUE(done.ok()) << done.error().text;
      const Report& rep = *done;
      // These are the rows that would write or remove the local file: merges in 2 and 8, a
      // deletion in 3, downloads in 6, 9 and 12. The others leave the local file alone and go
      // ahead even while editing.
      const bool held_row = r.row == 2 || r.row == 3 || r.row == 6 || r.row == 8 || r.row == 9 || r.row == 12;
      if (editing && held_row) {
        EXPECT_EQ(rep.deferred, 1u);
        // The whole report is compared, so a held path must not be counted as anything else too.
        EXPECT_EQ(report_text(rep), "Report { downloaded: [], uploaded: 0, deleted_local: 0, deleted_remote: 0, "
                                    "conflicts: 0, merged: 0, deferred: 1 }");
        continue;
      }
      EXPECT_EQ(rep.deferred, 0u);
      switch (r.row) {
        // Row 4 is a local change against a deletion on the server: the change wins and the file
        // is uploaded again. The recorded etag must be the one of the new upload, or the next
        // round would take our own write for a foreign change.
        case 1: case 4: case 7:
          EXPECT_EQ(rep.uploaded, 1u);
          EXPECT_EQ(w.remote(kPath), mine);
          EXPECT_EQ(w.state.files.at(kPath).etag, w.store.file(kPath)->etag);
          break;
        // A merged page is written to both sides, so it counts as merged, uploaded and downloaded
        // at once. Row 2 has no base, yet it ends with the same strokes.
        case 2: case 8:
          EXPECT_EQ(rep.merged, 1u);
          EXPECT_EQ(rep.uploaded, 1u);
          EXPECT_EQ(rep.downloaded, std::vector<std::string>{kPath});
          EXPECT_EQ(test::stroke_ids(w.local(kPath)), (std::vector<uint64_t>{1, 2, 3}));
          EXPECT_EQ(w.remote(kPath), w.local(kPath));
          break;
        // A deletion coming from the server only moves the file: it keeps its relative path inside
        // a sync_ folder in the trash.
        case 3: {
          EXPECT_EQ(rep.deleted_local, 1u);
          EXPECT_FALSE(w.has_local(kPath));
          const std::vector<std::string> trash = test::list_dir(w.root / ".trash");
          ASSERT_EQ(trash.size(), 1u);
          EXPECT_TRUE(trash[0].starts_with("sync_"));
          EXPECT_EQ(test::read_file(w.root / ".trash" / trash[0] / "nb" / "page_1.json"), base);
          EXPECT_FALSE(w.state.files.count(kPath));
          break;
        }
        case 5:
          EXPECT_EQ(report_text(rep), report_text(Report{}));
          // With nothing changed, no file is transferred or deleted; only these three kinds of
          // request are counted here.
          EXPECT_EQ(w.store.counts.put + w.store.counts.get + w.store.counts.del, 0u);
          break;
        // In row 12 the file was deleted here but changed on the server, and the server's change
        // brings it back.
        case 6: case 9: case 12:
          EXPECT_EQ(rep.downloaded, std::vector<std::string>{kPath});
          EXPECT_EQ(w.local(kPath), theirs);
          EXPECT_EQ(w.state.files.at(kPath).hash, sync_sha256_hex(theirs));
          break;
        // Both sides are gone, so only the recorded entry is dropped.
        case 10:
          EXPECT_EQ(report_text(rep), report_text(Report{}));
          EXPECT_FALSE(w.state.files.count(kPath));
          break;
        case 11:
          EXPECT_EQ(rep.deleted_remote, 1u);
          EXPECT_EQ(w.store.file(kPath), nullptr);
          EXPECT_FALSE(w.state.files.count(kPath));
          break;
      }
    }
  }
}

TEST(SyncDecisions, SameNewFileOnBothSidesIsRecordedWithoutTransfer) {
  SyncWorld w;
  w.put_synced("library.json", "{}");
  w.put_local(kPath, page_bytes(1, {4}));
  w.store.write(kPath, page_bytes(1, {4}));
  auto rep = w.round();
  ASSERT_TRUE(rep.ok());
  EXPECT_EQ(report_text(*rep), report_text(Report{}));
  // With no recorded version to go by, the server's file is fetched once to compare it. Equal
  // bytes need no upload, only an entry in the state.
  EXPECT_EQ(w.store.counts.get, 1u);
  EXPECT_EQ(w.store.counts.put, 0u);
  EXPECT_EQ(w.state.files.at(kPath).etag, w.store.file(kPath)->etag);
}

TEST(SyncDecisions, BlankPagesGiveWayToDrawnOnes) {
  {
    // The blank page is replaced, not merged: nothing is uploaded and the server's bytes are taken
    // as they are. The second case is the same with the sides swapped.
    SyncWorld w;
    w.put_synced("library.json", "{}");
    w.put_local(kPath, page_bytes(1, {}));
    w.store.write(kPath, page_bytes(1, {5}));
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(w.local(kPath), page_bytes(1, {5}));
    EXPECT_EQ(rep->uploaded, 0u);
    EXPECT_EQ(rep->downloaded.size(), 1u);
  }
  {
    SyncWorld w;
    w.put_synced("library.json", "{}");
    w.put_local(kPath, page_bytes(1, {5}));
    w.store.write(kPath, page_bytes(1, {}));
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(w.remote(kPath), page_bytes(1, {5}));
    EXPECT_EQ(rep->uploaded, 1u);
  }
}

// Changed on both sides and not mergeable: the server's version stays beside the local one.
TEST(SyncDecisions, UnmergeableChangesKeepTheServersVersionAsAConflictCopy) {
  // copy_stem is the path without its .json ending, from which the name of the conflict copy is
  // built.
  struct Case {
    std::string path;
    std::string base, mine, theirs;
    std::string copy_stem;
  };
  const std::string page = page_bytes(1, {1});
  const Case cases[] = {
      // A page whose merge is refused (the server's copy is not a page record).
      {kPath, page, page_bytes(1, {1, 2}), "[1,2,3]", "nb/page_1"},
      // The stamps cannot be merged at all.
      {"stamps.json", "{\"a\":1}", "{\"a\":2}", "{\"a\":3}", "stamps"},
      // A manifest whose merge no longer reads as a manifest.
      {"nb/manifest.json", "{\"id\":\"nb\"}", "{\"id\":\"nb\",\"x\":1}", "{\"id\":7}", "nb/manifest"},
      // A library whose merge is not a library.
      {"library.json", "{\"folders\":[\"a\"]}", "{\"folders\":[\"a\"],\"notebooks\":{}}", "{\"folders\":\"a\"}",
       "library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SyncWorld w;
    w.put_synced("nb/manifest.json", "{\"id\":\"nb\"}");
    w.put_synced("library.json", "{}");
    // For the manifest and the library this replaces the plain version put there just before, so
    // that the case starts from its own base.
    w.put_synced(c.path, c.base);
    w.put_local(c.path, c.mine);
    w.store.write(c.path, c.theirs);
    auto rep = w.round();
    ASSERT_TRUE(rep.ok()) << rep.error().text;
    EXPECT_EQ(rep->conflicts, 1u);
    // The local version wins on both sides; the server's survives only in the copy.
    EXPECT_EQ(w.remote(c.path), c.mine);
    EXPECT_EQ(w.local(c.path), c.mine);
    // The stem nb/page_1 splits into the folder nb and the beginning "page_1 (conflict ", with
    // which the copy's name must start.
    const fs::path folder = w.file(c.copy_stem).parent_path();
    const std::string name = w.file(c.copy_stem).filename().string() + " (conflict ";
    int copies = 0;
    for (const std::string& entry : test::list_dir(folder)) {
      if (entry.starts_with(name)) {
        ++copies;
        EXPECT_TRUE(entry.ends_with(").json")) << entry;
        EXPECT_EQ(test::read_file(folder / entry), c.theirs);
      }
    }
    EXPECT_EQ(copies, 1);
  }
}

TEST(SyncDecisions, ConflictCopiesAreNumberedAndNeverRepeated) {
  SyncWorld w;
  w.put_synced("library.json", "{}");
  w.put_synced(kPath, page_bytes(1, {1}));
  w.options.read_only = true;  // the conflict stays, so every round meets it again
  w.put_local(kPath, page_bytes(1, {1, 2}));
  // Not a page record, so the merge is refused.
  w.store.write(kPath, "[1]");
  ASSERT_TRUE(w.round().ok());
  // The second round meets the same server bytes and finds them in the copy already made, so no
  // other copy is added.
  ASSERT_TRUE(w.round().ok());
  EXPECT_EQ(test::list_dir(w.root / "nb").size(), 2u);  // the page and one copy

  // New bytes on the server are a new conflict and get a copy of their own.
  w.store.write(kPath, "[2]");
  auto rep = w.round();
  ASSERT_TRUE(rep.ok());
  EXPECT_EQ(rep->conflicts, 1u);
  std::vector<std::string> names = test::list_dir(w.root / "nb");
  ASSERT_EQ(names.size(), 3u);
  // The ten characters after the opening are the time in seconds. The indexes count on sorted
  // names: a space sorts before a dot, so the copies come ahead of page_1.json, and the closing
  // bracket sorts before the dash, so the unnumbered copy is first.
  const std::string t = names[0].substr(std::string("page_1 (conflict ").size(), 10);
  // The same second gives "-1"; a later one its own time.
  const bool numbered = names[1] == "page_1 (conflict " + t + "-1).json";
  const bool later = names[1].starts_with("page_1 (conflict ") && names[1] != names[0];
  EXPECT_TRUE(numbered || later) << names[0] << " / " << names[1];
}

TEST(SyncDecisions, IdenticalConflictCopyIsFoundBesideItsFile) {
  test::TempDir root;
  fs::create_directories(root / "nb");
  test::write_file(root / "nb" / "page_3 (conflict 17).json", "theirs");
  EXPECT_TRUE(has_identical_conflict_copy(root.path(), "nb/page_3", "theirs"));
  EXPECT_FALSE(has_identical_conflict_copy(root.path(), "nb/page_3", "other"));
  // The stem has to match in full: the copy of page_3 is not one of page_30. A missing folder
  // gives false and no error.
  EXPECT_FALSE(has_identical_conflict_copy(root.path(), "nb/page_30", "theirs"));
  EXPECT_FALSE(has_identical_conflict_copy(root.path(), "gone/page_3", "theirs"));
}

// A picture or PDF whose bytes do not match its name is never written locally.
TEST(SyncDecisions, DownloadedAssetsMustMatchTheirNames) {
  const std::string good = "picture bytes";
  const std::string name = "nb/assets/" + sync_sha256_hex(good) + ".png";
  EXPECT_TRUE(asset_matches_name(name, good));
  EXPECT_FALSE(asset_matches_name(name, "tampered"));
  // Only assets carry a hash in their name, so other paths match whatever they hold.
  EXPECT_TRUE(asset_matches_name("nb/page_1.json", "anything"));
  {
    SyncWorld w;  // new on the server: not taken
    w.put_synced("library.json", "{}");
    w.store.write(name, "tampered");
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_FALSE(w.has_local(name));
    // Counted as deferred, so the path is not taken as settled.
    EXPECT_EQ(rep->deferred, 1u);
    EXPECT_TRUE(rep->downloaded.empty());
  }
  {
    SyncWorld w;  // changed on the server: our sound copy goes back up
    w.put_synced("library.json", "{}");
    w.put_synced(name, good);
    // By the table this is row 6 and would be downloaded. The bytes do not fit the name, so the
    // direction is turned round.
    w.store.write(name, "tampered");
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(w.local(name), good);
    EXPECT_EQ(w.remote(name), good);
  }
}

TEST(SyncDecisions, ServerChangesDuringTheRoundDeferThePath) {
  SyncWorld w;
  w.put_synced("library.json", "{}");
  w.put_synced(kPath, page_bytes(1, {1}));
  w.put_local(kPath, page_bytes(1, {1, 2}));
  // Another device writes the page after the listing, before our upload.
  w.store.before_request = [&](std::string_view op, std::string_view path) {
    if (op == "put" && path == kPath) w.store.write(kPath, page_bytes(1, {1, 9}));
  };
  auto rep = w.round();
  ASSERT_TRUE(rep.ok());
  EXPECT_EQ(rep->deferred, 1u);
  EXPECT_EQ(w.remote(kPath), page_bytes(1, {1, 9}));
  EXPECT_FALSE(w.state.dirs.count("nb"));  // listed again next round
  // Without this the hook would step in again at the upload of the merged page.
  w.store.before_request = nullptr;
  rep = w.round();
  ASSERT_TRUE(rep.ok());
  // The local page had 1 and 2 and the other device wrote 1 and 9, so deferring lost neither
  // side's stroke.
  EXPECT_EQ(test::stroke_ids(w.local(kPath)), (std::vector<uint64_t>{1, 2, 9}));
  EXPECT_EQ(w.remote(kPath), w.local(kPath));
}

TEST(SyncDecisions, StoreErrorsEndTheRound) {
  SyncWorld w;
  w.put_synced("library.json", "{}");
  w.put_local(kPath, page_bytes(1, {1}));
  w.store.failing_paths.insert(kPath);
  auto rep = w.round();
  ASSERT_FALSE(rep.ok());
  EXPECT_EQ(rep.error().text, "Server-Fehler 500");
  // No folder may be remembered as listed after a failed round, or the next one could skip a
  // folder whose files were not handled.
  EXPECT_TRUE(w.state.dirs.empty());
}

}  // namespace
}  // namespace tavrin
