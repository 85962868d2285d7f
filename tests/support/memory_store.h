// A server folder in memory that behaves like Nextcloud's WebDAV for the sync round: files and
// folders with ETags, a folder's ETag changing whenever anything below it changes, PUT with
// If-Match / If-None-Match: *, DELETE with If-Match (a folder too, recursively), MKCOL, 404 as
// "nothing" on a listing. It counts requests per kind, can be told to fail a path, and lets a
// test act "in between" (another device writing) through a hook run before each request.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "sync/remote_store.h"

namespace tavrin::test {

class MemoryStore : public RemoteStore {
 public:
  struct File {
    std::string bytes;
    std::string etag;
  };
  struct Counts {
    uint64_t list = 0, get = 0, put = 0, mkcol = 0, del = 0;
    uint64_t total() const { return list + get + put + mkcol + del; }
  };

  MemoryStore() { dirs_[""] = next_etag(); }

  // ---- what the round sees ----
  Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view folder) override {
    ++counts.list;
    if (auto e = hook_and_fail("list", folder)) return make_error(*e);
    const std::string f(folder);
    if (!dirs_.count(f)) return std::optional<std::vector<DavEntry>>();
    std::vector<DavEntry> out;
    for (const auto& [path, etag] : dirs_) {
      if (!path.empty() && parent_of(path) == f) out.push_back({path, etag, true});
    }
    for (const auto& [path, file] : files_) {
      if (parent_of(path) == f) out.push_back({path, file.etag, false});
    }
    if (listing_filter) listing_filter(f, out);
    return std::optional<std::vector<DavEntry>>(std::move(out));
  }

  Result<RemoteFile, NextcloudError> get(std::string_view path) override {
    ++counts.get;
    if (auto e = hook_and_fail("get", path)) return make_error(*e);
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return make_error(nextcloud_error(NextcloudErrorKind::NotFound));
    return RemoteFile{it->second.bytes, it->second.etag};
  }

  Result<std::string, NextcloudError> put(std::string_view path, std::string_view bytes,
                                          const std::optional<std::string>& expected) override {
    ++counts.put;
    if (auto e = hook_and_fail("put", path)) return make_error(*e);
    const std::string p(path);
    auto it = files_.find(p);
    if (expected ? (it == files_.end() || it->second.etag != *expected) : it != files_.end()) {
      return make_error(nextcloud_error(NextcloudErrorKind::Changed));
    }
    if (!dirs_.count(parent_of(p)) || dirs_.count(p)) {
      return make_error(nextcloud_error(NextcloudErrorKind::Other, "Server-Fehler 409"));
    }
    return write(p, bytes);
  }

  Status<NextcloudError> mkcol(std::string_view folder) override {
    ++counts.mkcol;
    if (auto e = hook_and_fail("mkcol", folder)) return make_error(*e);
    const std::string f(folder);
    if (dirs_.count(f)) return Unit{};
    if (f.empty()) {
      dirs_[f] = next_etag();
      return Unit{};
    }
    if (!dirs_.count(parent_of(f)) || files_.count(f)) {
      return make_error(nextcloud_error(NextcloudErrorKind::Other, "Server-Fehler 409"));
    }
    dirs_[f] = next_etag();
    touch_ancestors(f);
    return Unit{};
  }

  Status<NextcloudError> del(std::string_view path, const std::optional<std::string>& etag) override {
    ++counts.del;
    if (auto e = hook_and_fail("del", path)) return make_error(*e);
    const std::string p(path);
    if (auto it = files_.find(p); it != files_.end()) {
      if (etag && it->second.etag != *etag) return make_error(nextcloud_error(NextcloudErrorKind::Changed));
      files_.erase(it);
      touch_ancestors(p);
      return Unit{};
    }
    if (auto it = dirs_.find(p); it != dirs_.end() && !p.empty()) {
      if (etag && it->second != *etag) return make_error(nextcloud_error(NextcloudErrorKind::Changed));
      const std::string prefix = p + "/";
      std::erase_if(files_, [&](const auto& f) { return f.first.starts_with(prefix); });
      std::erase_if(dirs_, [&](const auto& d) { return d.first == p || d.first.starts_with(prefix); });
      touch_ancestors(p);
    }
    return Unit{};
  }

  // ---- what a test does directly (another device, the administrator) ----
  // Writes a file, creating its folders.
  std::string write(const std::string& path, std::string_view bytes) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      if (!dirs_.count(folder)) dirs_[folder] = next_etag();
    }
    File& f = files_[path];
    f.bytes = std::string(bytes);
    f.etag = next_etag();
    touch_ancestors(path);
    return f.etag;
  }
  // Removes a file or a folder with everything below it.
  void remove(const std::string& path) {
    const std::string prefix = path + "/";
    std::erase_if(files_, [&](const auto& f) { return f.first == path || f.first.starts_with(prefix); });
    std::erase_if(dirs_, [&](const auto& d) { return d.first == path || d.first.starts_with(prefix); });
    touch_ancestors(path);
  }
  void remove_root() {
    files_.clear();
    dirs_.clear();
  }
  const std::map<std::string, File>& files() const { return files_; }
  const File* file(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
  }
  bool has_dir(const std::string& path) const { return dirs_.count(path) != 0; }

  Counts counts;
  // Requests on exactly this path fail with Other ("Server-Fehler 500").
  std::set<std::string> failing_paths;
  // Runs before each request with its kind ("list", "get", "put", "mkcol", "del") and path.
  std::function<void(std::string_view op, std::string_view path)> before_request;
  // May rewrite a listing before it is returned (a server answering for another folder).
  std::function<void(const std::string& folder, std::vector<DavEntry>& entries)> listing_filter;

 private:
  static std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  std::string next_etag() { return "\"e" + std::to_string(++etag_counter_) + "\""; }
  // Nextcloud's folder ETags change with everything below them.
  void touch_ancestors(const std::string& path) {
    std::string p = path;
    while (!p.empty()) {
      p = parent_of(p);
      if (dirs_.count(p)) dirs_[p] = next_etag();
    }
  }
  std::optional<NextcloudError> hook_and_fail(std::string_view op, std::string_view path) {
    if (before_request) {
      auto hook = std::move(before_request);  // a hook that writes must not run itself again
      hook(op, path);
      if (!before_request) before_request = std::move(hook);
    }
    if (failing_paths.count(std::string(path))) {
      return nextcloud_error(NextcloudErrorKind::Other, "Server-Fehler 500");
    }
    return std::nullopt;
  }

  std::map<std::string, File> files_;
  std::map<std::string, std::string> dirs_;  // "" is the root
  uint64_t etag_counter_ = 0;
};

}  // namespace tavrin::test
