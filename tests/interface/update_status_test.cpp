// The status row's update button text for every update state.
#include "interface/update_status.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

// Only the tag is set, because the button text takes nothing else from a release here.
GiteaRelease release_tagged(std::string tag) {
  GiteaRelease r;
  r.tag_name = std::move(tag);
  return r;
}

TEST(UpdateStatus, ButtonTextFollowsTheState) {
  struct Case {
    UpdateState state;
    std::string text;
  };
  // The fraction is rounded to the nearest percent, not cut: 0.417 gives 42 and 0.995 gives 100.
  // Idle, UpToDate and Error share one text, so an error message does not reach the button.
  const Case cases[] = {
      {update_state::Idle{}, "🔄  Updates & Versionen"},
      {update_state::Checking{}, "🔄  Suche nach Updates …"},
      {update_state::Available{release_tagged("v0.53.0")}, "🚀  Update v0.53.0 verfügbar"},
      {update_state::UpToDate{"0.52.1"}, "🔄  Updates & Versionen"},
      {update_state::Installing{"tavrin_0.53.0_x86_64.AppImage", 0.417f}, "⏳  Update lädt … 42 %"},
      {update_state::Installing{"a", 0.0f}, "⏳  Update lädt … 0 %"},
      {update_state::Installing{"a", 0.995f}, "⏳  Update lädt … 100 %"},
      {update_state::Installing{"a", 1.3f}, "⏳  Update lädt … 100 %"},   // held to the bar's range
      {update_state::Installing{"a", -0.2f}, "⏳  Update lädt … 0 %"},
      {update_state::Ready{"/c/a", "a"}, "✔  Update bereit"},
      {update_state::Error{"Netzwerk-Transportfehler: refused"}, "🔄  Updates & Versionen"},
  };
  for (const Case& c : cases) EXPECT_EQ(update_button_text(c.state), c.text) << c.state.index();
}

TEST(UpdateStatus, ButtonTextIsTranslated) {
  // The language setting outlasts the call. Both texts are fetched first and German is restored
  // before the checks, so a failed expectation cannot leave later tests in English.
  set_ui_is_english(true);
  const std::string available = update_button_text(update_state::Available{release_tagged("0.53.0")});
  const std::string loading = update_button_text(update_state::Installing{"a", 0.5f});
  set_ui_is_english(false);
  EXPECT_EQ(available, "🚀  Update 0.53.0 available");
  EXPECT_EQ(loading, "⏳  Downloading update … 50 %");
}

}  // namespace
}  // namespace tavrin
