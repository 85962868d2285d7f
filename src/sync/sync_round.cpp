#include "sync/sync_round.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "base/text.h"
#include "i18n/i18n.h"
#include "storage/fs_ops.h"
#include "storage/read_file.h"
#include "sync/id_counters.h"
#include "sync/local_scan.h"
#include "sync/sync_decisions.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

using Step = Status<NextcloudError>;

NextcloudError round_stop(std::string text) { return nextcloud_error(NextcloudErrorKind::Other, std::move(text)); }

// Characters a report prints as \u{…}: controls and the invisible format characters.
bool is_unprintable(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

std::string quoted_path(std::string_view path) {
  const std::string text = utf8_lossy(path);
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t len = utf8_decode(text, i, cp);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_unprintable(cp)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(text, i, len);
        }
    }
    i += len;
  }
  return out + "\"";
}

bool has_prefix(std::string_view path, std::string_view prefix) { return path.starts_with(prefix); }

// A listing of `folder` must name its direct members only; anything else means the server's
// idea of the folder is not ours, and nothing may be decided from it.
std::optional<std::string> entry_outside(std::string_view folder, const std::vector<DavEntry>& entries) {
  const std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
  for (const DavEntry& e : entries) {
    const bool inside = has_prefix(e.path, prefix) && e.path.size() > prefix.size() &&
                        e.path.find('/', prefix.size()) == std::string::npos;
    if (!inside) return e.path;
  }
  return std::nullopt;
}

bool tracks_notebooks(const SyncState& state) {
  return std::any_of(state.files.begin(), state.files.end(),
                     [](const auto& entry) { return entry.first.find('/') != std::string::npos; });
}

// Whether the state knows of anything deeper than the direct content of `folder`.
bool has_recorded_subfolder(const SyncState& state, const std::string& folder) {
  const std::string prefix = folder + "/";
  auto dir = state.dirs.lower_bound(prefix);
  if (dir != state.dirs.end() && has_prefix(dir->first, prefix)) return true;
  for (auto it = state.files.lower_bound(prefix); it != state.files.end() && has_prefix(it->first, prefix); ++it) {
    if (it->first.find('/', prefix.size()) != std::string::npos) return true;
  }
  return false;
}

NextcloudError outside_error(const std::string& path) {
  return round_stop(format_named(
      tr("Der Server meldet {path} außerhalb des Ordners. Zur Sicherheit wird nichts gelöscht."), {{"path", path}}));
}

// The folders on the stack and everything below them, one listing per folder. Where a folder's
// ETag covers only its direct content (Apache's mod_dav: the folder's own size and time, which
// a file added to a subfolder leaves as it was), only a folder without subfolders is reused
// when its ETag is unchanged; one with subfolders is listed, and each subfolder is judged by
// the ETag that listing gives it. Where the server's folder ETags change with everything below
// them, every folder whose ETag is unchanged is reused with its whole subtree.
Step walk_folders(SyncRound& round, std::vector<DavEntry> stack) {
  const SyncState& state = round.state;
  const bool subtree_etags = state.server.subtree_etags == true;
  while (!stack.empty()) {
    DavEntry e = std::move(stack.back());
    stack.pop_back();
    if (!sync_path_in_scope(e.path, round.options.notebook_filter)) continue;
    if (!e.is_dir) {
      if (is_synced_file(e.path)) round.remote_files[e.path] = e.etag;
      continue;
    }
    if (!is_synced_dir(e.path)) continue;
    auto known = state.dirs.find(e.path);
    if (known != state.dirs.end() && !e.etag.empty() && same_etag(known->second, e.etag) &&
        (subtree_etags || !has_recorded_subfolder(state, e.path))) {
      const std::string prefix = e.path + "/";
      for (auto it = state.files.lower_bound(prefix); it != state.files.end() && has_prefix(it->first, prefix); ++it) {
        round.remote_files[it->first] = it->second.etag;
      }
      for (auto it = state.dirs.lower_bound(prefix); it != state.dirs.end() && has_prefix(it->first, prefix); ++it) {
        round.new_dirs[it->first] = it->second;
      }
      round.new_dirs[e.path] = e.etag;
      continue;
    }
    auto listed = round.store.list(e.path);
    if (!listed) return make_error(std::move(listed).error());
    if (!listed->has_value()) continue;
    if (auto outside = entry_outside(e.path, **listed)) return make_error(outside_error(*outside));
    for (DavEntry& child : **listed) stack.push_back(std::move(child));
    round.new_dirs[e.path] = e.etag;
  }
  return Unit{};
}

