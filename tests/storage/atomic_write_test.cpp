/*
 * Exercises write_atomic on a real file system, and atomic_temp_name as plain string building. The
 * write tests look at the returned result first, then at what the disk holds: file content, mode
 * bits and the directory listing. The listing is what shows that no temporary file stays behind,
 * after a success or after a failure. One test may fork to give up root rights, and another writes
 * from several threads at once.
 */
#include "storage/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::list_dir;
using test::read_file;
using test::TempDir;

// The mask drops the file type and keeps the permission bits, so the result compares directly with
// values such as 0700. A failed stat is recorded but does not stop the test.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(WriteAtomic, CreatesMissingParentsWithPrivateModes) {
  TempDir dir;
  const fs::path target = dir / "a/b/page_3.json";
  ASSERT_TRUE(write_atomic(target, "{\"id\":3}").ok());
  EXPECT_EQ(read_file(target), "{\"id\":3}");
  EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(list_dir(dir / "a/b"), std::vector<std::string>{"page_3.json"});
}

TEST(WriteAtomic, ReplacesContentAndTightensExistingParent) {
  TempDir dir;
  const fs::path sub = dir / "nb";
  fs::create_directory(sub);
  ::chmod(sub.c_str(), 0755);
  ASSERT_TRUE(write_atomic(sub / "f", "old content").ok());
  // Eleven bytes are replaced by three, so any remainder of the old content would show in the read
  // below.
  ASSERT_TRUE(write_atomic(sub / "f", "new").ok());
  EXPECT_EQ(read_file(sub / "f"), "new");
  EXPECT_EQ(mode_of(sub), 0700u);
}

TEST(WriteAtomic, EmptyContentGivesEmptyFile) {
  TempDir dir;
  ASSERT_TRUE(write_atomic(dir / "empty", "").ok());
  EXPECT_TRUE(fs::exists(dir / "empty"));
  EXPECT_EQ(fs::file_size(dir / "empty"), 0u);
}

TEST(WriteAtomic, ReadOnlyParentOfOwnUserIsMadeWritable) {
  TempDir dir;
  const fs::path sub = dir / "ro";
  fs::create_directory(sub);
  ::chmod(sub.c_str(), 0555);
  // Mode 0555 denies an ordinary owner new files in here, so success requires the directory's mode
  // to be changed before the file is created.
  ASSERT_TRUE(write_atomic(sub / "f", "x").ok());
  EXPECT_EQ(read_file(sub / "f"), "x");
}

TEST(WriteAtomic, TargetThatIsADirectoryFailsAtRenameAndLeavesNoTemporary) {
  TempDir dir;
  fs::create_directory(dir / "page_1.json");
  // A file cannot be renamed over a directory, so everything before the rename succeeds. The
  // listing below then proves that the temporary was removed on this late failure.
  auto r = write_atomic(dir / "page_1.json", "data");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is_os());
  EXPECT_NE(r.error().display().find("(os error "), std::string::npos);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"page_1.json"});
  EXPECT_TRUE(fs::is_directory(dir / "page_1.json"));
}

TEST(WriteAtomic, ParentOfAnotherUserFailsWithoutTemporary) {
  TempDir dir;
  if (::geteuid() != 0) {
    // /usr belongs to root: its mode cannot be changed and nothing can be created in it.
    auto r = write_atomic("/usr/tavrin-atomic-test.json", "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, IoErrorKind::PermissionDenied);
    EXPECT_FALSE(fs::exists("/usr/tavrin-atomic-test.json"));
    return;
  }
  // As root, drop to an unprivileged user in a child: the directory stays root's, 0755.
  ::chmod(dir.path().c_str(), 0755);
  const fs::path sub = dir / "other";
  fs::create_directory(sub);
  ::chmod(sub.c_str(), 0755);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // The child reports only by exit code: 0 for the expected PermissionDenied, 1 if the write
    // succeeded, 2 for another error, 3 if dropping rights failed. _exit keeps the forked copy
    // from running the test program's exit handlers.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto r = write_atomic(sub / "f.json", "x");
    if (r.ok()) ::_exit(1);
    ::_exit(r.error().kind == IoErrorKind::PermissionDenied ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(list_dir(sub).empty());
}

TEST(WriteAtomic, RootHasNoParent) {
  auto r = write_atomic("/", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, IoErrorKind::NotFound);
  EXPECT_EQ(r.error().display(), "Übergeordnetes Verzeichnis nicht gefunden");
}

TEST(WriteAtomic, ConcurrentWritesAllSucceedAndLeaveOnlyTargets) {
  TempDir dir;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run; failures
    // is shared, hence atomic. Of the 320 writes, the odd threads send 160 to the one shared file.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Half the threads share one target: both writes succeed, the later rename wins.
        const fs::path target = dir / (t % 2 ? "shared.json" : "own_" + std::to_string(t) + ".json");
        if (!write_atomic(target, "thread " + std::to_string(t)).ok()) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(list_dir(dir.path()).size(), 5u);  // shared.json and four own files
}

TEST(AtomicTempName, TemplateAndNonUtf8Names) {
  EXPECT_EQ(atomic_temp_name("/x/page_3.json", 4711, 123, 7), "page_3.json.tmp.4711.123.7");
  // The bytes ff and fe are not valid UTF-8, so the whole file name, ending included, gives way to
  // "file".
  EXPECT_EQ(atomic_temp_name(fs::path("/x/\xff\xfe.json"), 4711, 1, 2), "file.tmp.4711.1.2");
}

}  // namespace
}  // namespace tavrin
