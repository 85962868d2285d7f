// The notebook lock and the open marker, on real files in temporary directories.
#include "storage/lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>

#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Whole seconds, the unit of a marker's since, so the two can be compared directly.
uint64_t unix_now() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// The mask drops the file type and keeps the permission bits together with setuid, setgid and
// sticky. A failed stat is recorded as a test failure and yields 0, since the ASSERT macros cannot
// be used in a function that returns a value.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Fixes the device name to "Laptop" through the environment, so the tests know which markers count
// as their own. The notebook directory is not created here; locking does that.
struct LockTest : ::testing::Test {
  TempDir tmp;
  fs::path dir = tmp / "nb";
  // Stays empty if the variable was not set, which TearDown needs in order to unset it again
  // instead of leaving an empty value.
  std::optional<std::string> old_device;

  void SetUp() override {
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    if (const char* v = ::getenv("TAVRIN_DEVICE")) old_device = v;
    ::setenv("TAVRIN_DEVICE", "Laptop", 1);
  }
  void TearDown() override {
    if (old_device) ::setenv("TAVRIN_DEVICE", old_device->c_str(), 1);
    else ::unsetenv("TAVRIN_DEVICE");
  }

  fs::path marker() const { return dir / ".opened_by.json"; }
  // Gives nothing when the content does not parse as a marker, so callers test for a value before
  // using it.
  std::optional<OpenMarker> marker_on_disk() const {
    Result<OpenMarker, JsonError> m = read_open_marker(read_file(marker()));
    if (!m) return std::nullopt;
    return *m;
  }
};

TEST_F(LockTest, TakesTheLockAndWritesThisDevicesMarker) {
  const uint64_t before = unix_now();
  // Appending "" gives the path a trailing slash, so this also covers a directory spelled that
  // way. The directory does not exist yet and is created with mode 0700.
  Result<NotebookLock, StorageError> lock = lock_notebook_dir(dir / "");
  ASSERT_TRUE(lock.ok()) << lock.error().debug();
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / ".lock"), 0600u);
  EXPECT_EQ(fs::file_size(dir / ".lock"), 0u);
  EXPECT_FALSE(lock->other_marker.has_value());
  ASSERT_TRUE(lock->written_marker.has_value());
  EXPECT_EQ(lock->written_marker->device, "Laptop");
  // The earlier clock reading is a lower bound; an exact comparison would fail when the second
  // changes in between.
  EXPECT_GE(lock->written_marker->since, before);
  EXPECT_EQ(read_file(marker()), "{\"device\":\"Laptop\",\"since\":" + std::to_string(lock->written_marker->since) + "}");
  EXPECT_EQ(mode_of(marker()), 0600u);
}

// Both attempts come from the same process. A lock owned by the process, like the POSIX record
// locks of fcntl, would be granted twice, so the lock has to belong to the open file.
TEST_F(LockTest, ASecondLockFromAnotherOpenFileIsRefused) {
  Result<NotebookLock, StorageError> first = lock_notebook_dir(dir);
  ASSERT_TRUE(first.ok());
  const std::string marker_before = read_file(marker());
  Result<NotebookLock, StorageError> second = lock_notebook_dir(dir);
  ASSERT_FALSE(second.ok());
  const auto* locked = second.error().get_if<StorageError::AlreadyLocked>();
  ASSERT_NE(locked, nullptr) << second.error().debug();
  EXPECT_EQ(locked->message, "Notizbuch '" + dir.string() + "' wird bereits von einer anderen Instanz verwendet");
  EXPECT_EQ(read_file(marker()), marker_before) << "the refused attempt leaves the marker alone";
}

// The inner block ends the life of the first lock, so its destructor alone has to release it and
// remove the marker.
TEST_F(LockTest, TheLockIsFreeAgainOnceReleased) {
  { Result<NotebookLock, StorageError> first = lock_notebook_dir(dir); ASSERT_TRUE(first.ok()); }
  EXPECT_TRUE(fs::exists(dir / ".lock")) << "the .lock file stays";
  EXPECT_FALSE(fs::exists(marker())) << "our own marker is removed";
  EXPECT_TRUE(lock_notebook_dir(dir).ok());
}

// The lock passes from the Result to held and on to other, while the emptied objects stay alive.
// Each refused attempt shows that moving, or assigning over a default-constructed lock, released
// nothing; only the explicit release does.
TEST_F(LockTest, AMovedLockKeepsHoldingIt) {
  Result<NotebookLock, StorageError> first = lock_notebook_dir(dir);
  ASSERT_TRUE(first.ok());
  NotebookLock held = std::move(first).value();
  EXPECT_FALSE(lock_notebook_dir(dir).ok());
  NotebookLock other;
  other = std::move(held);
  EXPECT_FALSE(lock_notebook_dir(dir).ok());
  release_notebook_lock(other);
  EXPECT_TRUE(lock_notebook_dir(dir).ok());
}