std::string_view parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The server tree from one listing of every depth. An entry counts only when every folder
// above it is a synchronised folder of the listing. A folder that shows nothing below it while
// the state knows of content there is listed on its own: a server that took the depth for 1
// must not make a whole notebook look deleted.
Step take_tree(SyncRound& round, std::vector<DavEntry> entries) {
  std::set<std::string, std::less<>> dirs;
  for (const DavEntry& e : entries) {
    if (e.path.empty() || e.path.front() == '/' || e.path.back() == '/') return make_error(outside_error(e.path));
    if (e.is_dir) dirs.insert(e.path);
  }
  const auto inside_synced_dirs = [&](std::string_view path) {
    for (std::string_view p = parent_of(path); !p.empty(); p = parent_of(p)) {
      if (!dirs.contains(p) || !is_synced_dir(p)) return false;
    }
    return true;
  };
  std::set<std::string> filled;  // folders with something listed below them
  for (const DavEntry& e : entries) {
    if (!sync_path_in_scope(e.path, round.options.notebook_filter) || !inside_synced_dirs(e.path)) continue;
    for (std::string_view p = parent_of(e.path); !p.empty(); p = parent_of(p)) filled.emplace(p);
    if (e.is_dir) {
      if (is_synced_dir(e.path)) round.new_dirs[e.path] = e.etag;
    } else if (is_synced_file(e.path)) {
      round.remote_files[e.path] = e.etag;
    }
  }
  std::vector<DavEntry> unsure;
  for (const DavEntry& e : entries) {
    if (!e.is_dir || !round.new_dirs.contains(e.path) || filled.contains(e.path)) continue;
    const std::string prefix = e.path + "/";
    auto known = round.state.files.lower_bound(prefix);
    if (known != round.state.files.end() && has_prefix(known->first, prefix)) {
      round.new_dirs.erase(e.path);
      unsure.push_back(e);
    }
  }
  return walk_folders(round, std::move(unsure));
}

// Step 3: the server tree: one listing of every depth where the server serves that and
// nothing better is known, else the root and the folders below it one by one. False in
// `exists` when the server folder is missing.
Step walk_server(SyncRound& round, bool& exists) {
  ServerTraits& server = round.state.server;
  if (server.subtree_etags != true && server.depth_infinity != false) {
    auto tree = round.store.list_tree("");
    if (!tree) return make_error(std::move(tree).error());
    // Folders without anything below them: the server took the depth for 1 (a notebook folder
    // always holds its manifest).
    const auto shallow = [](const std::vector<DavEntry>& entries) {
      const auto deep = [](const DavEntry& e) { return e.path.find('/') != std::string::npos; };
      return std::none_of(entries.begin(), entries.end(), deep) &&
             std::any_of(entries.begin(), entries.end(), [](const DavEntry& e) { return e.is_dir; });
    };
    if (tree->served && !tree->entries) {
      exists = false;  // a missing folder says nothing about the depth
      return Unit{};
    }
    if (tree->served && !shallow(*tree->entries)) {
      server.depth_infinity = true;
      exists = true;
      return take_tree(round, std::move(*tree->entries));
    }
    server.depth_infinity = false;
  }
  auto root = round.store.list("");
  if (!root) return make_error(std::move(root).error());
  exists = root->has_value();
  if (!exists) return Unit{};
  if (auto outside = entry_outside("", **root)) return make_error(outside_error(*outside));
  return walk_folders(round, std::move(**root));
}

