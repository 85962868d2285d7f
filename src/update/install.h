// How this copy was installed, putting a verified download in place, and the desktop's
// opener. Only an AppImage is replaced by the program itself, with the old one kept as a
// backup and the new one complete, synced and checked again before the one rename that swaps
// them; a system package and a local copy are handed to "xdg-open", started without a shell.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin {

struct InstallKind {
  enum class Kind { AppImage, SystemPackage, Local, Flatpak };
  Kind kind = Kind::Local;
  std::filesystem::path path;  // the AppImage, or the executable; empty for Flatpak
};

// From the environment (FLATPAK_ID, /.flatpak-info, APPIMAGE) and the executable's place.
InstallKind detect_install_kind();

// Starts program with args through the search path, without a shell, and does not wait for
// it (it is reaped in the background). The failure to start is the error text.
Status<std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args);

// Installs the verified download: expected_digest is checked again first, since the file
// sat in the cache between the download and now.
Status<std::string> apply_downloaded_update(const InstallKind& kind, const std::filesystem::path& file,
                                            std::string_view expected_digest);

// What the desktop may be asked to open: an https address, or an existing local folder.
bool may_open(std::string_view target);
// Opens target with "xdg-open" when may_open allows it; the refusal or failure is the error.
Status<std::string> open_with_desktop(std::string_view target);

}  // namespace tavrin
