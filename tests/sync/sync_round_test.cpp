#include "sync/sync_round.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

#include "format/manifest_file.h"
#include "i18n/i18n.h"
#include "storage/library.h"
#include "sync/run_unprivileged.h"
#include "sync/sync_world.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::page_bytes;
using test::stroke_ids;
using test::SyncWorld;

// A library in step on both sides: library.json and the notebooks nb and nb2.
void synced_library(SyncWorld& w) {
  w.put_synced("library.json", "{}");
  w.put_synced("nb/manifest.json", "{\"id\":\"nb\"}");
  w.put_synced("nb/page_1.json", page_bytes(1, {1}));
  w.put_synced("nb2/manifest.json", "{\"id\":\"nb2\"}");
  w.put_synced("nb2/page_1.json", page_bytes(1, {2}));
}

size_t server_file_count(const SyncWorld& w) { return w.store.files().size(); }

TEST(SyncRound, ReportTextAndHeldPaths) {
  Report r;
  r.downloaded = {"nb/page_1.json", "a\"b\\c\td\u200be"};
  r.uploaded = 2;
  r.deferred = 7;
  EXPECT_EQ(report_text(r),
            "Report { downloaded: [\"nb/page_1.json\", \"a\\\"b\\\\c\\td\\u{200b}e\"], uploaded: 2, deleted_local: 0, "
            "deleted_remote: 0, conflicts: 0, merged: 0, deferred: 7 }");

  RoundOptions o;
  o.editing = true;
  o.open_notebook = "nb";
  EXPECT_TRUE(is_held_path(o, "nb/page_1.json"));
  EXPECT_FALSE(is_held_path(o, "nb2/page_1.json"));
  EXPECT_FALSE(is_held_path(o, "library.json"));
  EXPECT_FALSE(is_held_path(o, "nbx"));
  o.open_notebook.reset();
  EXPECT_FALSE(is_held_path(o, "nb/page_1.json"));
  o.open_notebook = "nb";
  o.editing = false;
  EXPECT_FALSE(is_held_path(o, "nb/page_1.json"));
}

TEST(SyncRound, AnUnchangedLibraryCostsOneListing) {
  SyncWorld w;
  synced_library(w);
  ASSERT_TRUE(w.round().ok());  // the first round lists every folder and records their ETags
  w.store.counts = {};
  auto rep = w.round();
  ASSERT_TRUE(rep.ok());
  EXPECT_EQ(report_text(*rep), report_text(Report{}));
  EXPECT_EQ(w.store.counts.total(), 1u);

  // Another device changes a page: its folder is listed again, the other is reused.
  w.store.write("nb/page_1.json", page_bytes(1, {1, 5}));
  w.store.counts = {};
  rep = w.round();
  ASSERT_TRUE(rep.ok());
  EXPECT_EQ(rep->downloaded, std::vector<std::string>{"nb/page_1.json"});
  EXPECT_EQ(w.store.counts.list, 2u);
  EXPECT_EQ(w.store.counts.get, 1u);
}

