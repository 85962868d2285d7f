// The progress panel and its "Abbrechen" for the two downloads, the update's and the language
// pack's: each shows its line once it has run half a second, the cancel reaches the download's
// thread and the line says it is being cancelled, and the download that comes back cancelled
// leaves its state as before it began, told in a toast, the panel gone.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_fixture.h"
#include "app/import_step.h"
#include "app/recognition_step.h"
#include "app/update_step.h"
#include "app/actions/updates.h"
#include "export/export_job.h"
#include "ocr/model_download.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

const std::string kAsset = "tavrin_0.53.0_x86_64.AppImage";

struct DownloadCase {
  const char* name;
  std::function<void(AppState&)> start;          // the download begins; its thread is not run
  std::function<bool(AppState&)> reached;        // the cancel reached what the thread reads
  std::function<void(AppState&)> come_back;      // its thread answers the cancel, as it does
  std::function<void(AppState&)> idle_step;      // the step that takes the answer
  std::function<bool(const AppState&)> as_before;  // the state is as before the download
  std::string line;
};

TEST(WorkProgress, EachDownloadShowsItsLineAndACancelEndsIt) {
  test::AppFixture f;
  // The update's job is kept, not run: the test answers for its thread.
  std::function<void()> kept_job;
  f.state.workers.updater.emplace(make_updater({InstallKind::Kind::AppImage, "/x/tavrin.AppImage"}, UpdateServerSettings{}));
  f.state.workers.updater->start_job = [&](std::function<void()> job) -> Status<std::string> {
    kept_job = std::move(job);
    return Unit{};
  };
  GiteaRelease release;
  release.tag_name = "v0.53.0";
  GiteaAsset asset;
  asset.name = kAsset;
  asset.browser_download_url = "https://127.0.0.1:9/files/" + kAsset;
  release.assets = {asset};
  f.state.workers.updater->release = release;
  f.state.workers.updater->state = update_state::Available{release};

  DownloadCase cases[] = {
      {"update",
       [&](AppState& s) {
         actions::install_update(s, asset);
         std::get<update_state::Installing>(s.workers.updater->state).fraction = 0.424f;
       },
       [](AppState& s) { return s.workers.updater->download_cancel && s.workers.updater->download_cancel->load(); },
       [](AppState& s) { s.workers.updater->sender.send(update_msg::Cancelled{}); },
       [](AppState& s) { (void)update_step(s); },
       [&](const AppState& s) { return s.workers.updater->state == UpdateState{update_state::Available{release}}; },
       "⏳  Update lädt … 42 %"},
      {"language pack",
       [](AppState& s) {
         // As the start leaves it (the thread's download is tested with its server).
         s.workers.ocr.view = ocr_downloading(0.306f);
         s.workers.ocr.download_cancel = std::make_shared<std::atomic<bool>>(false);
         s.workers.ocr.download_started = std::chrono::steady_clock::now();
       },
       [](AppState& s) { return s.workers.ocr.download_cancel && s.workers.ocr.download_cancel->load(); },
       [](AppState& s) {
         (void)s.workers.ocr.reply_tx.send(ocr_reply::DownloadFinished{std::string("Download abgebrochen"), true});
       },
       [](AppState& s) { recognition_step(s, std::chrono::steady_clock::now()); },
       [](const AppState& s) { return s.workers.ocr.view == ocr_not_installed(); },
       "⏳  Sprachpaket lädt … 31 %"},
  };
  for (DownloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    f.state.ui.overlays.toast.reset();
    const Instant before = std::chrono::steady_clock::now();
    c.start(f.state);
    const Instant t0 = std::chrono::steady_clock::now();
    const auto view = [&](Instant at) {
      return work_progress_view(f.state.workers.imports, exports_under_way(), &*f.state.workers.updater,
                                f.state.workers.ocr, at);
    };
    EXPECT_FALSE(view(before + kWorkQuiet - 1ms)) << "a short download shows nothing";
    std::optional<WorkProgress> shown = view(t0 + kWorkQuiet);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, c.line);
    EXPECT_FALSE(shown->cancelling);

    cancel_work_under_way(f.state);
    EXPECT_TRUE(c.reached(f.state));
    shown = view(t0 + kWorkQuiet);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "⏳ Download wird abgebrochen …");
    EXPECT_TRUE(shown->cancelling) << "the button is gone while it stops";

    c.come_back(f.state);
    c.idle_step(f.state);
    EXPECT_TRUE(c.as_before(f.state));
    EXPECT_EQ(f.toast(), "Download abgebrochen");
    EXPECT_FALSE(f.state.ui.overlays.toast && f.state.ui.overlays.toast->error);
    EXPECT_FALSE(view(t0 + 10s)) << "the panel is gone";
  }
  EXPECT_TRUE(kept_job) << "the update's download was started";
}

}  // namespace
}  // namespace tavrin
