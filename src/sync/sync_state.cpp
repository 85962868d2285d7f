/*
 * Reads and writes the sync record as JSON and decides which relative paths take part in
 * synchronisation. Loading parses into StoredSyncState, checks that it belongs to the given root
 * and remote label, and moves it into a SyncState; a failure on the way gives an empty record
 * instead of an error. Saving builds the text first and then hands it to write_atomic, so a root
 * that cannot be expressed leaves the file untouched. The path rules work on the text alone and do
 * not look at the disk.
 */
#include "sync/sync_state.h"

#include "storage/presence.h"

#include <algorithm>

#include "base/text.h"
#include "json/document.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"
#include "storage/assets.h"
#include "storage/atomic_write.h"
#include "storage/conflict_import.h"
#include "storage/error.h"
#include "storage/read_file.h"

namespace tavrin {

namespace fs = std::filesystem;

// The stored record as read: `local` as text until it is turned into a path.
struct StoredSyncState {
  std::string local;
  std::string remote;
  std::map<std::string, FileState> files;
  std::map<std::string, std::string> dirs;
  ServerTraits server;
};

namespace json {

template <>
struct Record<ServerTraits> {
  static constexpr std::string_view kExpecting = "struct ServerTraits";
  // The case numbers in read_field are positions in this array, so the two must change together;
  // the same holds for the records below.
  static constexpr Field kFields[] = {
      {"subtree_etags", Need::Optional},
      {"depth_infinity", Need::Optional},
  };
  template <class Src>
  static bool read_field(Src& src, int field, ServerTraits& out) {
    const auto read = [](Src& s, bool& v) { return s.read_bool(v); };
    switch (field) {
      case 0: return read_optional(src, out.subtree_etags, read);
      case 1: return read_optional(src, out.depth_infinity, read);
    }
    return false;
  }
};

template <>
struct Record<FileState> {
  static constexpr std::string_view kExpecting = "struct FileState";
  static constexpr Field kFields[] = {
      {"etag", Need::Required}, {"hash", Need::Required}, {"size", Need::Required},
      {"mtime", Need::Required}, {"base", Need::Optional},
  };
  template <class Src>
  static bool read_field(Src& src, int field, FileState& out) {
    switch (field) {
      case 0: return src.read_string(out.etag);
      case 1: return src.read_string(out.hash);
      case 2: return src.read_u64(out.size);
      case 3: return src.read_u64(out.mtime);
      case 4: return read_optional(src, out.base, [](Src& s, std::string& v) { return s.read_string(v); });
    }
    return false;
  }
};

// A map whose every key comes once: a key given twice makes the whole file unreadable.
template <class Src, class V, class ReadFn>
bool read_unique_map(Src& src, std::map<std::string, V>& out, ReadFn&& read_value) {
  bool duplicate = false;
  const bool ok = src.read_map([&](Src& s, const std::string& key) {
    auto [it, inserted] = out.try_emplace(key);
    if (!inserted) {
      duplicate = true;
      return false;
    }
    return read_value(s, it->second);
  });
  return ok && !duplicate;
}

template <>
struct Record<StoredSyncState> {
  static constexpr std::string_view kExpecting = "struct SyncState";
  static constexpr Field kFields[] = {
      {"local", Need::Required}, {"remote", Need::Required}, {"files", Need::Required}, {"dirs", Need::Required},
      {"server", Need::Optional},
  };
  template <class Src>
  static bool read_field(Src& src, int field, StoredSyncState& out) {
    switch (field) {
      case 0: return src.read_string(out.local);
      case 1: return src.read_string(out.remote);
      case 2: return read_unique_map(src, out.files, [](Src& s, FileState& v) { return s.read_record(v); });
      case 3: return read_unique_map(src, out.dirs, [](Src& s, std::string& v) { return s.read_string(v); });
      case 4: return src.read_record(out.server);
    }
    return false;
  }
};

}  // namespace json

namespace {

// The components of a path as text: repeated and trailing separators and "." components after
// the first do not count.
std::vector<std::string_view> path_components(std::string_view p) {
  // Holds views into `p`, which must outlive the result. "/a//b/./" gives "/", "a", "b"; "./a"
  // keeps its leading "." and so differs from "a", and ".." is kept as text.
  std::vector<std::string_view> out;
  if (p.starts_with('/')) out.push_back("/");
  size_t i = 0;
  while (i <= p.size()) {
    const size_t end = std::min(p.find('/', i), p.size());
    const std::string_view part = p.substr(i, end - i);
    if (!part.empty() && !(part == "." && !out.empty())) out.push_back(part);
    // Steps past the separator; at the end of the text this makes `i` size + 1, which ends the
    // loop.
    i = end + 1;
  }
  return out;
}

bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

// Empty pieces stay, unlike in path_components: "/manifest.json" gives "" and "manifest.json", so
// the path rules see an empty notebook name and refuse it. The result has at least one piece, even
// for an empty path.
std::vector<std::string_view> split_keep_empty(std::string_view path) {
  std::vector<std::string_view> pieces;
  size_t i = 0;
  for (;;) {
    const size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) {
      pieces.push_back(path.substr(i));
      return pieces;
    }
    pieces.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }
}

bool same_local_root(const fs::path& a, const fs::path& b) {
  return path_components(a.native()) == path_components(b.native());
}

}  // namespace

