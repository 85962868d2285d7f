/*
 * Exercises the local side of the synchronisation on real files in temporary folders: scanning a
 * tree into paths with hashes, recording states with their base copies, and replacing a file only
 * while it is still the one seen. The content hash links these parts: recorded in SyncState it can
 * spare the scan a read, it names the copy under .sync-base, and a replacement compares against
 * it. The tests of unreadable files give the tree to another user and run the check as that user,
 * because root can read a file whatever its mode.
 */
#include "sync/local_scan.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "format/page_file.h"
#include "storage/page_load.h"
#include "storage/page_save.h"

#include "support/temp_dir.h"
#include "sync/run_unprivileged.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// Writes a fixture file, creating its folders.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  test::write_file(path, bytes);
}

// Sets a file's modification time to `secs_ago` seconds before now (negative: in the future).
void set_age(const fs::path& file, long secs_ago) {
  // utime sets whole seconds, so an age of 1 really means between 1 and 2 seconds at the moment of
  // the call. The ages used below have to leave room for that.
  const time_t t = ::time(nullptr) - secs_ago;
  struct utimbuf times{t, t};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

// Starts from an empty result each time, so nothing carries over between two scans in one test.
// Without a filter the shared folders are left out; without `unreadable` the paths that could not
// be read are not collected.
LocalFiles scan(const fs::path& root, const SyncState& state, const std::optional<std::string>& filter = {},
                UnreadablePaths* unreadable = nullptr) {
  LocalFiles out;
  scan_local_tree(root, "", state, filter, out, unreadable);
  return out;
}

TEST(LocalScan, ListsSynchronisedFilesOnlyAndNeverEntersOtherFolders) {
  TempDir root;
  const std::string hex(64, 'b');
  // Only the first four of these come back from the unfiltered scan. The rest are a lock, a
  // backup, files in hidden folders, files nested too deep, and a shared folder.
  for (const char* p : {"library.json", "stamps.json", "nb/manifest.json", "nb/page_1.json", "nb/.lock",
                        "nb/page_1.json.bak", ".trash/nb/manifest.json", ".sync-base/x", "nb/assets/sub/x",
                        "@share-x/manifest.json", "nb/sub/page_1.json"}) {
    write_file(root / p, "{}");
  }
  // The name has the form of a SHA-256 in hex but is not the hash of "png". The asset is listed
  // all the same, so the scan goes by the form of the name.
  write_file(root / "nb" / "assets" / (hex + ".png"), "png");
  fs::create_symlink(root / "nb" / "page_1.json", root / "nb" / "page_2.json");
  fs::create_symlink(root / "nb", root / "linked");
  // The byte 0xff cannot occur in UTF-8. Such a name is left out of both results, the files and
  // the unreadable paths.
  write_file(root / "nb" / "page_3\xff.json", "x");

  UnreadablePaths linked;
  const LocalFiles files = scan(root.path(), SyncState{}, std::nullopt, &linked);
  // Links are not followed, but what stands under a synchronised name is there all the same.
  EXPECT_EQ(linked, (UnreadablePaths{"linked", "nb/page_2.json"}));
  std::vector<std::string> paths;
  for (const auto& [p, _] : files) paths.push_back(p);
  EXPECT_EQ(paths, (std::vector<std::string>{"library.json", "nb/assets/" + hex + ".png", "nb/manifest.json",
                                             "nb/page_1.json", "stamps.json"}));
  EXPECT_EQ(files.at("nb/page_1.json").hash, sync_sha256_hex("{}"));
  EXPECT_EQ(files.at("nb/page_1.json").size, 2u);

  // The filter turns the selection round: the shared folder skipped above is now the only one
  // scanned.
  const LocalFiles share = scan(root.path(), SyncState{}, std::string("@share-x"));
  ASSERT_EQ(share.size(), 1u);
  EXPECT_TRUE(share.count("@share-x/manifest.json"));
}

TEST(LocalScan, ReusesTheRecordedHashOnlyForSettledUnchangedFiles) {
  TempDir root;
  const fs::path page = root / "nb" / "page_1.json";
  write_file(page, "new content");
  SyncState state;
  // "recorded" can never be a real hash, so the hash a scan returns tells whether it read the
  // content or trusted the state. Must run after set_age, because it records the modification time
  // as it then stands.
  auto record_as_seen = [&] {
    const LocalFileMeta meta = *local_file_meta(page);
    state.files["nb/page_1.json"] = FileState{"e", "recorded", meta.size, meta.mtime, std::nullopt};
  };

  // Size and time match the record, yet a file this young could be written again without either of
  // them changing, so the record is not enough.
  set_age(page, 1);
  record_as_seen();
  LocalFile f = scan(root.path(), state).at("nb/page_1.json");
  EXPECT_FALSE(f.settled);
  EXPECT_EQ(f.hash, sync_sha256_hex("new content"));  // read again: it may still change

  set_age(page, 3);
  record_as_seen();
  f = scan(root.path(), state).at("nb/page_1.json");
  EXPECT_TRUE(f.settled);
  EXPECT_EQ(f.hash, "recorded");  // metadata alone

  // A time 100 s in the future, as after a clock change, says nothing about how long the file has
  // been at rest, so it counts as unsettled.
  set_age(page, -100);
  record_as_seen();
  f = scan(root.path(), state).at("nb/page_1.json");
  EXPECT_FALSE(f.settled);
  EXPECT_EQ(f.hash, sync_sha256_hex("new content"));
}

// Files and folders that exist but cannot be read are reported apart, as the user nobody sees
// them (a 000 folder and a 000 file).
TEST(LocalScan, ReportsWhatExistsButCannotBeRead) {
  TempDir root;
  write_file(root / "nb" / "page_1.json", "a");
  write_file(root / "nb" / "page_2.json", "b");
  write_file(root / "locked" / "page_1.json", "c");
  // As its owner, nobody can still read nb/page_1.json. Only the two modes set to 0 below make the
  // other entries unreadable.
  test::give_tree_to_nobody(root.path());
  ASSERT_EQ(::chmod((root / "nb" / "page_2.json").c_str(), 0), 0);
  ASSERT_EQ(::chmod((root / "locked").c_str(), 0), 0);
  const bool ok = test::run_as_nobody([&] {
    UnreadablePaths unreadable;
    const LocalFiles files = scan(root.path(), SyncState{}, std::nullopt, &unreadable);
    // The checks are gathered into one bool, which run_as_nobody passes back for the assertion
    // outside. An unreadable folder covers whole path components: "locked" covers
    // "locked/manifest.json" but not "lockedx/page_1.json".
    const bool good = files.size() == 1 && files.count("nb/page_1.json") &&
                      unreadable == UnreadablePaths{"locked", "nb/page_2.json"} &&
                      covered_by_unreadable(unreadable, "locked/manifest.json") &&
                      !covered_by_unreadable(unreadable, "lockedx/page_1.json") &&
                      !covered_by_unreadable(unreadable, "nb/page_1.json");
    if (!good) std::fprintf(stderr, "scan as nobody: %zu files, %zu unreadable\n", files.size(), unreadable.size());
    return good;
  });
  EXPECT_TRUE(ok);
  ::chmod((root / "locked").c_str(), 0700);
}

TEST(MergeBases, RecordedPagesKeepACopyThatIsCheckedWhenRead) {
  TempDir root;
  SyncState state;
  // Without file metadata the size is the length of the bytes, 10 here, and the time stays 0. The
  // manifest below takes its size from the metadata passed in.
  record_file_state(root.path(), state, "nb/page_1.json", "page bytes", "\"e1\"", std::nullopt);
  record_file_state(root.path(), state, "nb/manifest.json", "{\"a\":1}", "\"e2\"", LocalFileMeta{7, 99});
  record_file_state(root.path(), state, "@share-x/manifest.json", "{}", "\"e3\"", std::nullopt);

  const FileState& page = state.files.at("nb/page_1.json");
  EXPECT_EQ(page.hash, sync_sha256_hex("page bytes"));
  EXPECT_EQ(page.size, 10u);
  EXPECT_EQ(page.mtime, 0u);
  // A page's base is kept as a file of its own, so the state holds none, while manifests keep
  // their text in the state itself.
  EXPECT_EQ(page.base, std::nullopt);
  EXPECT_EQ(state.files.at("nb/manifest.json").base, std::optional<std::string>("{\"a\":1}"));
  EXPECT_EQ(state.files.at("nb/manifest.json").size, 7u);
  EXPECT_EQ(state.files.at("@share-x/manifest.json").base, std::optional<std::string>("{}"));

  const fs::path copy = root / ".sync-base" / page.hash;
  EXPECT_EQ(read_file(copy), "page bytes");
  EXPECT_EQ(fs::status(root / ".sync-base").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(read_base_copy(root.path(), state, "nb/page_1.json"), std::optional<std::string>("page bytes"));
  EXPECT_EQ(read_base_copy(root.path(), state, "nb/page_2.json"), std::nullopt);
  // The copy is named after its hash, so changed bytes no longer fit the name and the copy is
  // refused instead of serving as a merge base.
  write_file(copy, "altered");
  EXPECT_EQ(read_base_copy(root.path(), state, "nb/page_1.json"), std::nullopt);

  write_file(root / ".sync-base" / "stray", "x");
  write_base_copy(root.path(), sync_sha256_hex("kept"), "kept");
  // Creates an entry with nothing but a hash. That is enough for pruning to keep the copy of that
  // name, while "stray", which no entry refers to, goes.
  state.files["nb/page_2.json"].hash = sync_sha256_hex("kept");
  prune_sync_base(root.path(), state);
  EXPECT_EQ(test::list_dir(root / ".sync-base"),
            (std::vector<std::string>{std::min(page.hash, sync_sha256_hex("kept")),
                                      std::max(page.hash, sync_sha256_hex("kept"))}));
}

// The value of each result says whether the file was written; false means it was left alone, which
// is not an error.
TEST(WriteLocalIfUnchanged, WritesOnlyOverWhatTheCallerSaw) {
  TempDir root;
  const fs::path file = root / "nb" / "page_1.json";
  // No file expected: created when absent, left alone when one appeared.
  EXPECT_TRUE(*write_local_if_unchanged(root.path(), "nb/page_1.json", "one", std::nullopt));
  EXPECT_EQ(read_file(file), "one");
  EXPECT_FALSE(*write_local_if_unchanged(root.path(), "nb/page_1.json", "two", std::nullopt));
  // Expected content: only over exactly that.
  EXPECT_FALSE(*write_local_if_unchanged(root.path(), "nb/page_1.json", "two", sync_sha256_hex("other")));
  // The expected hash is that of "one", the content now on disk, so this is the one call with an
  // expected hash that may write.
  EXPECT_TRUE(*write_local_if_unchanged(root.path(), "nb/page_1.json", "two", sync_sha256_hex("one")));
  EXPECT_EQ(read_file(file), "two");
  // Deleted meanwhile: never created again.
  EXPECT_FALSE(*write_local_if_unchanged(root.path(), "nb/page_2.json", "x", sync_sha256_hex("x")));
  EXPECT_FALSE(fs::exists(root / "nb" / "page_2.json"));
}

TEST(WriteLocalIfUnchanged, LeavesAFileThatCannotBeReadAlone) {
  TempDir root;
  write_file(root / "nb" / "page_1.json", "mine");
  test::give_tree_to_nobody(root.path());
  ASSERT_EQ(::chmod((root / "nb" / "page_1.json").c_str(), 0), 0);
  EXPECT_TRUE(test::run_as_nobody([&] {
    auto written = write_local_if_unchanged(root.path(), "nb/page_1.json", "theirs", std::nullopt);
    // A file that exists but cannot be read must not pass for an absent one, although the caller
    // expected none. The result is a refusal, not an error.
    return written.ok() && !*written;
  }));
  // The mode is still 0, so reading the file back needs root's rights.
  EXPECT_EQ(read_file(root / "nb" / "page_1.json"), "mine");
}

// The autosave saves the page while a round writes the server's version over it: whichever
// comes first, the stroke the autosave saved is in the file afterwards (the save merges what
// the round wrote; the round does not write over a save it did not see).
TEST(WriteLocalIfUnchanged, ASaveDuringTheReplacementIsNeverLost) {
  TempDir root;
  const fs::path dir = root / "nb";
  // Each stroke gets its id as its x as well, so the check at the end can recognise a stroke by
  // its first sample.
  auto stroke = [](uint64_t id, float x) {
    StrokeData s;
    s.id = id;
    s.samples = {SampleData{x, 0.0f, 0.5f, 0.0}};
    return s;
  };
  int lost = 0;
  // Which writer comes first is up to the scheduler, so the race is repeated to give both orders a
  // chance.
  for (int attempt = 0; attempt < 60; ++attempt) {
    PageData base;
    base.format_version = 9;
    base.id = 1;
    base.strokes = {stroke(1, 1.0f)};
    // Without this, strokes left by the previous attempt could be merged into the new page and
    // hide a loss.
    fs::remove_all(dir);
    ASSERT_TRUE(save_page(dir, base).ok());
    const std::string seen = read_file(dir / "page_1.json");
    ASSERT_TRUE(load_page_file_tracked(dir, 1).ok());  // the page as the window holds it

    // Both sides add one stroke to the same base: the server has 1 and 2, the window 1 and 3. If
    // the save comes first, the round must refuse and 1 and 3 remain; if the round comes first,
    // the save merges to 1, 2 and 3. A file with only 1 and 2 is the loss being counted.
    PageData server = base;
    server.strokes.push_back(stroke(2, 2.0f));
    const std::string server_bytes = serialize_page(server);
    PageData mine = base;
    mine.strokes.push_back(stroke(3, 3.0f));

    std::atomic<int> ready{0};
    // Each thread counts itself in and spins until both have arrived, so the two writes start as
    // close together as possible.
    auto together = [&] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
    };
    std::thread round([&] {
      together();
      // Only ok() is required, since both written and refused are right depending on who was
      // first.
      ASSERT_TRUE(write_local_if_unchanged(root.path(), "nb/page_1.json", server_bytes, sync_sha256_hex(seen)).ok());
    });
    together();
    ASSERT_TRUE(save_page(dir, mine).ok());
    round.join();
    // Read only after the join, when both writers are done.
    auto after = page_data_from_json_slice(read_file(dir / "page_1.json"));
    ASSERT_TRUE(after.ok());
    const bool has_mine = std::any_of(after->strokes.begin(), after->strokes.end(),
                                      [](const StrokeData& s) { return s.samples[0].x == 3.0f; });
    if (!has_mine) ++lost;
  }
  EXPECT_EQ(lost, 0) << "the save was replaced by the round's write in " << lost << " of 60 tries";
}

TEST(LocalHelpers, TrashSuffixAndClock) {
  TempDir root;
  write_file(root / "nb" / "manifest.json", "{}");
  // The last argument is the name inside .trash, so it can differ from the folder's own name.
  ASSERT_TRUE(move_to_trash(root.path(), root / "nb", "nb_17").ok());
  EXPECT_EQ(read_file(root / ".trash" / "nb_17" / "manifest.json"), "{}");
  EXPECT_EQ(fs::status(root / ".trash").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(move_to_trash(root.path(), root / "gone", "gone_1").ok());

  EXPECT_EQ(split_json_suffix("nb/page_3.json"), "nb/page_3");
  // The suffix is removed repeatedly: "a.json.json" becomes "a.json" and then "a". A name that is
  // only the suffix ends up empty.
  EXPECT_EQ(split_json_suffix("a.json.json"), "a");
  EXPECT_EQ(split_json_suffix(".json"), "");
  EXPECT_EQ(split_json_suffix("notes"), "notes");
  EXPECT_GT(now_unix_seconds(), 1700000000u);
  EXPECT_EQ(local_path("/r", "nb/assets/x.png"), fs::path("/r/nb/assets/x.png"));
}

}  // namespace
}  // namespace tavrin
