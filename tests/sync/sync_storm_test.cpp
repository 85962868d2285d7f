// Two devices, one notebook library, a real WebDAV server (Apache's mod_dav on 127.0.0.1): rounds
// of both devices in random order, with saves landing on a device while its round runs,
// pictures added, notebooks created, renamed and deleted. At the end both local roots and the
// server hold the same files, every stroke either device drew is there (or in a conflict copy
// beside its page), and a round at rest sends nothing but listings.
//
// Each device saves through the storage layer as the program does (save_page merging what it
// finds on disk with what it last read), and takes a changed page from disk before it draws as
// the disk watch does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "format/page_file.h"
#include "storage/atomic_write.h"
#include "storage/library_scan.h"
#include "storage/manifest_read.h"
#include "storage/page_load.h"
#include "storage/page_save.h"
#include "storage/trash.h"
#include "support/apache_dav.h"
#include "support/temp_dir.h"
#include "sync/dav_client.h"
#include "sync/local_scan.h"
#include "sync/sync_round.h"
#include "sync/sync_state.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Counts what a round asks of the server.
class CountingStore final : public RemoteStore {
 public:
  explicit CountingStore(RemoteStore& inner) : inner_(inner) {}
  struct Counts {
    uint64_t list = 0, get = 0, put = 0, put_refused = 0, mkcol = 0, del = 0;
  };
  Counts counts;

  Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view folder) override {
    ++counts.list;
    return inner_.list(folder);
  }
  Result<RemoteFile, NextcloudError> get(std::string_view path) override {
    ++counts.get;
    return inner_.get(path);
  }
  Result<std::string, NextcloudError> put(std::string_view path, std::string_view bytes,
                                          const std::optional<std::string>& expected) override {
    ++counts.put;
    auto r = inner_.put(path, bytes, expected);
    if (!r && r.error().kind == NextcloudErrorKind::Changed) ++counts.put_refused;
    return r;
  }
  Status<NextcloudError> mkcol(std::string_view folder) override {
    ++counts.mkcol;
    return inner_.mkcol(folder);
  }
  Status<NextcloudError> del(std::string_view path, const std::optional<std::string>& etag) override {
    ++counts.del;
    return inner_.del(path, etag);
  }

 private:
  RemoteStore& inner_;
};

// A stroke drawn by the storm: its first sample's x is its uid, so it is found under any id.
StrokeData storm_stroke(uint64_t id, uint64_t uid) {
  StrokeData s;
  s.id = id;
  s.width = 2.0f;
  s.samples = {SampleData{static_cast<float>(uid), 1.0f, 0.5f, 0.0}, SampleData{static_cast<float>(uid), 9.0f, 0.5f, 0.01}};
  return s;
}

std::set<uint64_t> uids_of(std::string_view page_bytes) {
  std::set<uint64_t> out;
  auto page = page_data_from_json_slice(page_bytes);
  if (!page) return out;
  for (const StrokeData& s : page->strokes) {
    if (!s.samples.empty()) out.insert(static_cast<uint64_t>(s.samples[0].x));
  }
  return out;
}

// One device: its storage root, the "app" (the pages and manifests it holds in memory) and its
// side of the synchronisation.
struct Device {
  std::string name;
  fs::path root;
  SyncState state;
  std::unique_ptr<DavClient> client;
  std::unique_ptr<CountingStore> store;
  struct OpenPage {
    PageData page;
    std::string read;  // the file's bytes when the page was taken from disk
  };
  std::map<std::string, NotebookManifest> manifests;      // notebook -> manifest in memory
  std::map<std::string, std::map<uint64_t, OpenPage>> pages;  // notebook -> page id -> page
  std::optional<std::string> open_notebook;

  fs::path dir(const std::string& nb) const { return root / nb; }
  bool has(const std::string& nb) const { return fs::exists(dir(nb) / "manifest.json"); }

  Result<Report, NextcloudError> round() {
    RoundOptions options;
    options.open_notebook = open_notebook;
    options.editing_now = [this] { return EditingNow{open_notebook, false}; };
    return sync_once(*store, root, state, options);
  }
};

