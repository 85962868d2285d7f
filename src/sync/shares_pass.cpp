/*
 * Reads the account's own and received shares from the server, runs one sync round per received
 * folder and fills the share overview. Received entries are grouped by item, then every group gets
 * its local folder name, then the groups are synchronised one by one, and last the folders no
 * group claims are moved to the trash. That order matters: a name depends on those taken by
 * earlier groups, and the trash step takes the finished set of names as the list of what is still
 * shared. Between passes, the marker in a folder tells whose share it is, and a state file per
 * folder name under the data folder keeps what the rounds recorded.
 */
#include "sync/shares_pass.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "storage/assets.h"
#include "storage/atomic_write.h"
#include "storage/paths.h"
#include "sync/dav_client.h"
#include "sync/local_scan.h"
#include "sync/share_ops.h"
#include "sync/sync_state.h"

namespace tavrin {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSharePrefix = "@share-";
constexpr std::string_view kSharesStateFolder = "nextcloud-shares";
// The closing slash belongs to the test: "/tavrin/Mathe" passes, "/tavrin2/Mathe" does not.
constexpr std::string_view kOwnSharesRoot = "/tavrin/";
constexpr uint32_t kUpdatePermission = 2;

// The received entries that stand for one item on the server. An entry without an item source
// is its own item: its key is its id, kept apart from item sources of the same text.
struct ShareGroup {
  // The item source, or the share id when by_id is set. The two together identify the group, so
  // item source "7" and id "7" stay separate.
  std::string key;
  bool by_id = false;
  // The entry whose server path, owner and permissions the pass works with.
  OcsShare kept;
  // Ids of all entries in the group, also of those not kept, because an older local folder may
  // carry the name of any of them.
  std::vector<std::string> ids;
  // Empty until sync_shares assigns it; adopt_folders_named_by_id may still change it.
  std::string folder;
};

// Tests one bit of the mask: 19 & 2 is 2 and grants updating, 17 & 2 is 0 and does not.
bool grants_update(const OcsShare& share) { return (share.permissions & kUpdatePermission) != 0; }

std::vector<OcsShare> share_list(const JsonValue& data) {
  std::vector<OcsShare> list;
  if (!data.is_array()) return list;
  for (const JsonValue& element : data.array) {
    if (auto share = parse_share(element)) list.push_back(std::move(*share));
  }
  return list;
}

std::map<std::string, std::vector<OwnShare>> own_shares_of(const std::vector<OcsShare>& shares) {
  std::map<std::string, std::vector<OwnShare>> own;
  for (const OcsShare& s : shares) {
    if (!s.is_folder || !s.path.starts_with(kOwnSharesRoot)) continue;
    const std::string notebook = s.path.substr(kOwnSharesRoot.size());
    // Only a folder directly below the root counts as a notebook: "/tavrin/Mathe" gives "Mathe",
    // while "/tavrin/" leaves an empty name and "/tavrin/Mathe/assets" still holds a slash, so
    // both are skipped.
    if (notebook.empty() || notebook.find('/') != std::string::npos) continue;
    own[notebook].push_back(OwnShare{s.id, s.share_with_displayname.empty() ? s.share_with : s.share_with_displayname,
                                     s.share_type == 1});
  }
  return own;
}

// One item can arrive in several entries, which would otherwise mean several rounds on the same
// server folder. The map also makes the order of the groups independent of the order of the reply,
// so the choice of who gets a plain name first in folder_of_group stays stable.
std::vector<ShareGroup> group_received(const std::vector<OcsShare>& shares) {
  std::map<std::pair<std::string, bool>, ShareGroup> groups;  // byte order of keys
  for (const OcsShare& s : shares) {
    if (!s.is_folder) continue;
    const bool by_id = s.item_source.empty();
    const std::string& key = by_id ? s.id : s.item_source;
    auto [it, fresh] = groups.try_emplace({key, by_id});
    ShareGroup& g = it->second;
    if (fresh) {
      g.key = key;
      g.by_id = by_id;
      g.kept = s;
    } else if (grants_update(s) && !grants_update(g.kept)) {
      // The first entry that grants updating wins and is not replaced again: permissions 1, 19, 31
      // in this order keep the entry with 19.
      g.kept = s;
    }
    g.ids.push_back(s.id);
  }
  std::vector<ShareGroup> list;
  for (auto& [key, g] : groups) list.push_back(std::move(g));
  return list;
}

// A failed look counts as no folder instead of throwing.
bool is_folder_there(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool anything_there(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string owner_name_of(const OcsShare& s) { return s.displayname_owner.empty() ? s.uid_owner : s.displayname_owner; }

// The group's own folder. Its plain name is share_folder_name of the key; a key that loses
// characters to that rule, a name an earlier group of this pass took, or a folder there whose
// marker names another owner, gives the name a digest of the key and owner instead, so that
// each item keeps one folder of its own from pass to pass.
std::string folder_of_group(const ShareGroup& g, const fs::path& root, const std::set<std::string>& taken) {
  const std::string plain = share_folder_name(g.key);
  // Compares lengths to see whether a character was dropped: key "42" gives "@share-42", 9 = 7 +
  // 2, but "a/b" gives "@share-ab", 9 instead of 7 + 3.
  const bool keeps_every_character = plain.size() == kSharePrefix.size() + g.key.size();
  const std::optional<ShareMarker> there = read_share_marker(root / plain);
  // A folder without a readable marker is not foreign, nor is one of the same owner.
  const bool foreign = there && there->owner != g.kept.uid_owner;
  if (keeps_every_character && !taken.contains(plain) && !foreign) return plain;
  // The prefix keeps an id and an item source of the same text from giving the same digest.
  const std::string identity = (g.by_id ? "id:" : "item:") + g.key + "\n" + g.kept.uid_owner;
  // The dot is a character share_folder_name drops, so a name with a digest can never equal the
  // plain name of another key.
  return plain + "." + hex_digest(sha256(identity)).substr(0, 12);
}

fs::path share_state_file(const fs::path& data, std::string_view folder) {
  return data / kSharesStateFolder / (std::string(folder) + ".json");
}

void remove_share_state(const fs::path& data, std::string_view folder) {
  std::error_code ec;
  fs::remove(share_state_file(data, folder), ec);
}

// Uploads and remote deletions leave local files alone. Merges need no test of their own, since a
// merged path is also listed in downloaded.
bool report_changed_files(const Report& r) { return !r.downloaded.empty() || r.deleted_local > 0 || r.conflicts > 0; }

bool report_has_counts(const Report& r) {
  return !r.downloaded.empty() || r.uploaded > 0 || r.deleted_local > 0 || r.deleted_remote > 0 || r.conflicts > 0 ||
         r.merged > 0 || r.deferred > 0;
}

// Step 6: a folder an earlier pass named after one of the group's share ids takes the group's
// name, unless it is open in the window (then the group keeps using it for this pass).
void adopt_folders_named_by_id(ShareGroup& g, const fs::path& root, const fs::path& data,
                               const std::optional<std::string>& open_notebook) {
  std::vector<std::string> candidates;
  for (const std::string& id : g.ids) {
    const std::string candidate = share_folder_name(id);
    if (candidate == g.folder) continue;
    const std::optional<ShareMarker> marker = read_share_marker(root / candidate);
    // The name alone proves nothing, as "@share-42" may also stem from item source 42. The marker
    // must name this very share id.
    if (marker && marker->share_id == id) candidates.push_back(candidate);
  }
  for (const std::string& c : candidates) {
    // Checked for all candidates before the first rename, so that an open folder is neither moved
    // nor left beside a second folder of the same item.
    if (open_notebook == c) {
      g.folder = c;
      return;
    }
  }
  for (const std::string& c : candidates) {
    // Never renames onto something that exists. After one successful rename the target is taken,
    // so further candidates stay where they are, and trash_vanished_shares collects them unless
    // another group uses the name or they are open.
    if (anything_there(root / g.folder)) continue;
    std::error_code ec;
    fs::rename(root / c, root / g.folder, ec);
    if (ec) continue;
    std::printf("[Nextcloud] %s → %s\n", c.c_str(), g.folder.c_str());
    // The state is filed under the folder name, and sync_group loads it by the group's new name.
    remove_share_state(data, c);
  }
}

// Step 8 for one group; true when local files changed.
bool sync_group(const ShareGroup& g, const Account& account, const fs::path& root, const fs::path& data,
                const RoundOptions& main_options, const SharesPassParts& parts,
                std::map<std::string, std::string>& incoming) {
  auto store = parts.make_store(account, g.kept.path, g.folder);
  // Giving up here does not endanger a local folder: its name is already in the set of current
  // folders, so it is not trashed.
  if (!store) return false;
  if (!is_folder_there(root / g.folder)) {
    // A received folder that is no notebook gets no local folder.
    auto listing = parts.list_share_root(account, g.kept.path);
    if (!listing || !*listing) return false;
    bool notebook = false;
    for (const DavEntry& e : **listing) notebook = notebook || e.path == "manifest.json";
    if (!notebook) return false;
  }
  const fs::path state_file = share_state_file(data, g.folder);
  SyncState state = load_sync_state(state_file, root, account.server + "/" + account.user_id + "/share/" + g.folder);
  RoundOptions options;
  options.open_notebook = main_options.open_notebook;
  options.editing = main_options.editing;
  options.editing_now = main_options.editing_now;
  options.notebook_filter = g.folder;
  // With read_only set, upload_file and delete_remote_file return at once, leaving the server and
  // the file's record as they are.
  options.read_only = !grants_update(g.kept);

  bool changed = false;
  auto result = parts.round(**store, root, state, options);
  if (!result) {
    std::fprintf(stderr, "[Nextcloud] %s: %s\n", g.folder.c_str(), nextcloud_error_message(result.error()).c_str());
  } else {
    changed = report_changed_files(*result);
    if (report_has_counts(*result)) std::printf("[Nextcloud] %s: %s\n", g.folder.c_str(), report_text(*result).c_str());
  }
  std::error_code ec;
  fs::create_directories(data / kSharesStateFolder, ec);
  if (!ec) ::chmod((data / kSharesStateFolder).c_str(), 0700);
  // Saved after a failed round too, because the state may already record files finished before the
  // error. If the folder could not be created, that shows up here as a failed save.
  if (auto saved = save_sync_state(state, state_file); !saved) {
    std::fprintf(stderr, "[Nextcloud] Sync-Stand nicht gespeichert: %s\n", saved.error().c_str());
  }

  if (is_folder_there(root / g.folder)) {
    const ShareMarker marker{g.kept.id, g.kept.uid_owner, owner_name_of(g.kept), options.read_only};
    // Written after the round, which may have just created the folder. A missing marker compares
    // unequal as well, and a change of id, owner or rights rewrites it.
    if (read_share_marker(root / g.folder) != marker) {
      (void)write_atomic(root / g.folder / kShareMarkerFile, share_marker_json(marker));
      changed = true;
    }
    incoming[g.folder] = marker.owner_name;
  }
  return changed;
}

// Step 9: "@share-" folders with a marker that no current share uses go to the trash.
bool trash_vanished_shares(const fs::path& root, const fs::path& data, const std::set<std::string>& current,
                           const std::optional<std::string>& open_notebook) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return false;
  // Names are collected first and moved afterwards, so the folder is not changed while it is being
  // iterated.
  std::vector<std::string> vanished;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!is_valid_utf8(name) || !name.starts_with(kSharePrefix) || current.contains(name) || open_notebook == name) {
      continue;
    }
    if (read_share_marker(entry.path())) vanished.push_back(name);
  }
  bool changed = false;
  for (const std::string& name : vanished) {
    // The time keeps apart trash entries of a share that vanishes more than once. After a failed
    // move, folder and state stay for a later pass.
    if (!move_to_trash(root, root / name, name + "_" + std::to_string(now_unix_seconds()))) continue;
    std::printf("[Nextcloud] %s: nicht mehr geteilt, in den Papierkorb\n", name.c_str());
    remove_share_state(data, name);
    changed = true;
  }
  return changed;
}

