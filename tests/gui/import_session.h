// A program on Xvfb for the import tests: the Downloads folder the file browser opens in, the
// library's notebook folders, and the notebook an import made.
#pragma once

#include <filesystem>
#include <optional>

#include "gui/notebook_session.h"

namespace tavrin::gui_test {

// The import entry of the popover's page tab, and the file browser's first entry.
inline constexpr Point kImportEntry{212, 343};
inline constexpr Point kFirstFile{670, 269};

class ImportSession : public NotebookSession {
 protected:
  std::filesystem::path downloads() const { return dir / "home" / "Downloads"; }
  std::filesystem::path notebooks() const { return dir / "data" / "tavrin" / "notebooks"; }

  // The notebook folder made besides "default" whose first page file and manifest exist, if any.
  std::optional<std::filesystem::path> new_notebook() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(notebooks(), ec)) {
      if (e.path().filename() == "default" || !e.is_directory()) continue;
      if (std::filesystem::exists(e.path() / "page_1.json", ec) &&
          std::filesystem::exists(e.path() / "manifest.json", ec)) {
        return e.path();
      }
    }
    return std::nullopt;
  }

  // The popover's page tab, and in it the entry at p; then the file browser opened by it, in
  // Downloads.
  void open_browser_through(Point p) {
    click_and_rest(kMenuButton);
    ASSERT_TRUE(screen_within(30s, popover_shown)) << "the popover did not open";
    click_and_rest(p);
    ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return near(pixel(s, kWidth, 900, 150), kWindowFill, 3); }))
        << "the file browser did not open";
  }
};

}  // namespace tavrin::gui_test