std::vector<std::string> notebooks_of(const Device& d) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(d.root, ec)) {
    const std::string n = e.path().filename().string();
    if (!n.starts_with(".") && d.has(n)) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every synchronised file under root, path -> bytes.
std::map<std::string, std::string> synced_files(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (is_synced_file(rel) && sync_path_in_scope(rel, std::nullopt)) out[rel] = test::read_file(it->path());
  }
  return out;
}

class SyncStorm : public ::testing::Test {
 protected:
  test::ApacheDav apache{"alice"};
  test::TempDir dir;
  std::mt19937_64 rng;
  uint64_t next_uid = 1;
  uint64_t rounds = 0;

  struct Drawn {
    uint64_t uid;
    std::string nb;
    uint64_t page;
  };
  std::vector<Drawn> drawn;
  // Strokes a device had in a notebook when it deleted the notebook: those may go.
  std::map<std::string, std::set<uint64_t>> seen_by_deleter;
  std::set<std::string> files_seen_by_deleter;
  std::vector<std::pair<std::string, std::string>> pictures;  // notebook, path
  uint64_t notebooks_made = 0;

  Device make_device(const std::string& name) {
    Device d;
    d.name = name;
    d.root = dir / name;
    fs::create_directories(d.root);
    d.state.local = d.root;
    d.state.remote = apache.server() + "/alice";
    Account account;
    account.server = apache.server();
    account.login_name = "alice";
    account.user_id = "alice";
    account.app_password = "storm";
    auto client = dav_url(account, "tavrin");
    EXPECT_TRUE(client.ok());
    d.client = std::make_unique<DavClient>(std::move(client).value());
    d.store = std::make_unique<CountingStore>(*d.client);
    return d;
  }

