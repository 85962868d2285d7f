// The no-follow removal of a tree and the file steps the storage operations share.
#include "storage/fs_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/notebook_fixtures.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

struct RemoveTreeTest : ::testing::Test {
  TempDir tmp;
  fs::path outside = tmp / "outside";
  fs::path tree = tmp / "tree";

  void SetUp() override {
    fs::create_directories(outside / "sub");
    write_file(outside / "keep.txt", "keep");
    write_file(outside / "sub" / "keep2.txt", "keep");
    fs::create_directories(tree / "a" / "b");
    write_file(tree / "a" / "b" / "f.txt", "x");
    write_file(tree / "top.txt", "x");
  }
  void expect_outside_intact() {
    EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
    EXPECT_EQ(read_file(outside / "sub" / "keep2.txt"), "keep");
  }
};

TEST_F(RemoveTreeTest, LinksInsideTheTreeAreRemovedNotFollowed) {
  fs::create_directory_symlink(outside, tree / "link_to_dir");
  fs::create_directory_symlink(outside / "sub", tree / "a" / "b" / "deep_link");
  fs::create_symlink(outside / "keep.txt", tree / "a" / "file_link");
  fs::create_symlink(tmp / "nowhere", tree / "dangling");
  ASSERT_TRUE(remove_tree_no_follow(tree).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  expect_outside_intact();
}

TEST_F(RemoveTreeTest, ALinkAsTheTopEntryIsRemovedAsALink) {
  const fs::path link = tmp / "top_link";
  fs::create_directory_symlink(outside, link);
  ASSERT_TRUE(remove_tree_no_follow(link).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  expect_outside_intact();
  ASSERT_TRUE(remove_tree_no_follow(tmp / "top_link/").ok());  // gone already: fine
}

TEST_F(RemoveTreeTest, FilesAndMissingPaths) {
  ASSERT_TRUE(remove_tree_no_follow(tree / "top.txt").ok());
  EXPECT_FALSE(fs::exists(tree / "top.txt"));
  EXPECT_TRUE(remove_tree_no_follow(tmp / "missing").ok());
  ASSERT_TRUE(remove_tree_no_follow(tree / "").ok());  // a trailing separator names the directory
  EXPECT_FALSE(fs::exists(tree));
}

TEST(RenameNoReplace, NeverReplacesAnExistingName) {
  TempDir tmp;
  fs::create_directory(tmp / "a");
  fs::create_directory(tmp / "empty");
  write_file(tmp / "file", "x");
  EXPECT_FALSE(rename_no_replace(tmp / "a", tmp / "empty").ok());  // rename(2) would replace it
  EXPECT_FALSE(rename_no_replace(tmp / "a", tmp / "file").ok());
  ASSERT_TRUE(rename_no_replace(tmp / "a", tmp / "b").ok());
  EXPECT_TRUE(fs::is_directory(tmp / "b"));
}

TEST(CopyFilePlain, CopiesContentAndPermissionBits) {
  TempDir tmp;
  write_file(tmp / "src", "inhalt");
  fs::permissions(tmp / "src", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  write_file(tmp / "dst", "old and longer");
  ASSERT_TRUE(copy_file_plain(tmp / "src", tmp / "dst").ok());
  EXPECT_EQ(read_file(tmp / "dst"), "inhalt");
  EXPECT_EQ(mode_of(tmp / "dst"), 0640u);
  EXPECT_FALSE(copy_file_plain(tmp / "missing", tmp / "x").ok());
}

TEST(CopyFilePlain, RefusesPipesAndDevicesInsteadOfHanging) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", tmp / "zero");
  for (const char* name : {"pipe", "zero"}) {
    Status<IoError> copied = copy_file_plain(tmp / name, tmp / "out");
    ASSERT_FALSE(copied.ok()) << name;
    EXPECT_EQ(copied.error().kind, IoErrorKind::InvalidInput);
  }
  EXPECT_FALSE(fs::exists(tmp / "out"));
}

}  // namespace
}  // namespace tavrin::test