// Whether local_root/name is there as a folder; a look-up that fails for another reason than
// absence counts as there, so that nothing is deleted on its account.
bool local_folder_present(const SyncRound& round, const std::string& name) {
  if (covered_by_unreadable(round.unreadable, name)) return true;
  struct stat st;
  if (::stat(local_path(round.local_root, name).c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
  return S_ISDIR(st.st_mode);
}

template <class Map>
void erase_under(Map& map, const std::string& folder) {
  const std::string prefix = folder + "/";
  for (auto it = map.begin(); it != map.end();) {
    if (it->first == folder || has_prefix(it->first, prefix)) it = map.erase(it);
    else ++it;
  }
}

void erase_under(std::set<std::string>& set, const std::string& folder) {
  const std::string prefix = folder + "/";
  std::erase_if(set, [&](const std::string& p) { return p == folder || has_prefix(p, prefix); });
}

// Whether the server's folder still holds exactly what the round took it to hold: its direct
// entries, each with the ETag the round knows, and the same checked for every subfolder.
Result<bool, NextcloudError> holds_what_round_saw(SyncRound& round, const std::string& folder) {
  auto listed = round.store.list(folder);
  if (!listed) return make_error(std::move(listed).error());
  if (!*listed) return false;
  const std::string prefix = folder + "/";
  size_t known = 0;
  for (const auto& [path, etag] : round.remote_files) {
    if (has_prefix(path, prefix) && path.find('/', prefix.size()) == std::string::npos) ++known;
  }
  for (const auto& [path, etag] : round.new_dirs) {
    if (has_prefix(path, prefix) && path.find('/', prefix.size()) == std::string::npos) ++known;
  }
  if ((*listed)->size() != known) return false;
  for (const DavEntry& e : **listed) {
    const auto& map = e.is_dir ? round.new_dirs : round.remote_files;
    auto it = map.find(e.path);
    if (it == map.end() || !same_etag(it->second, e.etag)) return false;
    if (e.is_dir) {
      auto inner = holds_what_round_saw(round, e.path);
      if (!inner || !*inner) return inner;
    }
  }
  return true;
}

// The server folder nb, deleted only as the round saw it. The delete is conditioned on the
// folder's ETag; where that ETag does not cover the folder's subfolders (Apache's is the
// folder's own size and time), the folder's content is listed afresh right before, down to
// the last subfolder, and compared with what the round saw. Without an ETag it goes file by
// file with each file's ETag (the then empty folders stay). False when the server changed.
Result<bool, NextcloudError> delete_server_folder(SyncRound& round, const std::string& nb) {
  const std::string etag = round.new_dirs[nb];
  if (!etag.empty()) {
    auto unchanged = holds_what_round_saw(round, nb);
    if (!unchanged) return make_error(std::move(unchanged).error());
    if (!*unchanged) return false;
    Status<NextcloudError> deleted = round.store.del(nb, etag);
    if (deleted) return true;
    if (deleted.error().kind == NextcloudErrorKind::Changed) return false;
    return make_error(std::move(deleted).error());
  }
  const std::string prefix = nb + "/";
  for (const auto& [path, file_etag] : round.remote_files) {
    if (!has_prefix(path, prefix)) continue;
    Status<NextcloudError> deleted = round.store.del(path, file_etag);
    if (deleted) continue;
    if (deleted.error().kind == NextcloudErrorKind::Changed) return false;
    return make_error(std::move(deleted).error());
  }
  return true;
}

// Step 7: notebook folders that vanished as a whole on one side.
Step settle_notebook_folders(SyncRound& round) {
  std::vector<std::string> folders = top_level_folders(round.state);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& nb : folders) {
    const std::string prefix = nb + "/";
    const bool local = local_folder_present(round, nb);
    const bool remote = round.new_dirs.count(nb) != 0;
    if (local == remote) continue;
    if (!local) {
      std::set<std::pair<std::string, std::string>> listed, recorded;
      for (const auto& [path, etag] : round.remote_files) {
        if (has_prefix(path, prefix)) listed.emplace(path, std::string(opaque_etag(etag)));
      }
      for (const auto& [path, f] : round.state.files) {
        if (has_prefix(path, prefix)) recorded.emplace(path, std::string(opaque_etag(f.etag)));
      }
      if (listed == recorded && !round.options.read_only) {
        auto deleted = delete_server_folder(round, nb);
        if (!deleted) return make_error(std::move(deleted).error());
        if (*deleted) {
          erase_under(round.remote_files, nb);
          erase_under(round.new_dirs, nb);
          erase_under(round.server_folders, nb);
          ++round.report.deleted_remote;
        } else {
          // Changed meanwhile: the folder comes back down, listed afresh next round.
          erase_under(round.new_dirs, nb);
        }
      }
      forget_folder_state(round.state, nb);
      continue;
    }
    bool changed = false;
    for (auto it = round.local_files.lower_bound(prefix); it != round.local_files.end() && has_prefix(it->first, prefix);
         ++it) {
      auto s = round.state.files.find(it->first);
      if (s == round.state.files.end() || s->second.hash != it->second.hash) {
        changed = true;
        break;
      }
    }
    // The window may have opened this notebook since the round began.
    const std::optional<std::string> open_now =
        round.options.editing_now ? round.options.editing_now().open_notebook : round.options.open_notebook;
    if (!changed && round.options.open_notebook != nb && open_now != nb) {
      const std::string name = nb + "_" + std::to_string(now_unix_seconds());
      if (move_to_trash(round.local_root, local_path(round.local_root, nb), name)) {
        erase_under(round.local_files, nb);
        ++round.report.deleted_local;
      }
    }
    forget_folder_state(round.state, nb);
  }
  return Unit{};
}

// After pages of nb were sent or written: its manifest's counters above every id in its pages,
// written only over the manifest as it was just read, and sent up at once when it was in step.
Step raise_id_counters(SyncRound& round, const std::string& nb) {
  const std::string path = nb + "/manifest.json";
  // A read-only share's manifest is the owner's: a local change would never leave the device.
  if (round.options.read_only || is_held_now(round.options, path)) return Unit{};
  auto bytes = read_regular_file(local_path(round.local_root, path), kMaxSyncedFileBytes);
  if (!bytes) return Unit{};
  const std::optional<std::string> raised = raised_manifest(*bytes, notebook_ids(local_path(round.local_root, nb)));
  if (!raised) return Unit{};
  const std::string old_hash = sync_sha256_hex(*bytes);
  auto written = write_local_if_unchanged(round.local_root, path, *raised, old_hash);
  if (!written) return make_error(std::move(written).error());
  if (!*written) return Unit{};
  auto s = round.state.files.find(path);
  if (s == round.state.files.end() || s->second.hash != old_hash) return Unit{};
  const std::string etag = s->second.etag;
  return upload_file(round, path, etag);
}

}  // namespace

