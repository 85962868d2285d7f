// The file browser's listing, start folder and the user-dirs shortcuts.
#include "interface/file_browser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "interface/dialogs.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Keeps the listing's order, so a comparison checks sorting as well as content.
std::vector<std::string> names(const FileBrowser& b) {
  std::vector<std::string> out;
  for (const BrowserEntry& e : b.entries) out.push_back(e.name);
  return out;
}

// HOME set for one test, restored after.
struct HomeScope {
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned.
  explicit HomeScope(const fs::path& home) {
    if (const char* v = ::getenv("HOME")) old = v;
    ::setenv("HOME", home.c_str(), 1);
  }
  // Runs on an early return from a failed ASSERT too, so later tests do not inherit the temporary
  // home.
  ~HomeScope() {
    if (old) {
      ::setenv("HOME", old->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // Empty when HOME was not set at all; it is then unset again rather than set to an empty text.
  std::optional<std::string> old;
};

TEST(FileBrowser, ListsFoldersFirstThenTheModesFilesByLowerCasedName) {
  TempDir tmp;
  // Endings match in either case. Names with a leading dot stay out, even .pdf, and notes.txt
  // belongs to no mode.
  for (const char* f : {"b.PNG", "A.jpg", ".hidden.png", "notes.txt", ".pdf", "Skript.PDF", "x.XOPP"}) write_file(tmp / f, "");
  fs::create_directories(tmp / "zeta");
  fs::create_directories(tmp / "Alpha");
  fs::create_directories(tmp / "Äpfel");
  fs::create_directory_symlink(tmp / "zeta", tmp / "link");
  // A link whose target is missing still counts as a file and is listed by its ending.
  fs::create_symlink(tmp / "missing", tmp / "broken.png");

  struct Case {
    FileBrowserMode mode;
    std::vector<std::string> expected;
  };
  // Ä comes last because its code lies above the ASCII letters.
  const std::vector<std::string> dirs = {"Alpha", "link", "zeta", "Äpfel"};
  const Case cases[] = {
      {FileBrowserMode::Pictures, {"A.jpg", "b.PNG", "broken.png"}},
      {FileBrowserMode::Pdf, {"Skript.PDF"}},
      {FileBrowserMode::Import, {"Skript.PDF", "x.XOPP"}},
      {FileBrowserMode::StorageLocation, {}},
  };
  for (const Case& c : cases) {
    FileBrowser b;
    // The mode must be set before listing, since it decides which files are kept.
    b.mode = c.mode;
    list_directory(b, tmp.path());
    std::vector<std::string> want = dirs;
    want.insert(want.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(names(b), want) << static_cast<int>(c.mode);
    EXPECT_EQ(b.dir, tmp.path());
    EXPECT_FALSE(b.message);
    EXPECT_TRUE(b.entries[1].is_dir) << "a link to a folder is a folder";
  }
}

TEST(FileBrowser, AFolderThatCannotBeOpenedKeepsTheListingAndSaysWhy) {
  TempDir tmp;
  fs::create_directories(tmp / "open" / "inner");
  FileBrowser b;
  b.mode = FileBrowserMode::StorageLocation;
  list_directory(b, tmp / "open");
  // The failed call leaves folder and entries as they were and sets only the message; the next
  // listing that works clears it.
  list_directory(b, tmp / "gone");
  EXPECT_EQ(b.dir, tmp / "open");
  EXPECT_EQ(names(b), std::vector<std::string>{"inner"});
  ASSERT_TRUE(b.message);
  EXPECT_EQ(*b.message, "'" + (tmp / "gone").string() + "' kann nicht geöffnet werden: No such file or directory");
  list_directory(b, tmp / "open");
  EXPECT_FALSE(b.message);
}

TEST(FileBrowser, UserDirsLinesResolveHomeAndSkipWhatIsNoAbsolutePath) {
  const fs::path home = "/home/u";
  struct Case {
    const char* text;
    std::optional<fs::path> expected;
  };
  // A relative value is skipped and the search goes on to the next line with the key. Comment
  // lines, the longer key XDG_PICTURES_DIRS and a line without = do not match. Paths compare
  // element by element, so the doubled slash makes no difference, while the trailing one in
  // /home/u/ does.
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", fs::path("/home/u/Bilder")},
      {"  XDG_PICTURES_DIR =  $HOME//Bilder  \n", fs::path("/home/u/Bilder")},
      {"XDG_PICTURES_DIR=\"$HOME/\"", fs::path("/home/u/")},
      {"XDG_PICTURES_DIR=relative\nXDG_PICTURES_DIR=\"/data/pics\"\n", fs::path("/data/pics")},
      {"# XDG_PICTURES_DIR=/x\nXDG_PICTURES_DIRS=/y\nXDG_DOWNLOAD_DIR=/z\n", std::nullopt},
      {"XDG_PICTURES_DIR /x\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_user_dirs_entry(c.text, "XDG_PICTURES_DIR", home), c.expected) << c.text;
}

TEST(FileBrowser, ShortcutsFallBackToTheUsualFoldersAndAlwaysEndAtHome) {
  TempDir tmp;
  const fs::path home = tmp / "home";
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Fotos");
  fs::create_directories(home / "Downloads");
  // Pictures come from this file. Downloads has no entry and is found as the existing folder in
  // the home; the desktop entry resolves to the home itself and is dropped.
  write_file(home / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n");
  // Must stand before the calls below, which find the home folder through HOME.
  HomeScope scope(home);
  const std::vector<UserDirShortcut> s = user_dir_shortcuts();
  ASSERT_EQ(s.size(), 3u) << "the desktop names the home folder and has no fallback folder";
  EXPECT_EQ(s[0].label, "🖼 Bilder");
  EXPECT_EQ(s[0].path, home / "Fotos");
  EXPECT_EQ(s[1].label, "⬇ Downloads");
  EXPECT_EQ(s[2].label, "🏠 Persönlicher Ordner");
  EXPECT_EQ(s[2].path, home);

  // The modes start at their shortcut; a remembered folder wins while it exists.
  EXPECT_EQ(new_file_browser(FileBrowserMode::Pdf, std::nullopt).dir, home / "Downloads");
  EXPECT_EQ(new_file_browser(FileBrowserMode::StorageLocation, std::nullopt).dir, home);
  EXPECT_EQ(new_file_browser(FileBrowserMode::Pdf, home / "Fotos").dir, home / "Fotos");
  // A remembered folder that is gone counts as none, so the mode's own start folder is used.
  EXPECT_EQ(new_file_browser(FileBrowserMode::Pdf, home / "gone").dir, home / "Downloads");

  UiState ui;
  ui.panels.more_open = true;
  // The remembered folder also wins when the browser is opened through the UI state, which closes
  // the "more" panel as well.
  ui.windows.last_browser_dir = home / "Fotos";
  open_file_browser(ui, FileBrowserMode::Pictures);
  EXPECT_FALSE(ui.panels.more_open);
  ASSERT_TRUE(ui.windows.file_browser);
  EXPECT_EQ(ui.windows.file_browser->dir, home / "Fotos");
}

TEST(FileBrowser, ChoosingAFolderForStoragePushesTheMoveAndForgetsNothing) {
  UiState ui;
  ui.windows.file_browser = FileBrowser{"/srv", FileBrowserMode::StorageLocation};
  ActionList actions;
  FileBrowserResult r;
  r.chosen = fs::path("/srv/sync");
  // An empty return means there is no folder to list next. The choice itself travels as an action,
  // and the browser closes without the folder being remembered.
  EXPECT_FALSE(apply_file_browser_result(ui, actions, r));
  ASSERT_EQ(actions.size(), 1u);
  const auto* move = std::get_if<action::ChangeStorageLocation>(&actions[0]);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->folder, std::optional<std::string>("/srv/sync"));
  EXPECT_FALSE(ui.windows.file_browser);
  EXPECT_FALSE(ui.windows.last_browser_dir);

  // Going up is only asked for; the listing moves the browser.
  ui.windows.file_browser = FileBrowser{"/srv/a", FileBrowserMode::StorageLocation};
  FileBrowserResult up;
  up.go_up = true;
  // Only the parent is returned and the browser stays where it was, so if list_directory cannot
  // open that parent, the old listing remains.
  EXPECT_EQ(apply_file_browser_result(ui, actions, up), std::optional<fs::path>("/srv"));
  EXPECT_EQ(ui.windows.file_browser->dir, fs::path("/srv/a"));
}

}  // namespace
}  // namespace tavrin::test