SyncState load_sync_state(const fs::path& file, const fs::path& local_root, std::string_view remote_label) {
  SyncState fresh;
  fresh.local = local_root;
  fresh.remote = std::string(remote_label);

  const Result<std::string, IoError> bytes = read_file_bytes(file);
  if (!bytes) return fresh;
  auto stored = json::read_json_text<StoredSyncState>(*bytes, true, json::ReadRecord{});
  if (!stored) return fresh;
  // FileStates of another root or account would make files that were never here look deleted, so
  // such a record counts as none. Roots are compared as text, component by component; symbolic
  // links are not resolved.
  if (!same_local_root(fs::path(stored->local), local_root) || stored->remote != remote_label) return fresh;
  SyncState state;
  state.local = fs::path(stored->local);
  state.remote = std::move(stored->remote);
  state.files = std::move(stored->files);
  state.dirs = std::move(stored->dirs);
  state.server = stored->server;
  return state;
}

std::optional<std::string> sync_state_json(const SyncState& state) {
  const std::string& local = state.local.native();
  // A Linux path may hold arbitrary bytes, which a JSON string cannot carry; a replaced byte would
  // store a path that no longer matches the root on loading.
  if (!is_valid_utf8(local)) return std::nullopt;
  JsonWriter w;
  w.begin_object();
  w.key("local");
  w.write_string(local);
  w.key("remote");
  w.write_string(state.remote);
  w.key("files");
  w.begin_object();
  for (const auto& [path, f] : state.files) {
    w.key(path);
    w.begin_object();
    w.key("etag");
    w.write_string(f.etag);
    w.key("hash");
    w.write_string(f.hash);
    w.key("size");
    w.write_u64(f.size);
    w.key("mtime");
    w.write_u64(f.mtime);
    if (f.base) {
      w.key("base");
      w.write_string(*f.base);
    }
    w.end_object();
  }
  w.end_object();
  w.key("dirs");
  w.begin_object();
  for (const auto& [path, etag] : state.dirs) {
    w.key(path);
    w.write_string(etag);
  }
  w.end_object();
  // Two unknown traits leave the whole object out, and loading then leaves them unknown.
  if (state.server.subtree_etags || state.server.depth_infinity) {
    w.key("server");
    w.begin_object();
    if (state.server.subtree_etags) {
      w.key("subtree_etags");
      w.write_bool(*state.server.subtree_etags);
    }
    if (state.server.depth_infinity) {
      w.key("depth_infinity");
      w.write_bool(*state.server.depth_infinity);
    }
    w.end_object();
  }
  w.end_object();
  return w.take();
}

Status<std::string> save_sync_state(const SyncState& state, const fs::path& file) {
  std::optional<std::string> text = sync_state_json(state);
  if (!text) {
    return make_error(StorageError(JsonError{"path contains invalid UTF-8 characters"}).display());
  }
  Status<IoError> written = write_atomic(file, *text);
  if (!written) return make_error(StorageError(written.error()).display());
  return Unit{};
}