std::string report_text(const Report& report) {
  std::string out = "Report { downloaded: [";
  for (size_t i = 0; i < report.downloaded.size(); ++i) {
    if (i) out += ", ";
    out += quoted_path(report.downloaded[i]);
  }
  out += "], uploaded: " + std::to_string(report.uploaded);
  out += ", deleted_local: " + std::to_string(report.deleted_local);
  out += ", deleted_remote: " + std::to_string(report.deleted_remote);
  out += ", conflicts: " + std::to_string(report.conflicts);
  out += ", merged: " + std::to_string(report.merged);
  out += ", deferred: " + std::to_string(report.deferred);
  return out + " }";
}

bool is_held_path(const RoundOptions& options, std::string_view path) {
  const size_t slash = path.find('/');
  return options.editing && slash != std::string_view::npos && options.open_notebook &&
         path.substr(0, slash) == *options.open_notebook;
}

bool is_held_now(const RoundOptions& options, std::string_view path) {
  if (!options.editing_now) return is_held_path(options, path);
  const EditingNow now = options.editing_now();
  RoundOptions fresh;
  fresh.open_notebook = now.open_notebook;
  fresh.editing = now.editing;
  return is_held_path(fresh, path);
}

Result<Report, NextcloudError> sync_once(RemoteStore& store, const fs::path& local_root, SyncState& state,
                                         const RoundOptions& options) {
  // 1-2: the local root; a missing one while files are tracked may be an unmounted drive.
  std::error_code ec;
  if (!state.files.empty() && !fs::is_directory(local_root, ec)) {
    return make_error(round_stop(format_named(tr("Der Speicherort {dir} fehlt. Zur Sicherheit wird nichts gelöscht."),
                                              {{"dir", local_root.string()}})));
  }
  if (!fs::exists(local_root, ec)) {
    Status<IoError> made = create_dir_all(local_root);
    if (!made) return make_error(round_stop(made.error().display()));
  }
  (void)::chmod(local_root.c_str(), 0700);

  SyncRound round{store, local_root, state, options, {}, {}, {}, {}, {}, {}, std::nullopt, false};
  bool server_exists = false;
  if (Step walked = walk_server(round, server_exists); !walked) return make_error(std::move(walked).error());

  scan_local_tree(local_root, "", state, options.notebook_filter, round.local_files, &round.unreadable);

  // A side that shows nothing while notebooks are tracked is more likely an unmounted drive or
  // a server answering for another folder than a library deleted to the last file.
  // A share's round leaves that judgement to the shares pass, which knows whether the share is
  // still there.
  if (!options.notebook_filter && tracks_notebooks(state)) {
    if (round.local_files.empty() && round.unreadable.empty()) {
      return make_error(round_stop(format_named(
          tr("Der Speicherort {dir} ist leer, obwohl Notizbücher abgeglichen werden. Zur Sicherheit wird nichts gelöscht."),
          {{"dir", local_root.string()}})));
    }
    if (server_exists && round.remote_files.empty()) {
      return make_error(round_stop(std::string(
          tr("Der Ordner „tavrin“ auf dem Server ist leer, obwohl Notizbücher abgeglichen werden. Zur Sicherheit wird "
             "nichts gelöscht."))));
    }
  }

  if (!server_exists) {
    if (!state.files.empty() && !round.local_files.empty()) {
      return make_error(round_stop(std::string(
          tr("Der Ordner „tavrin“ auf dem Server fehlt. Zur Sicherheit wird nichts gelöscht – zum erneuten Hochladen "
             "die Verbindung trennen und neu verbinden."))));
    }
    if (Step made = store.mkcol(""); !made) return make_error(std::move(made).error());
  }

  for (const auto& [folder, _] : round.new_dirs) round.server_folders.insert(folder);
  if (Step settled = settle_notebook_folders(round); !settled) return make_error(std::move(settled).error());
  state.dirs.clear();

  std::set<std::string> paths;
  for (const auto& [p, _] : round.local_files) paths.insert(p);
  for (const auto& [p, _] : round.remote_files) paths.insert(p);
  for (const auto& [p, _] : state.files) paths.insert(p);
  std::set<std::string> touched;  // notebooks whose pages this round sent or wrote
  for (const std::string& path : paths) {
    const uint64_t uploaded = round.report.uploaded;
    const size_t downloaded = round.report.downloaded.size();
    if (Step handled = sync_path(round, path); !handled) return make_error(std::move(handled).error());
    const size_t slash = path.find('/');
    if (slash != std::string::npos && is_page_file_path(path) &&
        (round.report.uploaded != uploaded || round.report.downloaded.size() != downloaded)) {
      touched.insert(path.substr(0, slash));
    }
  }
  for (const std::string& nb : touched) {
    if (Step raised = raise_id_counters(round, nb); !raised) return make_error(std::move(raised).error());
  }

  state.dirs = std::move(round.new_dirs);
  prune_sync_base(local_root, state);
  return std::move(round.report);
}

}  // namespace tavrin
