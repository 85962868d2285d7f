// The autosave's turn of the UI thread, which runs in the idle step and before every frame: a
// change goes to the worker once the debounce has passed on the autosave's clock, whichever of
// the two runs it, and the answers bring the status back to Saved; without a window (a frame
// that has not made one yet, a headless caller) nothing else is touched.
#include <gtest/gtest.h>

#include "app/about_to_wait.h"
#include "autosave/fakes.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

struct AutosaveStep : ::testing::Test {
  std::shared_ptr<test::FakeStore> store = std::make_shared<test::FakeStore>();
  std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
  AppState state;
  NotebookManifest manifest = test::manifest_titled("Notizen");

  AutosaveStep() { state.notebook.autosave.emplace("/notebooks/nb", store, clock); }
  Autosave& a() { return *state.notebook.autosave; }
};

TEST_F(AutosaveStep, ADueChangeGoesOutAtTheFirstStepAfterTheDebounceThroughSlowFrames) {
  // Frames of 0.7 s: the steps before them see the clock at 0, 0.7, 1.4 and 2.1 s after the
  // change; the save must go out at the first step past 1.5 s, and not before.
  queue_page_save(a(), test::page_titled(3, "v1"), manifest);
  const Instant changed = clock->now();
  std::optional<Instant> sent;
  for (int frame = 0; frame < 4 && !sent; ++frame) {
    autosave_step(state);
    if (a().in_flight > 0) sent = clock->now();
    clock->advance(700ms);
  }
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent - changed, 2100ms);
  EXPECT_EQ(a().status, SaveStatus::Saving);

  test::settle(a());
  autosave_step(state);
  EXPECT_EQ(a().status, SaveStatus::Saved);
  ASSERT_EQ(store->pages().size(), 1u);
  EXPECT_EQ(store->pages()[0].title, "v1");
}

TEST_F(AutosaveStep, NothingIsSentWhileAStorageMoveCopies) {
  queue_page_save(a(), test::page_titled(3, "v1"), manifest);
  clock->advance(5s);
  state.workers.storage_move.emplace();
  autosave_step(state);
  EXPECT_EQ(a().in_flight, 0u);
  EXPECT_EQ(a().status, SaveStatus::Unsaved);
  state.workers.storage_move.reset();
  autosave_step(state);
  EXPECT_EQ(a().in_flight, 2u);
}

}  // namespace
}  // namespace tavrin
