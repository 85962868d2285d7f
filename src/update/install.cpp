/*
 * Finds out how the running copy was installed and brings a downloaded update to it accordingly.
 * The install kind decides the path: after the digest check an AppImage is copied, checked again,
 * backed up and swapped by a rename, while the other kinds that can be updated here only get the
 * desktop's opener started. Errors travel up as text, mostly translated, and the steps are ordered
 * so that a failure before the rename leaves the installed AppImage as it was.
 */
#include "update/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/text.h"
#include "i18n/i18n.h"
#include "net/url.h"
#include "update/download.h"

extern char** environ;

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// Unset, not valid UTF-8 and blank all count as absent, so an empty FLATPAK_ID does not make the
// copy a Flatpak.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !is_valid_utf8(v)) return std::nullopt;
  std::string_view t = trim_unicode_space(v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Copies src into a new file at dst (which must not exist), with src's permission bits,
// synced before it is closed. The error is the operating system's text.
Status<std::string> copy_new_file(const fs::path& src, const fs::path& dst) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return make_error(std::string(std::strerror(errno)));
  struct stat st {};
  ::fstat(in, &st);
  // O_EXCL makes an existing file or link at dst an error instead of being overwritten. The mode
  // given here is still cut by the umask, which is why fchmod follows once the data is written.
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    // Saved first, since close may change errno.
    int err = errno;
    ::close(in);
    return make_error(std::string(std::strerror(err)));
  }
  char buf[16384];
  int err = 0;
  while (true) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { err = errno; break; }
    if (n == 0) break;
    // A write may take less than it was offered: of 16384 bytes, if 10000 go out, the next round
    // offers the remaining 6384 from offset 10000.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) { err = errno; break; }
      off += w;
    }
    // The break on a write error leaves only the inner loop; this one ends the copy.
    if (err) break;
  }
  if (!err && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
  if (!err && ::fsync(out) != 0) err = errno;
  ::close(in);
  // Close can report a late write error, but an earlier error is kept because it is the first
  // cause.
  if (::close(out) != 0 && !err) err = errno;
  // A failed copy leaves the partial dst in place; removing it is up to the caller.
  if (err) return make_error(std::string(std::strerror(err)));
  return Unit{};
}

// Works in the order copy, check, backup, rename. The AppImage's own path is touched only by the
// rename, so each earlier return leaves the old program in use.
Status<std::string> replace_appimage(const fs::path& appimage, const fs::path& download, std::string_view digest) {
  fs::path folder = appimage.parent_path();
  if (folder.empty()) return make_error(std::string(tr("Konnte übergeordnetes Verzeichnis des AppImages nicht ermitteln.")));
  std::string name = utf8_lossy(appimage.filename().string());
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return make_error(std::string(tr("Ungültiger AppImage-Dateiname.")));
  }
  // The copy lies beside the AppImage because rename cannot cross file systems. For "a.AppImage"
  // and process 4711 it is "a.AppImage.new.4711".
  const fs::path fresh = folder / (name + ".new." + std::to_string(::getpid()));
  const fs::path backup = folder / (name + ".bak");
  ::unlink(fresh.c_str());  // a leftover of a run with the same process id
  if (auto copied = copy_new_file(download, fresh); !copied) {
    ::unlink(fresh.c_str());
    return make_error(format_named(tr("Konnte temporäre Update-Datei nicht schreiben: {e}"), {{"e", copied.error()}}));
  }
  ::chmod(fresh.c_str(), 0755);
  // What was copied is what was verified.
  auto copied_digest = file_sha256(fresh);
  if (!copied_digest || !digests_match(digest, *copied_digest)) {
    ::unlink(fresh.c_str());
    return make_error(format_named(tr("Konnte temporäre Update-Datei nicht schreiben: {e}"),
                                   {{"e", copied_digest ? std::string("checksum mismatch") : copied_digest.error()}}));
  }
  // The backup: an older one goes first; a folder in its place makes the copy fail.
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link here is removed and its target is left
  // alone. The path must be free because copy_new_file refuses an existing one.
  if (::lstat(backup.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(backup.c_str());
  if (auto saved = copy_new_file(appimage, backup); !saved) {
    ::unlink(fresh.c_str());
    return make_error(format_named(tr("Konnte Backup ({path}) nicht anlegen: {e}. Update abgebrochen, altes AppImage unverändert."),
                                   {{"path", backup}, {"e", saved.error()}}));
  }
  // The rename replaces the directory entry in one step, so the path names either the old or the
  // new file, and a process running the old one keeps it.
  if (::rename(fresh.c_str(), appimage.c_str()) != 0) {
    int err = errno;
    ::unlink(fresh.c_str());
    return make_error(format_named(tr("Konnte AppImage nicht atomar ersetzen: {e}. Altes AppImage bleibt unverändert."),
                                   {{"e", std::string(std::strerror(err))}}));
  }
  // Syncing the folder makes the rename itself durable. Failing to open it is no error, as the
  // swap has already happened.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  ::unlink(download.c_str());
  return Unit{};
}

}  // namespace