// A found marker is reported only if it parses and names another device. Own leftovers and
// unreadable content are replaced silently.
TEST_F(LockTest, MarkerFoundAtLocking) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> other_device;
  };
  const Case cases[] = {
      {"another device", R"({"device":"Desktop","since":1700000000})", "Desktop"},
      {"another device, array form", R"(["Tablet",5])", "Tablet"},
      {"this device, left by a crash", R"({"device":"Laptop","since":1})", std::nullopt},
      {"broken JSON", R"({"device":"Desk)", std::nullopt},
      {"not a marker", R"({"device":"Desktop"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker has to exist before locking, so the directory is made here. The lock of each
    // round is destroyed at the end of the loop body, which lets the next round lock the same
    // directory.
    fs::create_directories(dir);
    write_file(marker(), c.content);
    Result<NotebookLock, StorageError> lock = lock_notebook_dir(dir);
    ASSERT_TRUE(lock.ok());
    EXPECT_EQ(lock->other_marker ? std::optional<std::string>(lock->other_marker->device) : std::nullopt,
              c.other_device);
    std::optional<OpenMarker> now = marker_on_disk();
    ASSERT_TRUE(now.has_value()) << "the marker is replaced by ours";
    EXPECT_EQ(now->device, "Laptop");
    // The crash case leaves since at 1, so a larger value proves that the marker was written anew
    // and not kept because the device matched.
    EXPECT_GT(now->since, 1u);
  }
}

TEST_F(LockTest, ReleaseLeavesAMarkerSomeoneElseWroteSince) {
  Result<NotebookLock, StorageError> lock = lock_notebook_dir(dir);
  ASSERT_TRUE(lock.ok());
  // Overwritten while the lock is held. Release compares the marker on disk with the one it wrote
  // and removes it only if they match.
  write_file(marker(), R"({"device":"Desktop","since":1})");
  release_notebook_lock(*lock);
  EXPECT_EQ(read_file(marker()), R"({"device":"Desktop","since":1})");
  EXPECT_TRUE(lock_notebook_dir(dir).ok()) << "and the lock itself is released";
}

TEST_F(LockTest, ReleaseLeavesOurDeviceWithAnotherTime) {
  Result<NotebookLock, StorageError> lock = lock_notebook_dir(dir);
  ASSERT_TRUE(lock.ok());
  // Same device but one second later: the comparison covers the time as well, so a matching device
  // name alone does not permit removal.
  const std::string rewritten = serialize_open_marker(OpenMarker{"Laptop", lock->written_marker->since + 1});
  write_file(marker(), rewritten);
  release_notebook_lock(*lock);
  EXPECT_EQ(read_file(marker()), rewritten);
}

TEST_F(LockTest, ADirectoryThatCannotBeCreatedIsAnIoError) {
  // A regular file stands where a parent directory is needed, so creating the directory below it
  // must fail.
  write_file(tmp / "file", "x");
  Result<NotebookLock, StorageError> lock = lock_notebook_dir(tmp / "file" / "nb");
  ASSERT_FALSE(lock.ok());
  EXPECT_TRUE(lock.error().is<StorageError::Io>()) << lock.error().debug();
}

TEST_F(LockTest, AMarkerThatCannotBeWrittenLeavesTheLockInForce) {
  // Writing the marker fails, yet locking succeeds with written_marker empty. The marker is only
  // information; the lock file decides who may use the notebook, and release then has no marker of
  // its own to remove.
  fs::create_directories(marker());  // a directory where the marker should be
  Result<NotebookLock, StorageError> lock = lock_notebook_dir(dir);
  ASSERT_TRUE(lock.ok());
  EXPECT_FALSE(lock->written_marker.has_value());
  EXPECT_FALSE(lock_notebook_dir(dir).ok());
  release_notebook_lock(*lock);
  EXPECT_TRUE(fs::is_directory(marker())) << "nothing is removed";
}

TEST(OpenMarkerTest, Reading) {
  struct Case {
    const char* bytes;
    std::optional<OpenMarker> marker;
    // An empty text for a refused input means that only the failure is checked, not its wording.
    const char* error;
  };
  // Members may come in any order and unknown ones are ignored, but both fields are required, in
  // the array form too. Column 20 in the expected error is the closing brace of the 20-byte input.
  const Case cases[] = {
      {R"({"device":"Desktop","since":17})", OpenMarker{"Desktop", 17}, ""},
      {R"({"since":17,"extra":[1,{}],"device":"Desktop"})", OpenMarker{"Desktop", 17}, ""},
      {R"(["Desktop",17])", OpenMarker{"Desktop", 17}, ""},
      {R"({"device":"Desktop"})", std::nullopt, "missing field `since` at line 1 column 20"},
      {R"({"device":"Desktop","since":-1})", std::nullopt, ""},
      {R"({"device":"Desktop","since":null})", std::nullopt, ""},
      {R"(["Desktop"])", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Result<OpenMarker, JsonError> m = read_open_marker(c.bytes);
    ASSERT_EQ(m.ok(), c.marker.has_value());
    if (m.ok()) {
      EXPECT_EQ(*m, *c.marker);
    } else if (*c.error) {
      EXPECT_EQ(m.error().display(), c.error);
    }
  }
}

// The quotes are escaped while the umlaut is written as plain UTF-8.
TEST(OpenMarkerTest, WritingIsCompactWithDeviceFirst) {
  EXPECT_EQ(serialize_open_marker(OpenMarker{"Jörg's \"PC\"", 1700000000}),
            R"({"device":"Jörg's \"PC\"","since":1700000000})");
}

}  // namespace
}  // namespace tavrin::test
