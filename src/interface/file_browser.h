// The in-app file browser's state and its file-system side: which folder it shows and what it
// lists there (folders, and the files its mode chooses), where it starts, and the shortcut
// folders of the desktop's user directories (~/.config/user-dirs.dirs, also read for the
// export folder). Listing is a snapshot: nothing watches the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_files.h"

namespace tavrin {

// What the browser is open for; the mode decides which files are listed besides folders.
enum class FileBrowserMode : uint8_t { Pictures = 0, Import = 1, Pdf = 2, StorageLocation = 3 };

struct BrowserEntry {
  std::string name;  // the file name, invalid UTF-8 shown as U+FFFD
  std::filesystem::path path;
  bool is_dir = false;
};

struct FileBrowser {
  std::filesystem::path dir;
  FileBrowserMode mode = FileBrowserMode::Pictures;
  std::vector<BrowserEntry> entries;  // folders first, then files, each by lower-cased name
  std::optional<std::string> message;  // why the last listing failed
};

struct UserDirShortcut {
  std::string_view label;  // German, translated where shown
  std::filesystem::path path;
};

// is_picture_file and is_importable_file are the import's (import/import_files.h).

// Whether the mode lists a file of this name (pictures, importable files, PDFs; none for the
// storage location). The extension is what follows the last dot; a leading dot alone is none.
bool file_browser_lists(FileBrowserMode mode, std::string_view file_name);

// Lists `folder` into the browser. A folder that cannot be opened leaves folder and entries as
// they were and sets the message; names beginning with "." are skipped.
void list_directory(FileBrowser& browser, const std::filesystem::path& folder);

// A browser for `mode`, listed: at `start` when that is a folder, else at the mode's default
// shortcut, else the last shortcut, else "/".
FileBrowser new_file_browser(FileBrowserMode mode, const std::optional<std::filesystem::path>& start);

// Pictures, Downloads and the desktop where they exist (from user-dirs.dirs or the usual names
// under HOME), and always the home folder; empty without HOME.
std::vector<UserDirShortcut> user_dir_shortcuts();

// The value of `key` in a user-dirs.dirs text as an absolute path ("$HOME" expanded); none
// when no line gives one.
std::optional<std::filesystem::path> parse_user_dirs_entry(std::string_view text, std::string_view key,
                                                           const std::filesystem::path& home);

// The folder `key` names, when it exists and is not the home folder itself, else the first
// existing `fallbacks` name under home.
std::optional<std::filesystem::path> user_dir_if_exists(std::string_view text, const std::filesystem::path& home,
                                                        std::string_view key,
                                                        const std::vector<std::string_view>& fallbacks);

// The folder exports are written to: XDG_DOCUMENTS_DIR when set and not blank (unchanged), else
// the desktop's documents entry when it is not the home folder, else $HOME/Documents; "."
// without HOME.
std::filesystem::path documents_dir();

// Paths compared component by component, so a trailing separator does not matter.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Full Unicode lower-case mapping of UTF-8 text (as the listing sorts by).
std::string lower_case(std::string_view text);

}  // namespace tavrin

