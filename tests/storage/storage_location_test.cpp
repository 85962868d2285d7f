// Where the storage root lies and moving it: copying notebooks to a new root.
#include "storage/storage_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "format/content_registry.h"
#include "storage/notebook_fixtures.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Covers the choice of the storage root and the ways of filling a new one. The first tests check
// paths alone; the rest build an old root in a temporary directory, copy it and look at both
// sides. move_storage_location takes notebooks and library.json, copy_storage_for_move also takes
// stamps and trash and reports progress, and both copy nothing if the new root already holds a
// notebook. In the copies tested here the old root stays in place. This test checks that a chosen
// folder gets a tavrin folder unless its last component already has exactly that name.
TEST(StorageLocation, ChosenFoldersGetATavrinFolder) {
  EXPECT_EQ(ensure_app_subfolder("/home/u/Sync"), fs::path("/home/u/Sync/tavrin"));
  EXPECT_EQ(ensure_app_subfolder("/home/u/Sync/tavrin"), fs::path("/home/u/Sync/tavrin"));
  EXPECT_EQ(ensure_app_subfolder("/home/u/Sync/tavrin/"), fs::path("/home/u/Sync/tavrin/"));
  EXPECT_EQ(ensure_app_subfolder("/home/u/tavrin-alt"), fs::path("/home/u/tavrin-alt/tavrin"));
}

TEST(StorageLocation, DefaultRootIsInTheDataDirectory) {
  // The environment belongs to the whole process, so the old values are kept as strings and put
  // back at the end; otherwise later tests would see the changed variables. A variable that was
  // not set before stays unset.
  std::optional<std::string> old_data;
  std::optional<std::string> old_home;
  if (const char* v = ::getenv("XDG_DATA_HOME")) old_data = v;
  if (const char* v = ::getenv("HOME")) old_home = v;
  ::setenv("XDG_DATA_HOME", "/data/here", 1);
  EXPECT_EQ(default_notebooks_dir(), fs::path("/data/here/tavrin/notebooks"));
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // With neither variable set the fallback is a path relative to the working directory, without a
  // tavrin component.
  EXPECT_EQ(default_notebooks_dir(), fs::path("./data/notebooks"));
  if (old_data) ::setenv("XDG_DATA_HOME", old_data->c_str(), 1);
  if (old_home) ::setenv("HOME", old_home->c_str(), 1);
}

// Neither root exists at the start, and new_root lies two levels below tmp, so a move has to
// create the parent as well. A test that wants an occupied target calls notebook() on new_root
// first.
struct MoveStorageTest : ::testing::Test {
  TempDir tmp;
  fs::path old_root = tmp / "old";
  fs::path new_root = tmp / "new" / "tavrin";

  fs::path notebook(const fs::path& root, const std::string& name) {
    const fs::path d = root / name;
    write_manifest(d, manifest_with(d, {meta(1)}));
    write_page(d, page_record(1, name));
    return d;
  }
};

TEST_F(MoveStorageTest, CopiesEveryNotebookAndTheLibraryButNoLocks) {
  const fs::path a = notebook(old_root, "a");
  notebook(old_root, "b");
  // A directory without a manifest. It is copied and counted like a notebook, so damaged data is
  // not lost by a move.
  fs::create_directories(old_root / "damaged");
  write_file(old_root / "damaged" / "x.txt", "x");
  fs::create_directories(a / "assets");
  write_file(a / "assets" / "pic.png", "png");
  write_file(a / ".lock", "");
  write_file(a / ".opened_by.json", R"({"device":"Laptop","since":1})");
  write_file(old_root / "library.json", R"({"folders":[]})");
  write_file(old_root / "stamps.json", "[]");
  fs::create_directories(old_root / ".trash" / "t_1");

  Result<uint64_t, IoError> moved = move_storage_location(old_root, new_root);
  ASSERT_TRUE(moved.ok()) << moved.error().display();
  // Counts a, b and damaged. library.json is copied too but is not part of the number.
  EXPECT_EQ(*moved, 3u);
  EXPECT_EQ(mode_of(new_root), 0700u);
  EXPECT_EQ(read_file(new_root / "a" / "page_1.json"), read_file(a / "page_1.json"));
  EXPECT_EQ(read_file(new_root / "a" / "assets" / "pic.png"), "png");
  EXPECT_EQ(read_file(new_root / "damaged" / "x.txt"), "x");
  EXPECT_FALSE(fs::exists(new_root / "a" / ".lock"));
  EXPECT_FALSE(fs::exists(new_root / "a" / ".opened_by.json"));
  EXPECT_EQ(read_file(new_root / "library.json"), R"({"folders":[]})");
  // This function leaves stamps and trash behind; copy_storage_for_move, tested below, takes them
  // along.
  EXPECT_FALSE(fs::exists(new_root / "stamps.json"));
  EXPECT_FALSE(fs::exists(new_root / ".trash"));
  EXPECT_TRUE(fs::exists(a / ".lock"));  // the old root stays as it was
}

TEST_F(MoveStorageTest, ANewRootThatHoldsNotebooksIsUsedAsItIs) {
  notebook(old_root, "a");
  notebook(new_root, "already");
  write_file(old_root / "library.json", "{}");
  Result<uint64_t, IoError> moved = move_storage_location(old_root, new_root);
  ASSERT_TRUE(moved.ok());
  // Zero copied is a success, not an error: the notebook already there decides that the target is
  // used, and neither a nor library.json is mixed into it.
  EXPECT_EQ(*moved, 0u);
  EXPECT_FALSE(fs::exists(new_root / "a"));
  EXPECT_FALSE(fs::exists(new_root / "library.json"));
}