std::string without_leading_slash(const std::string& path) {
  return path.starts_with('/') ? path.substr(1) : path;
}

}  // namespace

// Slashes, dots and non-ASCII bytes are dropped, so the result is a single path component.
// Different keys can meet: "a.b" and "ab" both give "@share-ab", which folder_of_group resolves.
std::string share_folder_name(std::string_view key) {
  std::string name(kSharePrefix);
  for (char c : key) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (keep) name.push_back(c);
  }
  return name;
}

SharesPassParts shares_pass_parts() {
  SharesPassParts parts;
  parts.data_folder = [] { return data_dir(); };
  parts.list_shares = [](const Account& account, const std::string& path) {
    return ocs_request(account, "GET", path, {});
  };
  parts.make_store = [](const Account& account, const std::string& path,
                        const std::string& folder) -> Result<std::unique_ptr<RemoteStore>, NextcloudError> {
    auto client = dav_url(account, without_leading_slash(path));
    if (!client) return make_error(std::move(client).error());
    return std::unique_ptr<RemoteStore>(std::make_unique<SharedFolderStore>(std::move(client).value(), folder));
  };
  parts.list_share_root = [](const Account& account, const std::string& path)
      -> Result<std::optional<std::vector<DavEntry>>, NextcloudError> {
    auto client = dav_url(account, without_leading_slash(path));
    if (!client) return make_error(std::move(client).error());
    // The empty path lists the shared folder itself, so a notebook's manifest appears there as
    // plain "manifest.json".
    return client->list("");
  };
  parts.round = [](RemoteStore& store, const fs::path& root, SyncState& state, const RoundOptions& options) {
    return sync_once(store, root, state, options);
  };
  return parts;
}