  uint64_t pick(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); }

  // The notebook's manifest as the app holds it: read from disk when the file changed.
  NotebookManifest& manifest_of(Device& d, const std::string& nb) {
    auto read = read_manifest(d.dir(nb));
    auto it = d.manifests.find(nb);
    if (read) {
      const NotebookManifest& disk = read->manifest;
      if (it == d.manifests.end()) {
        it = d.manifests.emplace(nb, disk).first;
      } else {
        const uint64_t stroke = std::max(it->second.next_stroke_id, disk.next_stroke_id);
        const uint64_t page = std::max(it->second.next_page_id, disk.next_page_id);
        it->second = disk;
        it->second.next_stroke_id = stroke;
        it->second.next_page_id = page;
      }
    }
    return it->second;
  }

  void create_notebook(Device& d) {
    const std::string nb = "nb" + std::to_string(++notebooks_made);
    NotebookManifest m;
    m.format_version = 9;
    m.id = nb;
    m.title = nb;
    m.next_stroke_id = 1;
    m.next_page_id = 2;
    m.pages.push_back(PageMeta{1, Background::Grid5mm, std::nullopt, false, 0, std::nullopt});
    PageData page;
    page.format_version = 9;
    page.id = 1;
    ASSERT_TRUE(save_page(d.dir(nb), page).ok());
    ASSERT_TRUE(save_manifest(d.dir(nb), m).ok());
    d.manifests[nb] = m;
    d.open_notebook = nb;
  }

  // One stroke on a page of nb (sometimes a new page), saved as the autosave saves it.
  void draw(Device& d, const std::string& nb) {
    if (!d.has(nb)) return;  // gone meanwhile: the window shows it no longer
    NotebookManifest& m = manifest_of(d, nb);
    uint64_t page_id;
    if (m.pages.empty() || pick(8) == 0) {
      page_id = m.next_page_id++;
      m.pages.push_back(PageMeta{page_id, Background::Grid5mm, std::nullopt, false, 0, std::nullopt});
    } else {
      page_id = m.pages[pick(m.pages.size())].id;
    }
    auto& open = d.pages[nb];
    auto it = open.find(page_id);
    const fs::path file = d.dir(nb) / ("page_" + std::to_string(page_id) + ".json");
    std::error_code ec;
    const std::string on_disk = fs::exists(file, ec) ? test::read_file(file) : std::string();
    // The disk watch takes a changed file only now and then: the page in memory may be older.
    if (it == open.end() || (on_disk != it->second.read && pick(2) == 0)) {
      Device::OpenPage p;
      if (auto loaded = load_page_file_tracked(d.dir(nb), page_id)) {
        p.page = std::move(loaded).value();
        p.read = on_disk;
      } else {
        p.page.format_version = 9;
        p.page.id = page_id;
      }
      it = open.insert_or_assign(page_id, std::move(p)).first;
    }
    for (const StrokeData& s : it->second.page.strokes) m.next_stroke_id = std::max(m.next_stroke_id, s.id + 1);
    const uint64_t uid = next_uid++;
    it->second.page.strokes.push_back(storm_stroke(m.next_stroke_id++, uid));
    // A save fails while the round moves the folder away under it; the autosave tries again.
    bool saved = false;
    for (int attempt = 0; attempt < 5 && !saved; ++attempt) {
      saved = save_page(d.dir(nb), it->second.page).ok() && save_manifest(d.dir(nb), m).ok();
    }
    ASSERT_TRUE(saved);
    drawn.push_back({uid, nb, page_id});
  }

  void add_picture(Device& d, const std::string& nb) {
    const std::string bytes = "picture " + std::to_string(next_uid++) + " " + d.name;
    const std::string name = sync_sha256_hex(bytes) + ".png";
    ASSERT_TRUE(write_atomic(d.dir(nb) / "assets" / name, bytes).ok());
    pictures.emplace_back(nb, nb + "/assets/" + name);
  }

  void rename(Device& d, const std::string& nb) {
    NotebookManifest& m = manifest_of(d, nb);
    ASSERT_TRUE(rename_notebook(d.dir(nb), m, d.name + " " + std::to_string(next_uid++)).ok());
  }

  void remove(Device& d, const std::string& nb) {
    std::set<uint64_t> seen;
    std::set<std::string> seen_files;
    for (const auto& [path, bytes] : synced_files(d.root)) {
      if (path.starts_with(nb + "/")) {
        for (uint64_t uid : uids_of(bytes)) seen.insert(uid);
        seen_files.insert(path);
      }
    }
    // Refused when the trash holds an entry of that name from the same second (the round
    // moved the notebook there a moment ago): the user is told, and the notebook stays.
    if (!move_notebook_to_trash(d.dir(nb), d.root).ok()) return;
    seen_by_deleter[nb].insert(seen.begin(), seen.end());
    files_seen_by_deleter.insert(seen_files.begin(), seen_files.end());
    d.manifests.erase(nb);
    d.pages.erase(nb);
    if (d.open_notebook == nb) d.open_notebook.reset();
  }

  // A round of d while the app keeps saving into the same library.
  void round_with_saves(Device& d) {
    std::vector<std::string> nbs = notebooks_of(d);
    Result<Report, NextcloudError> result = make_error(nextcloud_error(NextcloudErrorKind::Other));
    std::thread t([&] { result = d.round(); });
    const uint64_t saves = nbs.empty() ? 0 : pick(4);
    for (uint64_t i = 0; i < saves; ++i) draw(d, nbs[pick(nbs.size())]);
    t.join();
    ++rounds;
    ASSERT_TRUE(result.ok()) << d.name << ": " << result.error().text;
  }

  bool quiet_round(Device& d) {
    const auto before = d.store->counts;
    auto result = d.round();
    ++rounds;
    EXPECT_TRUE(result.ok()) << d.name << ": " << (result ? "" : result.error().text);
    if (!result) return false;
    const auto& after = d.store->counts;
    return result->deferred == 0 && result->downloaded.empty() && after.put == before.put && after.del == before.del &&
           after.mkcol == before.mkcol;
  }
};

