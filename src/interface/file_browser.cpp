/*
 * Lists folders for the file browser and finds the user's standard directories. `new_file_browser`
 * picks a start folder, falling back on the shortcuts, and hands it to `list_directory`, which
 * fills the browser or leaves a message in it. The shortcuts and the documents folder come from
 * the user-dirs.dirs file under the home directory, read by `parse_user_dirs_entry`. The
 * environment and the disk are consulted on each call; nothing is cached.
 */
#include "interface/file_browser.h"

#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/text.h"
#include "i18n/i18n.h"
#include "storage/read_file.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// These labels also serve as keys: `new_file_browser` finds the default folder by comparing them,
// so both sides must use the same constants.
constexpr std::string_view kPictures = "🖼 Bilder";
constexpr std::string_view kDownloads = "⬇ Downloads";
constexpr std::string_view kDesktop = "🖥 Schreibtisch";
constexpr std::string_view kHome = "🏠 Persönlicher Ordner";

std::string_view default_shortcut(FileBrowserMode mode) {
  switch (mode) {
    case FileBrowserMode::Pictures: return kPictures;
    case FileBrowserMode::Import:
    case FileBrowserMode::Pdf: return kDownloads;
    case FileBrowserMode::StorageLocation: break;
  }
  return kHome;
}

bool is_folder(const fs::path& p) {
  struct stat st {};
  // `stat` follows links, so a link to a folder counts as one; any error, such as a missing path,
  // reads as no folder.
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string lower_case(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; under Turkish rules "I"
  // would become a dotless letter.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool file_browser_lists(FileBrowserMode mode, std::string_view file_name) {
  const fs::path p{std::string(file_name)};
  switch (mode) {
    case FileBrowserMode::Pictures: return is_picture_file(p);
    case FileBrowserMode::Import: return is_importable_file(p);
    case FileBrowserMode::Pdf: return is_pdf_file(p);
    // No file is accepted for a storage location, which leaves only folders in the list.
    case FileBrowserMode::StorageLocation: break;
  }
  return false;
}

void list_directory(FileBrowser& browser, const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    // Only the message changes on failure: `dir` and `entries` stay as they were, so the browser
    // remains where it was.
    browser.message = format_named(tr("'{dir}' kann nicht geöffnet werden: {err}"),
                                   {{"dir", utf8_lossy(folder.string())}, {"err", std::string(std::strerror(ec.value()))}});
    return;
  }
  struct Kept {
    BrowserEntry entry;
    std::string key;
  };
  std::vector<Kept> kept;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string raw = it->path().filename().string();
    if (raw.empty() || raw.front() == '.') continue;
    struct stat own {};
    // `lstat` looks at the entry itself, so a link with a missing target passes here and is then
    // judged by its name like a file.
    if (::lstat(it->path().c_str(), &own) != 0) continue;  // cannot be read at all
    const bool dir = is_folder(it->path());
    if (!dir && !file_browser_lists(browser.mode, raw)) continue;
    // The shown name may have invalid bytes replaced; the path keeps the raw ones, so such a file
    // can still be opened.
    BrowserEntry e{utf8_lossy(raw), folder / raw, dir};
    // Computed once per entry rather than in each comparison, and before `e` is moved away.
    std::string key = lower_case(e.name);
    kept.push_back(Kept{std::move(e), std::move(key)});
  }
  // Folders come before files. Names that differ only in case have equal keys and keep the order
  // in which the directory gave them.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.key < b.key;  // byte order; a prefix comes first
  });
  // The browser is touched only now, after reading has finished, and a message from an earlier
  // failure is cleared along with the old entries.
  browser.dir = folder;
  browser.entries.clear();
  for (Kept& k : kept) browser.entries.push_back(std::move(k.entry));
  browser.message.reset();
}

FileBrowser new_file_browser(FileBrowserMode mode, const std::optional<fs::path>& start) {
  fs::path folder;
  if (start && is_folder(*start)) {
    folder = *start;
  } else {
    const std::vector<UserDirShortcut> shortcuts = user_dir_shortcuts();
    const auto it = std::find_if(shortcuts.begin(), shortcuts.end(),
                                 [&](const UserDirShortcut& s) { return s.label == default_shortcut(mode); });
    if (it != shortcuts.end()) {
      folder = it->path;
    } else if (!shortcuts.empty()) {
      // The last shortcut is the home folder, which `user_dir_shortcuts` appends after the others;
      // the list is empty only when HOME is unset.
      folder = shortcuts.back().path;
    } else {
      folder = "/";
    }
  }
  FileBrowser browser;
  // Set before listing because a failed listing does not set it; the browser then shows this
  // folder with the message.
  browser.dir = folder;
  browser.mode = mode;
  list_directory(browser, folder);
  return browser;
}

