#include "autosave/failure_notice.h"

#include <gtest/gtest.h>

#include "autosave/autosave.h"
#include "fakes.h"

namespace tavrin::test {
namespace {

TEST(SaveReport, SaveOnDemandTable) {
  struct Case {
    const char* name;
    Status<AutosaveError> flushed;
    SaveReport want;
  };
  const Case cases[] = {
      {"saved", Unit{}, {"Gespeichert", false}},
      {"one cause", make_error(AutosaveError{{3}, {"Seite 3: kein Platz"}}), {"Speicherfehler: Seite 3: kein Platz", true}},
      {"two causes", make_error(AutosaveError{{3}, {"Seite 3: a", "Manifest: b"}}),
       {"Speicherfehler: Seite 3: a, Manifest: b", true}},
  };
  for (const Case& c : cases) {
    const SaveReport got = save_now_report(c.flushed);
    EXPECT_EQ(got.text, c.want.text) << c.name;
    EXPECT_EQ(got.error, c.want.error) << c.name;
  }
}

TEST(FailureNotice, OncePerCauseWhileTheFailureLasts) {
  struct Step {
    SaveStatus status;
    std::vector<std::string> errors;
    std::optional<std::string> want;
  };
  const Step steps[] = {
      {SaveStatus::Saving, {}, std::nullopt},
      {SaveStatus::SaveError, {"Seite 3: x"}, "Speicherfehler: Seite 3: x"},
      {SaveStatus::SaveError, {"Seite 3: x", "Seite 3: x"}, std::nullopt},
      {SaveStatus::Saving, {"Seite 3: x", "Seite 3: x"}, std::nullopt},  // a retry on its way
      {SaveStatus::SaveError, {"Seite 3: x", "Seite 3: x", "Seite 3: x"}, std::nullopt},
      {SaveStatus::SaveError, {"Seite 3: x", "Seite 3: y"}, "Speicherfehler: Seite 3: y"},
      {SaveStatus::SaveError, {"Seite 3: y", "Seite 3: x"}, std::nullopt},
      {SaveStatus::SaveError, {}, std::nullopt},
      {SaveStatus::Saved, {}, std::nullopt},
      {SaveStatus::SaveError, {"Seite 3: x"}, "Speicherfehler: Seite 3: x"},
  };
  FailureNotice notice;
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(next_failure_notice(notice, steps[i].status, steps[i].errors), steps[i].want) << "step " << i;
  }
}

struct FailureNoticeAutosave : AutosaveFixture {
  std::vector<std::string> shown;

  // The app's idle step: drain and send, then what the interface is told.
  void poll() {
    poll_autosave(a());
    if (auto text = next_failure_notice(a().failure_notice, a().status, a().errors)) shown.push_back(*text);
  }
  // Sends what is due, waits for the worker's answers and takes them.
  void idle_step() {
    poll();
    settle(a());
    poll();
  }
};

TEST_F(FailureNoticeAutosave, RetriesOfTheSameFailureAreToldOnce) {
  const std::string page_failure = std::string("Speicherfehler: Seite 3: ") + kNoAccessText;
  store->fail_page(3);
  queue_page_save(a(), page_titled(3, "A"), manifest);
  clock->advance(1500ms);
  idle_step();
  ASSERT_EQ(a().status, SaveStatus::SaveError);
  EXPECT_EQ(shown, std::vector<std::string>{page_failure});
  // The retries come after 1, 2, 4, ... s, up to every 30 s: each fails the same way.
  for (int i = 0; i < 8; ++i) {
    clock->advance(30s);
    idle_step();
  }
  EXPECT_GE(store->calls().size(), 8u) << "the page was tried again";
  EXPECT_EQ(shown, std::vector<std::string>{page_failure});
  // The store works again: the failure is over, and the next one is told again.
  store->fail_page(3, 0);
  clock->advance(30s);
  idle_step();
  ASSERT_EQ(a().status, SaveStatus::Saved);
  store->fail_page(3);
  queue_page_save(a(), page_titled(3, "B"), manifest);
  clock->advance(1500ms);
  idle_step();
  EXPECT_EQ(shown, (std::vector<std::string>{page_failure, page_failure}));
}

}  // namespace
}  // namespace tavrin::test