TEST_F(MoveStorageTest, ANewRootInsideTheOldOneIsRefused) {
  notebook(old_root, "a");
  fs::create_directories(old_root / "sub");  // listed as a damaged entry
  // Gives old/sub/tavrin, a target inside the tree being copied. Copying there would make the copy
  // part of its own source.
  const fs::path inside = ensure_app_subfolder(old_root / "sub");
  Result<uint64_t, IoError> moved = move_storage_location(old_root, inside);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().kind, IoErrorKind::InvalidInput);
  // The refusal comes before anything is created, so no empty folder is left behind.
  EXPECT_FALSE(fs::exists(inside));

  // copy_dir_all makes the same check itself and so also protects callers that do not go through
  // the move.
  Status<IoError> copied = copy_dir_all(old_root, old_root / "a" / "copy");
  ASSERT_FALSE(copied.ok());
  EXPECT_FALSE(fs::exists(old_root / "a" / "copy"));
}

TEST_F(MoveStorageTest, CopyFollowsLinksToFilesAndSkipsNothingElse) {
  const fs::path src = tmp / "src";
  fs::create_directories(src / "sub");
  write_file(tmp / "target.txt", "ziel");
  // The link points outside src, so copying it as a link would leave the new tree dependent on a
  // file elsewhere. The copy must be a regular file with the target's content.
  fs::create_symlink(tmp / "target.txt", src / "link.txt");
  write_file(src / "sub" / "f", "f");
  ASSERT_TRUE(copy_dir_all(src, tmp / "dst").ok());
  EXPECT_FALSE(fs::is_symlink(tmp / "dst" / "link.txt"));
  EXPECT_EQ(read_file(tmp / "dst" / "link.txt"), "ziel");
  EXPECT_EQ(read_file(tmp / "dst" / "sub" / "f"), "f");
  EXPECT_EQ(mode_of(tmp / "dst" / "sub"), 0700u);
}


TEST_F(MoveStorageTest, AWholeMoveCopiesNotebooksLibraryStampsAndTrashAndLeavesTheOldRoot) {
  const fs::path a = notebook(old_root, "a");
  notebook(old_root, "b");
  write_file(a / ".lock", "");
  write_file(old_root / "library.json", R"({"folders":[]})");
  write_file(old_root / "stamps.json", "[]");
  fs::create_directories(old_root / ".trash" / "t_1");
  write_file(old_root / ".trash" / "t_1" / "manifest.json", "{}");
  write_file(old_root / "notes.txt", "not ours");  // neither a notebook nor a library file

  std::vector<MoveProgress> seen;
  Result<StorageMove, IoError> moved =
      copy_storage_for_move(old_root, new_root, [&](MoveProgress p) { seen.push_back(p); });
  ASSERT_TRUE(moved.ok()) << moved.error().display();
  EXPECT_EQ(moved->notebooks_copied, 2u);
  // Five items are copied, two notebooks, two library files and one trash entry, and an extra call
  // with done at 0 comes before them, which makes six calls.
  ASSERT_EQ(seen.size(), 6u);  // the start, then each of a, b, library.json, stamps.json, t_1
  EXPECT_EQ(seen.front().done, 0u);
  EXPECT_EQ(seen.back().done, 5u);
  EXPECT_EQ(seen.back().total, 5u);
  for (const char* f : {"a/page_1.json", "b/manifest.json", "library.json", "stamps.json", ".trash/t_1/manifest.json"}) {
    EXPECT_TRUE(fs::exists(new_root / f)) << f;
    EXPECT_TRUE(fs::exists(old_root / f)) << "the copy leaves the old root alone: " << f;
  }
  EXPECT_FALSE(fs::exists(new_root / "a" / ".lock"));
  EXPECT_EQ(mode_of(new_root / ".trash"), 0700u);
  EXPECT_FALSE(fs::exists(new_root / "notes.txt"));
  EXPECT_EQ(read_file(old_root / "notes.txt"), "not ours");
}

TEST_F(MoveStorageTest, AWholeMoveIntoALibraryCopiesNothing) {
  notebook(old_root, "a");
  write_file(old_root / "stamps.json", "[]");
  // One notebook in the target is enough to stop the whole move, stamps included, and the list of
  // copied items stays empty.
  notebook(new_root, "there");
  Result<StorageMove, IoError> moved = copy_storage_for_move(old_root, new_root);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved->notebooks_copied, 0u);
  EXPECT_TRUE(moved->copied.empty());
  EXPECT_TRUE(fs::exists(old_root / "a" / "manifest.json"));
  EXPECT_TRUE(fs::exists(old_root / "stamps.json"));
  EXPECT_FALSE(fs::exists(new_root / "stamps.json"));
}

TEST_F(MoveStorageTest, CopiedFilesStayOwnWritesUnderTheirNewPath) {
  const fs::path a = notebook(old_root, "a");
  // The registry maps a normalised path to the content last written there, so an entry for the old
  // path says nothing about the copy.
  record_own_write(page_content_registry(), normalize_path(a / "page_1.json"), read_file(a / "page_1.json"));
  ASSERT_TRUE(copy_dir_all(a, new_root / "a").ok());
  // Run after the copy: it carries the entries over to the same files below the new directory,
  // where the lookup must return the old page's text.
  carry_own_writes(a, new_root / "a");
  EXPECT_EQ(own_writes_get(page_content_registry(), normalize_path(new_root / "a" / "page_1.json")),
            std::optional<std::string>(read_file(a / "page_1.json")));
}

}  // namespace
}  // namespace tavrin::test
