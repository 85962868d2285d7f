// Putting a verified download in place, per install kind, and the desktop opener.
#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "fake_release_server.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The tests hand an install kind, a downloaded file and its digest to apply_downloaded_update,
// then look at what is left on disk or at what a fake xdg-open was called with. Each test gets its
// own temp folder with an old AppImage in one folder and the new download in another. The digest
// is taken during set-up, so a test that rewrites the download afterwards produces a mismatch.
// FakeOpener changes PATH for the whole process and therefore lives in a narrow scope.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app_dir);
    fs::create_directories(cache);
    test::write_file(appimage, "old version");
    ::chmod(appimage.c_str(), 0700);
    test::write_file(download, "new version");
    digest = test::sha256_hex(download);
  }

  // The order counts: members are initialised from top to bottom, so dir must come before the
  // paths built from it, and appimage before kind.
  test::TempDir dir;
  fs::path app_dir = dir / "apps";
  fs::path cache = dir / "updates";
  fs::path appimage = app_dir / "tavrin.AppImage";
  fs::path download = cache / "tavrin_0.53.0_x86_64.AppImage";
  std::string digest;
  InstallKind kind{InstallKind::Kind::AppImage, appimage};
};

TEST_F(InstallTest, ReplacesTheAppImageAndKeepsABackup) {
  ASSERT_TRUE(apply_downloaded_update(kind, download, digest).ok());
  EXPECT_EQ(test::read_file(appimage), "new version");
  // The old file had mode 0700 and the new one must have 0755, so the mode is not taken over from
  // the old file. The backup below keeps 0700.
  EXPECT_EQ(fs::status(appimage).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_EQ(test::read_file(app_dir / "tavrin.AppImage.bak"), "old version");
  EXPECT_EQ(fs::status(app_dir / "tavrin.AppImage.bak").permissions() & fs::perms::all, fs::perms::owner_all);
  // Comparing the whole listing also catches a temporary file left beside the AppImage.
  EXPECT_EQ(test::list_dir(app_dir), (std::vector<std::string>{"tavrin.AppImage", "tavrin.AppImage.bak"}));
  EXPECT_FALSE(fs::exists(download));

  auto again = apply_downloaded_update(kind, download, digest);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Die heruntergeladene Datei existiert nicht mehr.");
}

TEST_F(InstallTest, FailuresLeaveTheAppImageAsItWas) {
  // A folder in the backup's place: the backup cannot be made.
  fs::create_directory(app_dir / "tavrin.AppImage.bak");
  auto no_backup = apply_downloaded_update(kind, download, digest);
  ASSERT_FALSE(no_backup.ok());
  // rfind with position 0 matches only at the start, so the rest of the message may vary.
  EXPECT_EQ(no_backup.error().rfind("Konnte Backup (", 0), 0u) << no_backup.error();
  EXPECT_EQ(test::read_file(appimage), "old version");
  EXPECT_EQ(test::list_dir(app_dir), (std::vector<std::string>{"tavrin.AppImage", "tavrin.AppImage.bak"}));
  EXPECT_TRUE(fs::exists(download));
  // With the folder gone, only the digest can stop the next call, and the listing below holds a
  // single name.
  fs::remove(app_dir / "tavrin.AppImage.bak");

  // The download changed after it was verified: refused before anything is copied.
  test::write_file(download, "tampered");
  // digest still belongs to "new version", while the file now holds "tampered".
  auto tampered = apply_downloaded_update(kind, download, digest);
  ASSERT_FALSE(tampered.ok());
  EXPECT_EQ(tampered.error().rfind("Integritätsprüfung fehlgeschlagen", 0), 0u) << tampered.error();
  EXPECT_EQ(test::list_dir(app_dir), std::vector<std::string>{"tavrin.AppImage"});
}

TEST_F(InstallTest, AnUnwritableNewFileFailsAtTheCopy) {
  // Something that is not ours holds the new file's name (a folder): nothing is replaced.
  const fs::path blocker = app_dir / ("tavrin.AppImage.new." + std::to_string(::getpid()));
  // The name ends in the process id. The update runs in this same process, so the test can work
  // the name out beforehand.
  fs::create_directory(blocker);
  auto r = apply_downloaded_update(kind, download, digest);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Konnte temporäre Update-Datei nicht schreiben: ", 0), 0u) << r.error();
  EXPECT_EQ(test::read_file(appimage), "old version");
  // A failure at this step must not leave a backup behind either.
  EXPECT_FALSE(fs::exists(app_dir / "tavrin.AppImage.bak"));
  EXPECT_TRUE(fs::exists(download));
}

// A fake "xdg-open" first on the search path, writing its arguments to a file.
class FakeOpener {
 public:
  explicit FakeOpener(const fs::path& dir) : log_(dir / "opened") {
    fs::create_directories(dir / "bin");
    // Each call appends one line. echo ends it with the newline that wait_for_line looks for.
    test::write_file(dir / "bin" / "xdg-open", "#!/bin/sh\necho \"$@\" >> '" + log_.string() + "'\n");
    ::chmod((dir / "bin" / "xdg-open").c_str(), 0755);
    // The value is copied into a string because the setenv below may invalidate the pointer from
    // getenv.
    saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir / "bin").string() + ":" + saved_).c_str(), 1);
  }
  // Restoring in the destructor also covers a failed ASSERT, which returns from the test early.
  ~FakeOpener() { setenv("PATH", saved_.c_str(), 1); }
  // Waits for the opener's line: it runs on its own after the call returned.
  std::string wait_for_line() const {
    while (test::read_file(log_).find('\n') == std::string::npos) ::usleep(1000);
    return test::read_file(log_);
  }

 private:
  fs::path log_;
  std::string saved_;
};

