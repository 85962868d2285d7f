// Notebook folders that cannot be opened as they stand: one this user may not read (mode 000,
// owned by someone else) and one that is a symbolic link. Each is told as what it is, in the
// library and at start-up, and nothing is written into it or in its place.
//
// Mode 000 does not stop root, and the suite runs as root (CI too): the unreadable cases run
// in a child process that has dropped to the user nobody.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "i18n/i18n.h"
#include "shell/notebook_choice.h"
#include "storage/library_scan.h"
#include "storage/notebook_dir.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process as the user nobody; its exit code (0: every check held),
// or -1 when the child could not drop to that user.
int as_nobody(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// A storage root that nobody may write in, holding `name`, a folder with a notebook's files
// that belongs to root and has mode 000.
struct UnreadableFolder {
  test::TempDir tmp;
  fs::path root = tmp / "notebooks";
  fs::path folder;
  explicit UnreadableFolder(const std::string& name) : folder(root / name) {
    fs::create_directories(root / name);
    test::write_file(root / name / "manifest.json", "{}");
    test::write_file(root / name / "page_1.json", "{}");
    ::chmod(tmp.path().c_str(), 0755);
    ::chown(root.c_str(), kNobody, kNobody);
    ::chmod((root / name).c_str(), 0);
  }
  ~UnreadableFolder() { ::chmod(folder.c_str(), 0700); }
};

bool running_as_root() { return ::geteuid() == 0; }

TEST(UnreadableNotebook, TheLibraryTellsAFolderItMayNotReadAsUnreadable) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to hand the folder to another user";
  set_ui_is_english(false);
  UnreadableFolder f("privat");
  const int checks = as_nobody([&] {
    const std::vector<LibraryEntry> entries = scan_library(f.root);
    if (entries.size() != 1 || !entries[0].damaged) return 1;
    if (entries[0].title != "⚠️ privat (nicht lesbar)") return 2;
    const std::string why = entries[0].error.value_or("");
    if (why.find("kann nicht gelesen werden: Keine Berechtigung") == std::string::npos) return 3;
    if (why.find("Manifest") != std::string::npos) return 4;  // not a missing manifest
    return 0;
  });
  EXPECT_EQ(checks, 0) << "1: not one damaged entry, 2: wrong marker, 3: no reason, 4: told as no manifest";
}

TEST(UnreadableNotebook, AtStartAnUnreadableDefaultFolderStaysAsItIsAndANewNotebookIsMadeBesideIt) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to hand the folder to another user";
  set_ui_is_english(false);
  UnreadableFolder f("default");
  const int checks = as_nobody([&] {
    test::FakeTextLayouter layouter;
    const NotebookChoice choice = choose_startup_notebook({});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Result<StartupNotebook, AppError> opened = open_startup_notebook(f.root, choice, {}, layouter);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (!opened) return 1;
    if (opened->dir == f.root / "default") return 2;  // a notebook "created" in the unreadable folder
    if (!fs::exists(opened->dir / "manifest.json")) return 3;
    if (out.find("Erstelle neues Notizbuch in: " + (f.root / "default").string()) != std::string::npos) return 4;
    if (!opened->notice || opened->notice->find("kann nicht gelesen werden") == std::string::npos) return 5;
    if (err.find("bleibt unverändert") == std::string::npos) return 6;
    return 0;
  });
  EXPECT_EQ(checks, 0) << "1: start-up failed, 2: opened in place, 3: nothing made beside, 4: stdout says it is "
                          "made in the folder, 5: the notice does not say it cannot be read, 6: no line on stderr";
  // Its mode and content as they were.
  struct stat st {};
  ASSERT_EQ(::stat((f.root / "default").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
  ::chmod((f.root / "default").c_str(), 0700);
  EXPECT_EQ(test::read_file(f.root / "default" / "page_1.json"), "{}");
  EXPECT_EQ(test::read_file(f.root / "default" / "manifest.json"), "{}");
}

// A notebook folder's name that is a link to a notebook elsewhere: listed as a link, refused
// when opened, its target untouched and nothing made in its place.
TEST(LinkedNotebook, IsListedAsALinkAndRefusedWithoutTouchingItsTarget) {
  set_ui_is_english(false);
  test::TempDir tmp;
  const fs::path root = tmp / "notebooks";
  const fs::path target = tmp / "elsewhere" / "physik";
  fs::create_directories(root);
  fs::create_directories(target);
  const std::string manifest =
      "{\"format_version\":9,\"id\":\"physik\",\"title\":\"Physik\",\"created_at\":1,\"modified_at\":2,"
      "\"current_page_index\":0,\"next_stroke_id\":1,\"next_page_id\":2,\"page_ids\":[1],\"layout\":\"Paged\"}";
  test::write_file(target / "manifest.json", manifest);
  fs::create_directory_symlink(target, root / "verlinkt");

  const std::vector<LibraryEntry> entries = scan_library(root);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].damaged);
  EXPECT_EQ(entries[0].name, "verlinkt");
  EXPECT_EQ(entries[0].title, "⚠️ verlinkt (symbolischer Link)");
  EXPECT_NE(entries[0].error.value_or("").find("ist ein symbolischer Link"), std::string::npos);

  test::FakeTextLayouter layouter;
  Result<OpenedNotebook, StorageError> opened = open_notebook(root / "verlinkt", layouter);
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().is<StorageError::PathTraversal>()) << opened.error().debug();

  // Start-up asked for it by name (the only folder, named "default"): a new notebook beside it.
  fs::rename(root / "verlinkt", root / "default");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result<StartupNotebook, AppError> started =
      open_startup_notebook(root, choose_startup_notebook(scan_library(root)), scan_library(root), layouter);
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started.ok());
  EXPECT_NE(started->dir, root / "default");
  ASSERT_TRUE(started->notice.has_value());
  EXPECT_NE(started->notice->find("symbolischer Link"), std::string::npos) << *started->notice;
  EXPECT_TRUE(fs::is_symlink(root / "default"));
  std::vector<std::string> in_target;
  for (const auto& e : fs::directory_iterator(target)) in_target.push_back(e.path().filename().string());
  EXPECT_EQ(in_target, std::vector<std::string>{"manifest.json"});
  EXPECT_EQ(test::read_file(target / "manifest.json"), manifest);
  EXPECT_FALSE(fs::exists(root / "physik")) << "a folder was made under the target's name";
}

}  // namespace
}  // namespace tavrin
