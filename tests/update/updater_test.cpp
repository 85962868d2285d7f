// The update centre's state: which requests start jobs and how messages move the state.
#include "update/updater.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Records the jobs instead of running them, or fails to start them.
struct JobLog {
  // Counts successful starts only; a start refused through fail leaves it unchanged.
  int started = 0;
  bool fail = false;
  JobStarter starter() {
    // The lambda holds this, so the log must outlive the updater that uses it. The job is dropped
    // without being run, so the tests send the worker's messages themselves.
    return [this](std::function<void()>) -> Status<std::string> {
      if (fail) return make_error(std::string("Resource temporarily unavailable"));
      ++started;
      return Unit{};
    };
  }
};

// The settings are the defaults, which hold no public key; a test that needs one sets it
// afterwards.
Updater updater_with(JobLog& log, InstallKind::Kind kind = InstallKind::Kind::AppImage) {
  Updater u = make_updater(InstallKind{kind, "/x/tavrin.AppImage"}, UpdateServerSettings{});
  u.start_job = log.starter();
  return u;
}

// The tool bar's mark: only for a release found or downloaded, and only when a signing key is
// built in (without one every download would be refused).
TEST(Updater, OnlyABuildWithAKeyMarksAnUpdateToInstall) {
  JobLog log;
  Updater keyless = updater_with(log);
  Updater keyed = updater_with(log);
  keyed.settings.public_key = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
  const GiteaRelease release{7, "v0.53.0", "tavrin 0.53.0", "", false, std::nullopt, "", {}};
  const UpdateState states[] = {update_state::Idle{}, update_state::Checking{}, update_state::Available{release},
                                update_state::UpToDate{"0.52.1"}, update_state::Installing{"a", 0.5f},
                                update_state::Ready{"/c/a", "a"}, update_state::Error{"x"}};
  for (const UpdateState& state : states) {
    // Both updaters get the same state, so the key is the only difference between them.
    keyless.state = keyed.state = state;
    EXPECT_FALSE(update_to_install(keyless)) << state.index();
    // Installing is not among the expected states: its download is already under way.
    const bool found = std::holds_alternative<update_state::Available>(state) || std::holds_alternative<update_state::Ready>(state);
    EXPECT_EQ(update_to_install(keyed), found) << state.index();
  }
}

TEST(Updater, ChecksStartOnceAndNeverForFlatpak) {
  JobLog log;
  Updater flatpak = updater_with(log, InstallKind::Kind::Flatpak);
  start_release_check(flatpak);
  EXPECT_TRUE(std::holds_alternative<update_state::Idle>(flatpak.state));
  EXPECT_EQ(log.started, 0);

  Updater u = updater_with(log);
  start_release_check(u);
  // The second request arrives while the state is Checking and must be ignored, so the count stays
  // at 1.
  start_release_check(u);
  EXPECT_TRUE(std::holds_alternative<update_state::Checking>(u.state));
  EXPECT_EQ(log.started, 1);
  EXPECT_FALSE(poll_update_worker(u));  // nothing waiting: no change
}

TEST(Updater, AThreadThatCannotStartEndsInError) {
  // The members are set in order: started = 0, fail = true.
  JobLog log{0, true};
  Updater u = updater_with(log);
  start_release_check(u);
  const auto* e = std::get_if<update_state::Error>(&u.state);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->message.find("Resource temporarily unavailable"), std::string::npos);

  // The failed check brought no release, so one is put in by hand before the install is tried.
  u.release = GiteaRelease{};
  start_update_install(u, "tavrin_0.53.0_x86_64.AppImage", "https://x/a");
  EXPECT_TRUE(std::holds_alternative<update_state::Error>(u.state));
}

TEST(Updater, MessagesMoveTheState) {
  JobLog log;
  Updater u = updater_with(log);
  GiteaRelease release;
  release.tag_name = "v0.53.0";
  // The messages go through the updater's own channel, as a worker's would, and take effect only
  // at the next poll.
  u.sender.send(update_msg::Available{release});
  u.sender.send(update_msg::Progress{0.5f});  // not installing: dropped
  EXPECT_TRUE(poll_update_worker(u));
  ASSERT_TRUE(std::holds_alternative<update_state::Available>(u.state));
  ASSERT_TRUE(u.release.has_value());

  start_update_install(u, "tavrin_0.53.0_x86_64.AppImage", "https://x/a");
  EXPECT_EQ(log.started, 1);
  start_update_install(u, "tavrin_0.53.0_x86_64.AppImage", "https://x/a");  // one download at a time
  EXPECT_EQ(log.started, 1);
  u.sender.send(update_msg::Progress{0.25f});
  u.sender.send(update_msg::Progress{0.75f});
  // One poll takes all waiting messages in order, so 0.25 is overwritten and 0.75 remains.
  EXPECT_TRUE(poll_update_worker(u));
  EXPECT_EQ(std::get<update_state::Installing>(u.state), (update_state::Installing{"tavrin_0.53.0_x86_64.AppImage", 0.75f}));
  start_release_check(u);  // refused while installing
  EXPECT_EQ(log.started, 1);

  u.sender.send(update_msg::Downloaded{"/c/a", "tavrin_0.53.0_x86_64.AppImage", "abcd"});
  EXPECT_TRUE(poll_update_worker(u));
  EXPECT_EQ(std::get<update_state::Ready>(u.state).path, "/c/a");
  // The digest is kept in the updater and not in the Ready state, which holds the path and the
  // name.
  EXPECT_EQ(u.ready_digest, "abcd");

  // Two results wait at once; the later one decides the state, so UpToDate gives way to Error.
  u.sender.send(update_msg::UpToDate{"0.52.1"});
  u.sender.send(update_msg::Error{"boom"});
  EXPECT_TRUE(poll_update_worker(u));
  EXPECT_EQ(std::get<update_state::Error>(u.state).message, "boom");
  EXPECT_TRUE(u.release.has_value());  // the earlier release stays

  // The version in the asset's name is checked as well: the stored release is v0.53.0, but this
  // file is 0.52.1. The state was already Error, so only the new text shows that this request was
  // refused.
  start_update_install(u, "tavrin_0.52.1_x86_64.AppImage", "https://x/a");
  EXPECT_EQ(std::get<update_state::Error>(u.state).message,
            "'tavrin_0.52.1_x86_64.AppImage' ist keine neuere Version und wird nicht installiert.");
}

}  // namespace
}  // namespace tavrin