TEST(SyncRound, NewFilesGoUpWithTheirFoldersAndComeDownElsewhere) {
  SyncWorld a;
  a.put_local("library.json", "{}");
  a.put_local("nb/manifest.json", "{\"id\":\"nb\"}");
  const std::string asset = "picture";
  const std::string asset_path = "nb/assets/" + sync_sha256_hex(asset) + ".png";
  a.put_local(asset_path, asset);
  auto rep = a.round();
  ASSERT_TRUE(rep.ok()) << rep.error().text;
  EXPECT_EQ(rep->uploaded, 3u);
  EXPECT_EQ(a.store.counts.mkcol, 2u);  // nb, nb/assets
  EXPECT_EQ(a.remote(asset_path), asset);
  EXPECT_EQ(fs::status(a.root).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(SyncRound, StopsThatProtectTheOtherSide) {
  set_ui_is_english(false);
  {
    SyncWorld w;  // the storage root is gone (an unmounted drive)
    synced_library(w);
    fs::remove_all(w.root);
    auto rep = w.round();
    ASSERT_FALSE(rep.ok());
    EXPECT_EQ(rep.error().text,
              "Der Speicherort " + w.root.string() + " fehlt. Zur Sicherheit wird nichts gelöscht.");
    EXPECT_FALSE(fs::exists(w.root));
    EXPECT_EQ(server_file_count(w), 5u);
  }
  {
    SyncWorld w;  // the storage root is there but empty
    synced_library(w);
    fs::remove_all(w.root);
    fs::create_directories(w.root);
    auto rep = w.round();
    ASSERT_FALSE(rep.ok());
    EXPECT_EQ(rep.error().text, "Der Speicherort " + w.root.string() +
                                    " ist leer, obwohl Notizbücher abgeglichen werden. Zur Sicherheit wird nichts gelöscht.");
    EXPECT_EQ(server_file_count(w), 5u);
    EXPECT_EQ(w.store.counts.del, 0u);
  }
  {
    SyncWorld w;  // the server folder was deleted
    synced_library(w);
    w.store.remove_root();
    for (int i = 0; i < 2; ++i) {
      auto rep = w.round();
      ASSERT_FALSE(rep.ok());
      EXPECT_TRUE(rep.error().text.starts_with("Der Ordner „tavrin“ auf dem Server fehlt.")) << rep.error().text;
    }
    EXPECT_EQ(w.store.counts.mkcol, 0u);
    EXPECT_TRUE(w.has_local("nb/page_1.json"));
  }
  {
    SyncWorld w;  // the server folder answers empty
    synced_library(w);
    for (const auto& [p, _] : std::map<std::string, test::MemoryStore::File>(w.store.files())) w.store.remove(p);
    w.store.remove("nb");
    w.store.remove("nb2");
    auto rep = w.round();
    ASSERT_FALSE(rep.ok());
    EXPECT_TRUE(rep.error().text.starts_with("Der Ordner „tavrin“ auf dem Server ist leer")) << rep.error().text;
    EXPECT_TRUE(w.has_local("nb/page_1.json"));
    EXPECT_FALSE(fs::exists(w.root / ".trash"));
  }
  {
    SyncWorld w;  // the listing names entries of another folder
    synced_library(w);
    w.store.listing_filter = [](const std::string& folder, std::vector<DavEntry>& entries) {
      if (folder == "nb") entries.push_back({"other/page_1.json", "\"x\"", false});
    };
    auto rep = w.round();
    ASSERT_FALSE(rep.ok());
    EXPECT_EQ(rep.error().text, "Der Server meldet other/page_1.json außerhalb des Ordners. Zur Sicherheit wird "
                                "nichts gelöscht.");
    EXPECT_TRUE(w.has_local("nb/page_1.json"));
  }
  {
    SyncWorld w;  // nothing tracked: an empty root and a missing server folder are a fresh start
    w.store.remove_root();
    fs::remove_all(w.root);
    auto rep = w.round();
    ASSERT_TRUE(rep.ok()) << rep.error().text;
    EXPECT_TRUE(w.store.has_dir(""));
    EXPECT_TRUE(fs::is_directory(w.root));
  }
}

// A server whose folder ETag is the folder's own (Apache's mod_dav: its size and modification
// time): a picture added to a notebook's existing assets folder leaves the notebook folder's
// ETag as it was. The picture still reaches this device, and a notebook deleted here is not
// deleted on the server over it.
TEST(SyncRound, FolderEtagsThatIgnoreSubfolders) {
  const std::string p1 = "one", p2 = "two";
  const std::string a1 = "nb/assets/" + sync_sha256_hex(p1) + ".png", a2 = "nb/assets/" + sync_sha256_hex(p2) + ".png";
  auto shallow = [](SyncWorld& w) {
    // The notebook folder keeps the ETag it had when first listed; its assets folder's follows
    // its direct content, as on Apache.
    auto frozen = std::make_shared<std::map<std::string, std::string>>();
    w.store.listing_filter = [frozen](const std::string&, std::vector<DavEntry>& entries) {
      for (DavEntry& e : entries) {
        if (e.is_dir && e.path.find('/') == std::string::npos) e.etag = frozen->emplace(e.path, e.etag).first->second;
      }
    };
  };
  {
    SyncWorld w;
    shallow(w);
    synced_library(w);
    w.put_synced(a1, p1);
    ASSERT_TRUE(w.round().ok());
    w.store.write(a2, p2);  // another device adds a second picture
    auto rep = w.round();
    ASSERT_TRUE(rep.ok()) << rep.error().text;
    EXPECT_EQ(rep->downloaded, std::vector<std::string>{a2});
    EXPECT_EQ(w.local(a2), p2);
  }
  {
    SyncWorld w;
    shallow(w);
    synced_library(w);
    w.put_synced(a1, p1);
    ASSERT_TRUE(w.round().ok());
    fs::remove_all(w.root / "nb");
    w.store.write(a2, p2);  // added on the server, never seen here
    auto rep = w.round();
    ASSERT_TRUE(rep.ok()) << rep.error().text;
    EXPECT_EQ(rep->deleted_remote, 0u);
    EXPECT_EQ(w.remote(a2), p2);
    ASSERT_TRUE(w.round().ok());
    EXPECT_EQ(w.local(a2), p2);
  }
}

// A store whose whole tree comes in one listing, built from the memory store; `cut` may leave
// out what lies below some folder, as a server that takes the depth for less would.
class TreeStore final : public RemoteStore {
 public:
  explicit TreeStore(test::MemoryStore& inner) : inner_(inner) {}
  std::function<bool(const std::string& folder)> cut;
  std::vector<std::string> listed;  // folders listed one by one

  Result<TreeListing, NextcloudError> list_tree(std::string_view folder) override {
    std::vector<DavEntry> all;
    std::vector<std::string> todo{std::string(folder)};
    while (!todo.empty()) {
      const std::string f = todo.back();
      todo.pop_back();
      auto entries = inner_.list(f);
      if (!entries.ok() || !*entries) continue;
      for (const DavEntry& e : **entries) {
        all.push_back(e);
        if (e.is_dir && !(cut && cut(e.path))) todo.push_back(e.path);
      }
    }
    return TreeListing{true, std::move(all)};
  }
  Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view folder) override {
    listed.emplace_back(folder);
    return inner_.list(folder);
  }
  Result<RemoteFile, NextcloudError> get(std::string_view path) override { return inner_.get(path); }
  Result<std::string, NextcloudError> put(std::string_view path, std::string_view bytes,
                                          const std::optional<std::string>& expected) override {
    return inner_.put(path, bytes, expected);
  }
  Status<NextcloudError> mkcol(std::string_view folder) override { return inner_.mkcol(folder); }
  Status<NextcloudError> del(std::string_view path, const std::optional<std::string>& etag) override {
    return inner_.del(path, etag);
  }

 private:
  test::MemoryStore& inner_;
};

// One listing of the whole tree serves the round where the server gives one; where it comes
// back short, nothing that it leaves out counts as deleted.
TEST(SyncRound, ATreeListingServesWhereItIsWholeAndIsCheckedWhereItIsNot) {
  const std::string p1 = "one", p2 = "two";
  const std::string a1 = "nb/assets/" + sync_sha256_hex(p1) + ".png", a2 = "nb/assets/" + sync_sha256_hex(p2) + ".png";
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> cut;
    std::vector<std::string> listed;
    std::optional<bool> depth_infinity;
  };
  const Case cases[] = {
      {"whole", nullptr, {}, true},
      {"assets left out", [](const std::string& f) { return f == "nb/assets"; }, {"nb/assets"}, true},
      {"first level only", [](const std::string&) { return true; }, {"", "nb", "nb/assets"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncWorld w;
    synced_library(w);
    w.put_synced(a1, p1);
    ASSERT_TRUE(w.round().ok());
    w.state.server = {};  // the memory store lists no trees: a new server, as far as the state knows
    TreeStore tree(w.store);
    tree.cut = c.cut;
    w.store.write(a2, p2);  // another device adds a picture to the existing folder
    auto rep = sync_once(tree, w.root, w.state, w.options);
    ASSERT_TRUE(rep.ok()) << rep.error().text;
    EXPECT_EQ(rep->deleted_local, 0u);
    EXPECT_EQ(rep->downloaded, std::vector<std::string>{a2});
    EXPECT_EQ(w.local(a1), p1);
    EXPECT_EQ(tree.listed, c.listed);
    EXPECT_EQ(w.state.server.depth_infinity, c.depth_infinity);
  }
}

// A weak ETag recorded from a quick upload and the same tag listed strong a second later name
// one version: nothing is downloaded again.
TEST(SyncRound, AWeakEtagAndItsStrongFormAreOneVersion) {
  SyncWorld w;
  synced_library(w);
  ASSERT_TRUE(w.round().ok());
  w.state.files["nb/page_1.json"].etag = "W/" + w.state.files["nb/page_1.json"].etag;
  w.store.counts = {};
  auto rep = w.round();
  ASSERT_TRUE(rep.ok());
  EXPECT_EQ(report_text(*rep), report_text(Report{}));
  EXPECT_EQ(w.store.counts.get, 0u);
}

// Two devices drew under the same new id: the merge renumbers one stroke above the manifest's
// counter, and the manifest follows, here and on the server, so that the id is not handed out
// again.
TEST(SyncRound, ManifestCountersFollowTheMergedPages) {
  SyncWorld w;
  const std::string manifest = R"({"format_version":9,"id":"nb","title":"nb","created_at":0,"modified_at":0,)"
                               R"("current_page_index":0,"pages":[{"id":1}],"page_ids":[1],"next_stroke_id":3,)"
                               R"("next_page_id":2})";
  w.put_synced("nb/manifest.json", manifest);
  w.put_synced("nb/page_1.json", page_bytes(1, {1}));
  ASSERT_TRUE(w.round().ok());
  w.put_local("nb/page_1.json", page_bytes(1, {1, 2}));
  w.store.write("nb/page_1.json", page_bytes(1, {1, 2}, 5.0f));
  auto rep = w.round();
  ASSERT_TRUE(rep.ok()) << rep.error().text;
  EXPECT_EQ(rep->merged, 1u);
  EXPECT_EQ(stroke_ids(w.local("nb/page_1.json")), (std::vector<uint64_t>{1, 2, 3}));
  for (const std::string& bytes : {w.local("nb/manifest.json"), w.remote("nb/manifest.json")}) {
    auto m = manifest_from_json_slice(bytes);
    ASSERT_TRUE(m.ok()) << bytes;
    EXPECT_EQ(m->next_stroke_id, 4u);
    EXPECT_EQ(m->next_page_id, 2u);
  }
}

// The user begins to draw in the notebook while the round runs: what the round would write
// into it waits, though the round began while nothing was being edited.
TEST(SyncRound, EditingBegunDuringTheRoundHoldsTheNotebook) {
  SyncWorld w;
  synced_library(w);
  ASSERT_TRUE(w.round().ok());
  w.store.write("nb/page_1.json", page_bytes(1, {1, 5}));
  w.options.open_notebook = "nb";
  w.options.editing = false;
  w.options.editing_now = [] { return EditingNow{std::string("nb"), true}; };
  auto rep = w.round();
  ASSERT_TRUE(rep.ok());
  EXPECT_TRUE(rep->downloaded.empty());
  EXPECT_EQ(rep->deferred, 1u);
  EXPECT_EQ(w.local("nb/page_1.json"), page_bytes(1, {1}));
  w.options.editing_now = [] { return EditingNow{std::string("nb"), false}; };
  rep = w.round();
  ASSERT_TRUE(rep.ok());
  EXPECT_EQ(w.local("nb/page_1.json"), page_bytes(1, {1, 5}));
}

TEST(SyncRound, WholeNotebookFolders) {
  {
    SyncWorld w;  // deleted here, untouched on the server: one conditioned delete of the folder
    synced_library(w);
    ASSERT_TRUE(w.round().ok());
    fs::remove_all(w.root / "nb");
    w.store.counts = {};
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(rep->deleted_remote, 1u);
    EXPECT_EQ(w.store.counts.del, 1u);
    EXPECT_FALSE(w.store.has_dir("nb"));
    EXPECT_TRUE(w.store.has_dir("nb2"));
    EXPECT_FALSE(w.state.files.count("nb/page_1.json"));
  }
  {
    SyncWorld w;  // another device uploads into it between our listing and our delete
    synced_library(w);
    ASSERT_TRUE(w.round().ok());
    fs::remove_all(w.root / "nb");
    w.store.before_request = [&](std::string_view op, std::string_view path) {
      if (op == "del" && path == "nb") w.store.write("nb/page_9.json", page_bytes(9, {90}));
    };
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(rep->deleted_remote, 0u);
    EXPECT_EQ(w.remote("nb/page_9.json"), page_bytes(9, {90}));
    w.store.before_request = nullptr;
    ASSERT_TRUE(w.round().ok());
    EXPECT_EQ(w.local("nb/page_9.json"), page_bytes(9, {90}));
  }
  {
    SyncWorld w;  // deleted on the server, untouched here: into the trash, counted once
    synced_library(w);
    ASSERT_TRUE(w.round().ok());
    w.store.remove("nb");
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(rep->deleted_local, 1u);
    EXPECT_FALSE(fs::exists(w.root / "nb"));
    const std::vector<std::string> trash = test::list_dir(w.root / ".trash");
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_TRUE(trash[0].starts_with("nb_"));
  }
  {
    SyncWorld w;  // deleted on the server, edited here: uploaded again
    synced_library(w);
    ASSERT_TRUE(w.round().ok());
    w.store.remove("nb");
    w.put_local("nb/page_1.json", page_bytes(1, {1, 3}));
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(rep->deleted_local, 0u);
    EXPECT_EQ(w.remote("nb/page_1.json"), page_bytes(1, {1, 3}));
    EXPECT_EQ(w.remote("nb/manifest.json"), "{\"id\":\"nb\"}");
  }
  {
    SyncWorld w;  // read-only: a folder deleted here comes back
    synced_library(w);
    ASSERT_TRUE(w.round().ok());
    fs::remove_all(w.root / "nb");
    w.options.read_only = true;
    auto rep = w.round();
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(w.store.counts.del, 0u);
    EXPECT_EQ(w.local("nb/page_1.json"), page_bytes(1, {1}));
  }
}

// What exists but cannot be read is never deleted on the server: the round runs as nobody over
// a tree with a 000 page file and a 000 notebook folder.
TEST(SyncRound, UnreadableLocalPathsAreDeferredNeverDeleted) {
  SyncWorld w;
  synced_library(w);
  w.put_synced("nb/page_2.json", page_bytes(2, {7}));
  ASSERT_TRUE(w.round().ok());
  // Changes on the server wait as well: nothing may be written over what could not be read.
  w.store.write("nb/page_2.json", page_bytes(2, {7, 8}));
  test::give_tree_to_nobody(w.dir.path());
  ASSERT_EQ(::chmod(w.file("nb/page_2.json").c_str(), 0), 0);
  ASSERT_EQ(::chmod(w.file("nb2").c_str(), 0), 0);
  const bool ok = test::run_as_nobody([&] {
    auto rep = w.round();
    if (!rep.ok()) {
      std::fprintf(stderr, "round failed: %s\n", rep.error().text.c_str());
      return false;
    }
    const bool kept = w.store.file("nb/page_2.json") && w.store.file("nb2/page_1.json") &&
                      w.store.file("nb2/manifest.json") && w.store.has_dir("nb2");
    const bool counted = rep->deleted_remote == 0 && rep->deleted_local == 0 && rep->deferred == 3 &&
                         rep->downloaded.empty();
    if (!kept || !counted) std::fprintf(stderr, "%s\n", report_text(*rep).c_str());
    return kept && counted && w.state.files.count("nb/page_2.json") == 1;
  });
  ::chmod(w.file("nb2").c_str(), 0700);
  EXPECT_TRUE(ok);
}

// ---- convergence: two devices, one server, random edits on both ----

struct Device {
  std::string name;
  fs::path root;
  SyncState state;
  int created = 0;
};

class Convergence {
 public:
  explicit Convergence(const fs::path& dir) : rng_(26) {
    for (const char* n : {"A", "B"}) {
      Device d;
      d.name = n;
      d.root = dir / n;
      d.state.local = d.root;
      d.state.remote = "memory";
      fs::create_directories(d.root);
      devices_.push_back(std::move(d));
    }
    create_notebook(devices_[0]);
    EXPECT_TRUE(sync(devices_[0]).ok());
  }

  Result<Report, NextcloudError> sync(Device& d) { return sync_once(store_, d.root, d.state, RoundOptions{}); }

  void step() {
    Device& d = devices_[rng_() % 2];
    const int edits = 1 + static_cast<int>(rng_() % 3);
    for (int i = 0; i < edits; ++i) edit(d);
    auto rep = sync(d);
    ASSERT_TRUE(rep.ok()) << rep.error().text;
    totals_.merged += rep->merged;
    totals_.conflicts += rep->conflicts;
    totals_.deleted_local += rep->deleted_local;
    totals_.deleted_remote += rep->deleted_remote;
    totals_.deferred += rep->deferred;
  }

  // Rounds on both devices until neither changes anything.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      bool quiet = true;
      for (Device& d : devices_) {
        auto rep = sync(d);
        ASSERT_TRUE(rep.ok()) << rep.error().text;
        quiet = quiet && report_text(*rep) == report_text(Report{});
      }
      if (quiet) return;
    }
    ADD_FAILURE() << "the devices do not settle";
  }

  void check() {
    std::map<std::string, std::string> a = synced_files(devices_[0]), b = synced_files(devices_[1]);
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [path, hash] : a) {
      auto it = b.find(path);
      EXPECT_TRUE(it != b.end() && it->second == hash) << path;
    }
    std::set<uint64_t> found;
    for (Device& d : devices_) collect_strokes(d.root, found);
    size_t missing = 0;
    for (uint64_t uid : alive_) {
      if (!found.count(uid)) ++missing;
    }
    EXPECT_EQ(missing, 0u) << "of " << alive_.size() << " strokes";
    EXPECT_GT(alive_.size(), 20u);
    // The edits did meet: pages changed on both sides were merged, deletions went both ways.
    EXPECT_GT(totals_.merged, 0u) << report_text(totals_);
    EXPECT_GT(totals_.deleted_local, 0u) << report_text(totals_);
    EXPECT_GT(totals_.deleted_remote, 0u) << report_text(totals_);
  }

 private:
  static std::map<std::string, std::string> synced_files(const Device& d) {
    LocalFiles files;
    scan_local_tree(d.root, "", SyncState{}, std::nullopt, files);
    std::map<std::string, std::string> out;
    for (const auto& [path, f] : files) out[path] = f.hash;
    return out;
  }

  // Every stroke in a page file or a conflict copy below root (the trash left out).
  static void collect_strokes(const fs::path& root, std::set<uint64_t>& found) {
    for (const auto& nb : fs::directory_iterator(root)) {
      if (!nb.is_directory() || nb.path().filename().string().starts_with(".")) continue;
      for (const auto& f : fs::directory_iterator(nb.path())) {
        if (!f.path().filename().string().starts_with("page_")) continue;
        auto page = page_data_from_json_slice(test::read_file(f.path()));
        if (!page) continue;
        for (const StrokeData& s : page->strokes) found.insert(uid_of(s));
      }
    }
  }
  static uint64_t uid_of(const StrokeData& s) { return static_cast<uint64_t>(std::lround((s.width - 1.0f) * 1024.0f)); }

  std::vector<std::string> notebooks(const Device& d) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d.root)) {
      if (e.is_directory() && !e.path().filename().string().starts_with(".") &&
          fs::exists(e.path() / "manifest.json")) {
        out.push_back(e.path().filename().string());
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<fs::path> pages(const fs::path& nb) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(nb)) {
      const std::string name = e.path().filename().string();
      if (parse_synced_page_file_name(name)) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  template <class T>
  T& pick(std::vector<T>& v) { return v[rng_() % v.size()]; }

  NotebookManifest manifest(const fs::path& nb) {
    auto m = manifest_from_json_slice(test::read_file(nb / "manifest.json"));
    NotebookManifest out = m ? *m : NotebookManifest{};
    out.format_version = 3;
    out.id = nb.filename().string();
    return out;
  }
  static void write(const fs::path& file, const std::string& bytes) { test::write_file(file, bytes); }
  static void write(const fs::path& file, const PageData& page) { test::write_file(file, serialize_page(page)); }

  void create_notebook(Device& d) {
    const std::string name = "nb-" + d.name + std::to_string(++d.created);
    fs::create_directories(d.root / name);
    NotebookManifest m;
    m.format_version = 3;
    m.id = name;
    m.title = name;
    m.pages.push_back(PageMeta{1, Background::Blank, std::nullopt, false, 0, std::nullopt});
    write(d.root / name / "manifest.json", serialize_manifest(m));
    PageData p;
    p.format_version = 9;
    p.id = 1;
    p.strokes.push_back(new_stroke(1));
    write(d.root / name / "page_1.json", p);
    Library lib = load_library(d.root);
    lib.notebooks[name] = "";
    (void)save_library(lib, d.root);
  }

  StrokeData new_stroke(uint64_t id) {
    StrokeData s;
    s.id = id;
    const uint64_t uid = ++next_uid_;
    alive_.insert(uid);
    s.width = 1.0f + static_cast<float>(uid) / 1024.0f;
    s.samples = {SampleData{float(rng_() % 100), float(rng_() % 100), 0.5f, 0.0},
                 SampleData{float(rng_() % 100), float(rng_() % 100), 0.5f, 0.02}};
    return s;
  }

  void edit(Device& d) {
    std::vector<std::string> nbs = notebooks(d);
    const unsigned kind = rng_() % 100;
    if (nbs.empty() || kind < 6) return create_notebook(d);
    const std::string nb = pick(nbs);
    const fs::path dir = d.root / nb;
    std::vector<fs::path> files = pages(dir);
    if (kind < 9) {  // delete the notebook: what this device shows of it goes
      for (const fs::path& f : files) forget_strokes(f);
      fs::remove_all(dir);
      return;
    }
    if (kind < 12) {  // rename it
      const std::string name = "nb-" + d.name + std::to_string(++d.created);
      fs::rename(dir, d.root / name);
      NotebookManifest m = manifest(d.root / name);
      write(d.root / name / "manifest.json", serialize_manifest(m));
      return;
    }
    NotebookManifest m = manifest(dir);
    if (files.empty() || kind < 20) {  // add a page
      uint64_t id = 1;
      for (const fs::path& f : files) id = std::max(id, *parse_synced_page_file_name(f.filename().string()) + 1);
      PageData p;
      p.format_version = 9;
      p.id = id;
      p.strokes.push_back(new_stroke(1));
      write(dir / page_file_name(id), p);
      m.pages.push_back(PageMeta{id, Background::Blank, std::nullopt, false, 0, std::nullopt});
      write(dir / "manifest.json", serialize_manifest(m));
      return;
    }
    if (kind < 25) {  // reorder the pages
      std::shuffle(m.pages.begin(), m.pages.end(), rng_);
      write(dir / "manifest.json", serialize_manifest(m));
      return;
    }
    const fs::path file = pick(files);
    if (kind < 30 && files.size() > 1) {  // delete a page
      forget_strokes(file);
      const uint64_t id = *parse_synced_page_file_name(file.filename().string());
      std::erase_if(m.pages, [&](const PageMeta& p) { return p.id == id; });
      fs::remove(file);
      write(dir / "manifest.json", serialize_manifest(m));
      return;
    }
    auto page = page_data_from_json_slice(test::read_file(file));
    if (!page) return;
    if (kind < 70 || page->strokes.empty()) {  // draw a stroke
      uint64_t id = 1;
      for (const StrokeData& s : page->strokes) id = std::max(id, s.id + 1);
      page->strokes.push_back(new_stroke(id));
    } else if (kind < 85) {  // erase one
      auto it = page->strokes.begin() + static_cast<std::ptrdiff_t>(rng_() % page->strokes.size());
      alive_.erase(uid_of(*it));
      page->strokes.erase(it);
    } else {  // move one
      StrokeData& s = pick(page->strokes);
      for (SampleData& p : s.samples) p.x += 5.0f;
    }
    write(file, *page);
  }

  void forget_strokes(const fs::path& file) {
    auto page = page_data_from_json_slice(test::read_file(file));
    if (!page) return;
    for (const StrokeData& s : page->strokes) alive_.erase(uid_of(s));
  }

  std::mt19937 rng_;
  test::MemoryStore store_;
  std::vector<Device> devices_;
  uint64_t next_uid_ = 0;
  Report totals_;
  std::set<uint64_t> alive_;  // strokes drawn and not removed by the device that showed them
};

TEST(SyncRound, TwoDevicesConvergeAndLoseNoStroke) {
  test::TempDir dir;
  Convergence world(dir.path());
  for (int i = 0; i < 200; ++i) {
    world.step();
    if (testing::Test::HasFatalFailure()) return;
  }
  world.settle();
  world.check();
}

}  // namespace
}  // namespace tavrin