TEST_F(SyncStorm, TwoDevicesLoseNothing) {
  // TAVRIN_STORM_SEED repeats a run's choices (the interleaving of saves and rounds differs).
  const char* fixed = std::getenv("TAVRIN_STORM_SEED");
  const uint64_t seed = fixed ? std::strtoull(fixed, nullptr, 10) : std::random_device{}();
  rng.seed(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  Device a = make_device("a"), b = make_device("b");
  Device* devices[] = {&a, &b};
  create_notebook(a);
  ASSERT_TRUE(a.round().ok());
  ASSERT_TRUE(b.round().ok());
  b.open_notebook = "nb1";

  const auto started = std::chrono::steady_clock::now();
  uint64_t storm_rounds = 0;
  while (storm_rounds < 100) {
    Device& d = *devices[pick(2)];
    std::vector<std::string> nbs = notebooks_of(d);
    const uint64_t what = pick(20);
    if (what < 9 || nbs.empty()) {
      round_with_saves(d);
      ++storm_rounds;
    } else if (what < 15) {
      draw(d, nbs[pick(nbs.size())]);
    } else if (what < 17) {
      add_picture(d, nbs[pick(nbs.size())]);
    } else if (what == 17) {
      rename(d, nbs[pick(nbs.size())]);
    } else if (what == 18) {
      if (nbs.size() > 1) remove(d, nbs[pick(nbs.size())]);
    } else {
      create_notebook(d);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }

  // Until both devices have nothing left to do.
  int quiet = 0;
  for (int pass = 0; pass < 400 && quiet < 2; ++pass) {
    const bool qa = quiet_round(a);
    const bool qb = quiet_round(b);
    quiet = qa && qb ? quiet + 1 : 0;
    if (!(qa && qb)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(quiet, 2) << "the devices never came to rest";

  const auto files_a = synced_files(a.root);
  const auto files_b = synced_files(b.root);
  const auto files_server = synced_files(apache.files() / "tavrin");
  EXPECT_EQ(files_a, files_b);
  EXPECT_EQ(files_a, files_server);

  // Every stroke, in its page or in a conflict copy on either device; strokes of a notebook
  // that is gone only when the device that deleted it had them.
  std::map<std::string, std::set<uint64_t>> present;  // notebook -> uids
  for (const Device* d : devices) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(d->root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string rel = fs::relative(it->path(), d->root).generic_string();
      if (rel.starts_with(".") || !it->is_regular_file() || !rel.ends_with(".json")) continue;
      for (uint64_t uid : uids_of(test::read_file(it->path()))) present[rel.substr(0, rel.find('/'))].insert(uid);
    }
  }
  size_t lost = 0;
  for (const Drawn& s : drawn) {
    if (present[s.nb].count(s.uid)) continue;
    // Deleted with its notebook by a device that had it (the notebook may be back since, with
    // what the other device drew meanwhile).
    if (seen_by_deleter[s.nb].count(s.uid)) continue;
    ++lost;
    std::string where;
    for (const Device* d : devices) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(d->root / ".trash", ec); it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        if (it->is_regular_file() && uids_of(test::read_file(it->path())).count(s.uid)) {
          where += " " + fs::relative(it->path(), d->root).generic_string();
        }
      }
    }
    ADD_FAILURE() << "stroke " << s.uid << " of " << s.nb << "/page_" << s.page << " is lost (notebook "
                  << (a.has(s.nb) ? "there" : "gone") << (seen_by_deleter.count(s.nb) ? ", deleted once" : "")
                  << ", in the trash:" << where << ")";
  }
  for (const auto& [nb, path] : pictures) {
    if (a.has(nb) && !files_seen_by_deleter.count(path)) {
      EXPECT_TRUE(files_a.count(path)) << "picture " << path << " is lost";
    }
  }

  // At rest a round lists and sends nothing.
  const auto before = a.store->counts;
  auto rest = a.round();
  ASSERT_TRUE(rest.ok());
  const auto& after = a.store->counts;
  EXPECT_EQ(after.put, before.put);
  EXPECT_EQ(after.get, before.get);
  EXPECT_EQ(after.del, before.del);
  const uint64_t puts = a.store->counts.put + b.store->counts.put;
  const uint64_t refused = a.store->counts.put_refused + b.store->counts.put_refused;
  // Apache refuses any condition on a file changed within the last second; the client waits
  // that second out instead of sending uploads that are refused.
  EXPECT_LE(refused * 20, puts) << refused << " of " << puts << " uploads refused";
  std::printf("[storm] seed %llu: %llu rounds in %.1f s, %zu strokes, %zu pictures, %zu notebooks, "
              "%llu PUTs (%llu refused), %llu listings per round at rest, %zu strokes lost\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(rounds),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), drawn.size(),
              pictures.size(), notebooks_of(a).size(), static_cast<unsigned long long>(puts),
              static_cast<unsigned long long>(refused), static_cast<unsigned long long>(after.list - before.list),
              lost);
}

}  // namespace
}  // namespace tavrin