std::vector<std::string> top_level_folders(const SyncState& state) {
  std::vector<std::string> out;
  // Keys of one folder stand side by side in the map, so repeats in the result are adjacent:
  // "library.json", "nb/manifest.json", "nb/page_1.json" give "nb", "nb".
  for (const auto& [path, _] : state.files) {
    const size_t slash = path.find('/');
    if (slash != std::string::npos) out.push_back(path.substr(0, slash));
  }
  return out;
}

void forget_folder_state(SyncState& state, std::string_view folder) {
  // The slash keeps "nb2/page_1.json" when "nb" is forgotten. `dirs` can also hold the folder
  // under its bare name, which the prefix does not match.
  const std::string prefix = std::string(folder) + "/";
  std::erase_if(state.files, [&](const auto& entry) { return entry.first.starts_with(prefix); });
  std::erase_if(state.dirs,
                [&](const auto& entry) { return entry.first == folder || entry.first.starts_with(prefix); });
}

bool sync_path_in_scope(std::string_view path, const std::optional<std::string>& filter) {
  // Without a slash the whole path is the first component, so a filter "nb" takes "nb" and
  // "nb/page_1.json" but leaves out "library.json".
  const std::string_view first = path.substr(0, path.find('/'));
  if (filter) return first == *filter;
  return !first.starts_with("@share-");
}

bool is_valid_file_name(std::string_view name) {
  // The leading dot also rules out ".", ".." and ".trash". A slash is not looked for: the path
  // rules pass single components.
  if (name.empty() || name.front() == '.') return false;
  if (name.find(':') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  size_t i = 0;
  while (i < name.size()) {
    char32_t cp = 0;
    const size_t len = utf8_decode(name, i, cp);
    // A length of 0 means that no valid sequence starts here; moving on by one byte keeps the loop
    // going and lets later characters be decoded normally.
    if (len == 0) {
      // Not UTF-8: only the C0 controls and DEL can be told apart byte by byte.
      if (static_cast<unsigned char>(name[i]) <= 0x1F || name[i] == 0x7F) return false;
      ++i;
      continue;
    }
    if (is_control(cp)) return false;
    i += len;
  }
  return true;
}

std::optional<uint64_t> parse_synced_page_file_name(std::string_view name) {
  // "page_+7.json" is read as "page_7.json" and gives 7. Only one "+" is taken off, so
  // "page_++7.json" reaches storage's rule as "page_+7.json" and is refused.
  if (name.starts_with("page_+")) return parse_page_file_name("page_" + std::string(name.substr(6)));
  return parse_page_file_name(name);
}

bool is_page_file_path(std::string_view path) {
  const size_t slash = path.rfind('/');
  return parse_synced_page_file_name(slash == std::string_view::npos ? path : path.substr(slash + 1)).has_value();
}

// The number of components selects the rule, so paths deeper than three are refused.
// ".opened_by.json" is matched by its exact name, as is_valid_file_name would refuse its leading
// dot.
bool is_synced_file(std::string_view path) {
  const std::vector<std::string_view> pieces = split_keep_empty(path);
  if (pieces.size() == 1) return pieces[0] == "stamps.json" || pieces[0] == "library.json";
  if (pieces.size() == 2) {
    const std::string_view name = pieces[1];
    return is_valid_file_name(pieces[0]) &&
           (name == "manifest.json" || name == ".opened_by.json" || is_presence_file_name(name) ||
            parse_synced_page_file_name(name).has_value());
  }
  if (pieces.size() == 3) {
    return pieces[1] == kAssetsFolder && is_valid_file_name(pieces[0]) && is_asset_file_name(pieces[2]);
  }
  return false;
}

bool is_synced_dir(std::string_view path) {
  // An empty path is one empty piece and is refused, so the root itself does not count as a
  // synchronised folder.
  const std::vector<std::string_view> pieces = split_keep_empty(path);
  if (pieces.size() == 1) return is_valid_file_name(pieces[0]);
  if (pieces.size() == 2) return pieces[1] == kAssetsFolder && is_valid_file_name(pieces[0]);
  return false;
}

}  // namespace tavrin