// Returns the first entry for `key` that yields an absolute path; a relative or empty value is
// skipped and the search continues. Example: with home "/home/x", the line
// XDG_PICTURES_DIR="$HOME/Bilder" gives "/home/x/Bilder".
std::optional<fs::path> parse_user_dirs_entry(std::string_view text, std::string_view key, const fs::path& home) {
  size_t pos = 0;
  while (pos <= text.size()) {
    // The last line may lack a newline, in which case the end of the text closes it and the next
    // `pos` ends the loop.
    const size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    line = trim(line);
    // Requiring the equals sign right after the key rejects longer keys that merely begin with it.
    if (line.empty() || line.front() != '=') continue;
    std::string_view value = trim(line.substr(1));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    fs::path path;
    if (value.starts_with("$HOME") && value.size() >= 5) {
      // Leading slashes must go, since joining an absolute path would replace `home` instead of
      // extending it.
      std::string_view rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      path = home / std::string(rest);
    } else {
      path = std::string(value);
    }
    const std::string s = path.string();
    if (!s.empty() && s.front() == '/') return path;
  }
  return std::nullopt;
}

// Compares component by component and ignores empty ones, so "/home/x/" equals "/home/x". It works
// on the text alone: links and ".." are not resolved.
bool same_folder(const fs::path& a, const fs::path& b) {
  const auto parts = [](const fs::path& p) {
    std::vector<std::string> out;
    for (const fs::path& c : p) {
      if (!c.empty()) out.push_back(c.string());
    }
    return out;
  };
  return parts(a) == parts(b);
}

std::optional<fs::path> user_dir_if_exists(std::string_view text, const fs::path& home, std::string_view key,
                                           const std::vector<std::string_view>& fallbacks) {
  // In user-dirs.dirs a directory is switched off by pointing it at the home folder, so such an
  // entry is passed over and the fallback names are tried.
  const auto usable = [&](const fs::path& p) { return is_folder(p) && !same_folder(p, home); };
  if (std::optional<fs::path> named = parse_user_dirs_entry(text, key, home); named && usable(*named)) return named;
  for (std::string_view name : fallbacks) {
    const fs::path p = home / std::string(name);
    if (usable(p)) return p;
  }
  return std::nullopt;
}

// Tries the environment variable, then the user-dirs entry, then "Documents" under home. Unlike
// `user_dir_if_exists` it does not check that the folder exists, so callers must be ready for a
// missing one.
fs::path documents_dir() {
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && is_valid_utf8(env) && !trim_unicode_space(env).empty()) {
    return fs::path(env);
  }
  const char* raw = std::getenv("HOME");
  if (raw == nullptr || !is_valid_utf8(raw)) return fs::path(".");
  const fs::path home(raw);
  std::string text;
  // If the file cannot be read, `text` stays empty, no entry is found and the default below
  // applies.
  if (auto read = read_regular_file(home / ".config" / "user-dirs.dirs", 1u << 20)) text = std::move(read).value();
  if (auto named = parse_user_dirs_entry(text, "XDG_DOCUMENTS_DIR", home); named && !same_folder(*named, home)) {
    return *named;
  }
  return home / "Documents";
}

std::vector<UserDirShortcut> user_dir_shortcuts() {
  std::vector<UserDirShortcut> out;
  const char* raw = std::getenv("HOME");
  if (raw == nullptr) return out;
  const fs::path home(raw);
  std::string text;
  if (auto read = read_regular_file(home / ".config" / "user-dirs.dirs", 1u << 20)) text = std::move(read).value();
  if (auto p = user_dir_if_exists(text, home, "XDG_PICTURES_DIR", {"Bilder", "Pictures"})) out.push_back({kPictures, *p});
  if (auto p = user_dir_if_exists(text, home, "XDG_DOWNLOAD_DIR", {"Downloads"})) out.push_back({kDownloads, *p});
  if (auto p = user_dir_if_exists(text, home, "XDG_DESKTOP_DIR", {"Schreibtisch", "Desktop"})) out.push_back({kDesktop, *p});
  // Must stay last and unconditional: `new_file_browser` takes the final element as its fallback.
  out.push_back({kHome, home});
  return out;
}

}  // namespace tavrin