// The first match wins: Flatpak, then APPIMAGE, then the executable's folder. An AppImage is
// therefore recognised wherever its executable lies.
InstallKind detect_install_kind() {
  if (fs::exists("/.flatpak-info") || env_text("FLATPAK_ID")) return {InstallKind::Kind::Flatpak, {}};
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // With the link unreadable this relative name matches no system prefix, so the result is Local
  // unless APPIMAGE is set.
  if (ec) exe = "tavrin";
  if (auto appimage = env_text("APPIMAGE")) return {InstallKind::Kind::AppImage, *appimage};
  std::string text = utf8_lossy(exe.string());
  // rfind from position 0 is a prefix test: "/usr/bin/tavrin" matches, "/opt/usr/bin/tavrin" does
  // not and is Local.
  if (text.rfind("/usr/bin/", 0) == 0 || text.rfind("/usr/local/bin/", 0) == 0) {
    return {InstallKind::Kind::SystemPackage, exe};
  }
  return {InstallKind::Kind::Local, exe};
}

Status<std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  // The pointers refer into program and args, which outlive the call; the list must end with a
  // null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number instead of setting errno. A program that starts and
  // fails later is not noticed here.
  if (rc != 0) return make_error(std::string(std::strerror(rc)));
  try {
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the child stays a zombie until the program ends; it still runs.
  }
  return Unit{};
}

Status<std::string> apply_downloaded_update(const InstallKind& kind, const fs::path& file, std::string_view expected_digest) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return make_error(std::string(tr("Die heruntergeladene Datei existiert nicht mehr.")));
  // Flatpak is turned away before the hashing, and the file is left in place.
  if (kind.kind == InstallKind::Kind::Flatpak) {
    return make_error(std::string(tr("Die Flatpak-Version wird über die Software-Verwaltung aktualisiert.")));
  }
  // The file sat in the cache since it was verified: it must still be what was verified.
  auto digest = file_sha256(file);
  // A file that could not be hashed is kept; only a proven mismatch deletes it.
  if (!digest) return make_error(std::move(digest).error());
  if (!digests_match(expected_digest, *digest)) {
    ::unlink(file.c_str());
    return make_error(format_named(tr("Integritätsprüfung fehlgeschlagen für '{asset_name}': Erwartet {expected_hash}, "
                                      "berechnet {actual_hash}. Datei wurde gelöscht."),
                                   {{"asset_name", utf8_lossy(file.filename().string())},
                                    {"expected_hash", expected_digest},
                                    {"actual_hash", *digest}}));
  }
  switch (kind.kind) {
    case InstallKind::Kind::SystemPackage:
      // Success means only that the opener was started, so the file must stay in the cache for it
      // to read.
      if (auto started = spawn_detached("xdg-open", {file.string()}); !started) {
        return make_error(format_named(tr("Konnte xdg-open nicht ausführen: {e}"), {{"e", started.error()}}));
      }
      return Unit{};
    case InstallKind::Kind::Local:
      if (file.parent_path().empty()) return make_error(format_named(tr("Konnte xdg-open nicht ausführen: {e}"), {{"e", "no folder"}}));
      // A local copy gets the folder opened, not the file, and the user does the replacing.
      if (auto started = spawn_detached("xdg-open", {file.parent_path().string()}); !started) {
        return make_error(format_named(tr("Konnte xdg-open nicht ausführen: {e}"), {{"e", started.error()}}));
      }
      return Unit{};
    case InstallKind::Kind::AppImage:
      return replace_appimage(kind.path, file, expected_digest);
    case InstallKind::Kind::Flatpak:
      break;
  }
  return Unit{};
}

bool may_open(std::string_view target) {
  if (target.empty()) return false;
  if (target[0] == '/') {
    std::error_code ec;
    // The error code form turns a missing or unreadable path into false instead of an exception.
    // Plain files are refused as well.
    return fs::is_directory(fs::path(std::string(target)), ec);
  }
  auto url = net::parse_url(target);
  return url && url->scheme == "https";
}

Status<std::string> open_with_desktop(std::string_view target) {
  if (!may_open(target)) return make_error("refused: " + std::string(target));
  return spawn_detached("xdg-open", {std::string(target)});
}

}  // namespace tavrin
