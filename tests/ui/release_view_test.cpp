// Which artefacts the release view recommends and how it names them.
#include "ui/release_view.h"

#include <gtest/gtest.h>

#include "ui/update_centre.h"

namespace tavrin::ui {
namespace {

using Kind = InstallKind::Kind;

TEST(ReleaseView, RecommendsByInstallKindAndExactEnding) {
  struct Case {
    Kind kind;
    const char* name;
    bool recommended;
  } cases[] = {
      {Kind::AppImage, "tavrin_0.53.0_x86_64.AppImage", true},  {Kind::AppImage, "tavrin_0.53.0_amd64.deb", false},
      {Kind::AppImage, "tavrin_0.53.0_x86_64.appimage", false}, {Kind::SystemPackage, "tavrin_0.53.0_amd64.deb", true},
      {Kind::SystemPackage, "tavrin_0.53.0.AppImage", false},   {Kind::Local, "tavrin_0.53.0.AppImage", false},
      {Kind::Flatpak, "tavrin_0.53.0_amd64.deb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_recommended(c.kind, c.name), c.recommended) << c.name;
}

TEST(ReleaseView, SizeShownAboveOneTwentiethMegabyte) {
  GiteaAsset small{1, "a.deb", 52428, 0, ""};
  GiteaAsset larger{2, "b.deb", 3250586, 0, ""};
  EXPECT_EQ(asset_text(small), "📥 a.deb");
  EXPECT_EQ(asset_text(larger), "📥 b.deb (3.1 MB)");
}

TEST(UpdateCentre, InstallButtonFollowsTheKind) {
  // The AppImage is replaced, not started: the new version runs from the next start.
  EXPECT_EQ(install_button_label(Kind::AppImage), "🚀 AppImage aktualisieren");
  EXPECT_EQ(install_button_label(Kind::SystemPackage), "📦 Paket mit Software-Center öffnen / installieren");
  EXPECT_EQ(install_button_label(Kind::Local), "📂 Im Dateimanager anzeigen");
}

}  // namespace
}  // namespace tavrin::ui