bool sync_shares(const Account& account, const fs::path& local_root, const RoundOptions& options,
                 ShareOverview& overview) {
  return sync_shares(account, local_root, options, overview, shares_pass_parts());
}

bool sync_shares(const Account& account, const fs::path& root, const RoundOptions& options, ShareOverview& overview,
                 const SharesPassParts& parts) {
  const std::string base(kOcsSharingPath);
  auto own = parts.list_shares(account, base + "/shares");
  if (!own) {
    std::fprintf(stderr, "[Nextcloud] Freigaben nicht gelesen: %s\n", nextcloud_error_message(own.error()).c_str());
    return false;
  }
  // Stored before the second request, so the own shares are fresh even when the received ones
  // cannot be read.
  overview.own_shares = own_shares_of(share_list(*own));
  auto received = parts.list_shares(account, base + "/shares?shared_with_me=true");
  if (!received) {
    std::fprintf(stderr, "[Nextcloud] Freigaben nicht gelesen: %s\n",
                 nextcloud_error_message(received.error()).c_str());
    // An unread list must not pass for an empty one: with no groups, trash_vanished_shares would
    // move the marked share folders to the trash.
    return false;
  }
  const std::optional<fs::path> data = parts.data_folder();
  if (!data) return false;

  std::vector<ShareGroup> groups = group_received(share_list(*received));
  std::set<std::string> folders;
  for (ShareGroup& g : groups) {
    g.folder = folder_of_group(g, root, folders);
    adopt_folders_named_by_id(g, root, *data, options.open_notebook);
    // Inserted after the adoption, which may have switched the group to the open folder's name.
    folders.insert(g.folder);
  }

  bool changed = false;
  std::map<std::string, std::string> incoming;
  // The call stands left of the ||, so every group is synchronised even once changed is true.
  for (const ShareGroup& g : groups) changed = sync_group(g, account, root, *data, options, parts, incoming) || changed;
  changed = trash_vanished_shares(root, *data, folders, options.open_notebook) || changed;

  overview.incoming_shares = std::move(incoming);
  overview.shares_loaded = true;
  std::fflush(stdout);
  return changed;
}

}  // namespace tavrin
