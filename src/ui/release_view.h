// The view of an available release inside the update centre: the new version, its title and
// notes, one button per artefact (those that suit this installation starred), and the button
// that opens the release's web page. A build without a signing key installs nothing: it tells
// so in place of the artefacts.
#pragma once

#include <string>
#include <string_view>

#include "interface/action.h"
#include "model/updater_records.h"
#include "update/install.h"

namespace tavrin::ui {

// The artefact suits this installation: ".AppImage" for an AppImage, ".deb" for a system package.
bool asset_recommended(InstallKind::Kind kind, std::string_view name);
// "📥 name", with " (3.1 MB)" when the size is above 0.05 MB.
std::string asset_text(const GiteaAsset& asset);

// `installs`: the build can install an update (a signing key is built in).
void release_notes_view(const GiteaRelease& release, InstallKind::Kind kind, bool installs, float width,
                        ActionList& actions);

}  // namespace tavrin::ui
