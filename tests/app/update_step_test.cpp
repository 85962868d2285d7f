// The updater inside the application: the idle step that takes the jobs' messages and asks for
// redraws, and what the update actions leave in the state. A job whose thread cannot start
// ends in the Error state, an opener that cannot start is an error toast, and the server
// settings saved in the centre are what the next check asks.
#include "app/update_step.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/actions/updates.h"
#include "app_fixture.h"
#include "update/download.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

const std::string kAsset = "tavrin_0.53.0_x86_64.AppImage";

Status<std::string> cannot_start(std::function<void()>) {
  return make_error(std::string("Resource temporarily unavailable"));
}
// Runs the job on the calling thread, so its one message is waiting when the call returns.
Status<std::string> run_here(std::function<void()> job) {
  job();
  return Unit{};
}

struct UpdateInApp : ::testing::Test {
  test::AppFixture f;

  Updater& updater(InstallKind kind = {InstallKind::Kind::AppImage, "/x/tavrin.AppImage"},
                   JobStarter starter = cannot_start) {
    f.state.workers.updater.emplace(make_updater(std::move(kind), UpdateServerSettings{}));
    f.state.workers.updater->start_job = std::move(starter);
    return *f.state.workers.updater;
  }
  bool error_toast() const { return f.state.ui.overlays.toast && f.state.ui.overlays.toast->error; }
};

TEST_F(UpdateInApp, TheStepRedrawsOnAChangeAndWhileTheCentreShowsAJob) {
  EXPECT_FALSE(update_step(f.state));  // no updater: nothing to do
  Updater& u = updater();
  EXPECT_FALSE(update_step(f.state));  // nothing waiting
  u.sender.send(update_msg::UpToDate{"0.52.1"});
  EXPECT_TRUE(update_step(f.state));
  EXPECT_EQ(std::get<update_state::UpToDate>(u.state).version, "0.52.1");
  EXPECT_FALSE(update_step(f.state));

  // A running check moves the centre's spinner only while the centre is open.
  u.state = update_state::Checking{};
  EXPECT_FALSE(update_step(f.state));
  f.state.ui.windows.update_centre_open = true;
  EXPECT_TRUE(update_step(f.state));
  u.state = update_state::Installing{kAsset, 0.5f};
  EXPECT_TRUE(update_step(f.state));
  u.state = update_state::Ready{"/c/a", kAsset};
  EXPECT_FALSE(update_step(f.state));
}

TEST_F(UpdateInApp, AJobThatCannotStartNeverLeavesTheStateWaiting) {
  Updater& u = updater();
  actions::check_for_updates_now(f.state);
  ASSERT_TRUE(std::holds_alternative<update_state::Error>(u.state));
  EXPECT_NE(std::get<update_state::Error>(u.state).message.find("Resource temporarily unavailable"), std::string::npos);
  EXPECT_FALSE(std::get<update_state::Error>(u.state).download);

  // A check may be asked again at once, and a download fails the same way.
  actions::check_for_updates_now(f.state);
  EXPECT_TRUE(std::holds_alternative<update_state::Error>(u.state));
  u.release = GiteaRelease{};
  GiteaAsset asset;
  asset.name = kAsset;
  asset.browser_download_url = "https://127.0.0.1:9/files/" + kAsset;
  actions::install_update(f.state, asset);
  ASSERT_TRUE(std::holds_alternative<update_state::Error>(u.state));
  EXPECT_TRUE(std::get<update_state::Error>(u.state).download) << "a failed download is not a failed check";
  EXPECT_FALSE(update_busy(u.state));
}

TEST_F(UpdateInApp, SavedServerSettingsAreWhatTheNextCheckAsks) {
  Updater& u = updater({InstallKind::Kind::AppImage, "/x/tavrin.AppImage"}, run_here);
  actions::save_update_server_settings(f.state, "http://releases.example.org", std::string("secret"));
  // They are kept in memory only, and the toast says so.
  EXPECT_EQ(f.toast(), "Server-Einstellungen gelten bis zum Beenden des Programms");
  EXPECT_EQ(u.settings.token, std::optional<std::string>("secret"));
  // The check refuses the plain address before it sends anything.
  actions::check_for_updates_now(f.state);
  EXPECT_TRUE(update_step(f.state));
  ASSERT_TRUE(std::holds_alternative<update_state::Error>(u.state));
  EXPECT_EQ(std::get<update_state::Error>(u.state).message.rfind("Unsicheres Protokoll 'http' abgewiesen.", 0), 0u);
}

struct ApplyInApp : UpdateInApp {
  fs::path appimage = f.dir / "apps" / "tavrin.AppImage";
  fs::path download = f.dir / "updates" / kAsset;

  void SetUp() override {
    fs::create_directories(appimage.parent_path());
    fs::create_directories(download.parent_path());
    test::write_file(appimage, "old version");
    test::write_file(download, "new version");
  }
  void ready(InstallKind kind) {
    Updater& u = updater(std::move(kind));
    u.state = update_state::Ready{download, kAsset};
    u.ready_digest = *file_sha256(download);
  }
};

TEST_F(ApplyInApp, AnAppImageIsReplacedAndTheStateStaysReady) {
  ready({InstallKind::Kind::AppImage, appimage});
  actions::apply_update(f.state, download.string());
  EXPECT_EQ(f.toast(), "Update gestartet / geöffnet");
  EXPECT_FALSE(error_toast());
  EXPECT_EQ(test::read_file(appimage), "new version");
  EXPECT_TRUE(std::holds_alternative<update_state::Ready>(f.state.workers.updater->state));

  // The download went with the install: a second press says so.
  actions::apply_update(f.state, download.string());
  EXPECT_EQ(f.toast(), "Update-Fehler: Die heruntergeladene Datei existiert nicht mehr.");
  EXPECT_TRUE(error_toast());
}

TEST_F(ApplyInApp, AnOpenerThatCannotStartIsAnError) {
  const std::string saved = std::getenv("PATH");
  fs::create_directories(f.dir / "no-programs");
  setenv("PATH", (f.dir / "no-programs").c_str(), 1);
  for (InstallKind::Kind kind : {InstallKind::Kind::SystemPackage, InstallKind::Kind::Local}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ready({kind, "/usr/bin/tavrin"});
    actions::apply_update(f.state, download.string());
    EXPECT_EQ(f.toast().rfind("Update-Fehler: Konnte xdg-open nicht ausführen: ", 0), 0u) << f.toast();
    EXPECT_TRUE(error_toast());
    EXPECT_TRUE(fs::exists(download));  // left for another try
  }
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(ApplyInApp, ADownloadChangedSinceItsCheckIsRefused) {
  ready({InstallKind::Kind::AppImage, appimage});
  test::write_file(download, "swapped in the cache");
  actions::apply_update(f.state, download.string());
  EXPECT_EQ(f.toast().rfind("Update-Fehler: Integritätsprüfung fehlgeschlagen", 0), 0u) << f.toast();
  EXPECT_EQ(test::read_file(appimage), "old version");
}

}  // namespace
}  // namespace tavrin