// A system package opens the download itself, a local install the folder that holds it. Each
// opener has its own folder and log, so a line from the first cannot end the wait for the second.
TEST_F(InstallTest, OpenerKinds) {
  {
    FakeOpener opener(dir / "o1");
    ASSERT_TRUE(apply_downloaded_update({InstallKind::Kind::SystemPackage, "/usr/bin/tavrin"}, download, digest).ok());
    EXPECT_EQ(opener.wait_for_line(), download.string() + "\n");
  }
  {
    FakeOpener opener(dir / "o2");
    ASSERT_TRUE(apply_downloaded_update({InstallKind::Kind::Local, "/opt/tavrin"}, download, digest).ok());
    EXPECT_EQ(opener.wait_for_line(), cache.string() + "\n");
  }
  auto flatpak = apply_downloaded_update({InstallKind::Kind::Flatpak, {}}, download, digest);
  ASSERT_FALSE(flatpak.ok());
  EXPECT_EQ(flatpak.error(), "Die Flatpak-Version wird über die Software-Verwaltung aktualisiert.");
  EXPECT_TRUE(fs::exists(download));

  // No opener at all: a failure, never a success.
  std::string saved = std::getenv("PATH");
  // This folder is never created, so the search path leads to no program.
  setenv("PATH", (dir / "empty").c_str(), 1);
  auto package = apply_downloaded_update({InstallKind::Kind::SystemPackage, "/usr/bin/tavrin"}, download, digest);
  auto local = apply_downloaded_update({InstallKind::Kind::Local, "/opt/tavrin"}, download, digest);
  // PATH is put back before the checks, since a failing ASSERT would return and leave it changed
  // for later tests.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(package.ok());
  EXPECT_EQ(package.error().rfind("Konnte xdg-open nicht ausführen: ", 0), 0u);
  EXPECT_FALSE(local.ok());
}

// Besides https addresses, only an existing folder passes: cache is accepted, while the download,
// an existing file, is refused.
TEST_F(InstallTest, OnlyHttpsAddressesAndFoldersAreOpened) {
  struct Case {
    std::string target;
    bool allowed;
  } cases[] = {
      {"https://git.example.org/tavrin/releases/1", true},
      {cache.string(), true},
      {"http://git.example.org/x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"$(touch /tmp/x)", false},
      {"/no/such/folder", false},
      {download.string(), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_open(c.target), c.allowed) << c.target;
}

}  // namespace
}  // namespace tavrin
