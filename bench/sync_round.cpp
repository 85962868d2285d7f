// A synchronisation round that finds nothing to do, over libraries of 10 and 200 notebooks on
// the counting store in memory: the requests per round (which must not grow with the library
// beyond the one listing of the root) and the time of the scan and the decisions. And the
// requests of such a round over 20 notebooks that each hold pictures, on the three kinds of
// server: folder ETags that cover their subfolders (Nextcloud), and folder ETags of the direct
// content only (Apache's mod_dav) with and without one listing of the whole tree.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "format/page_file.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"
#include "sync/local_scan.h"
#include "sync/sync_round.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::string page_with_strokes(uint64_t id, int strokes) {
  PageData page;
  page.format_version = 9;
  page.id = id;
  for (int i = 0; i < strokes; ++i) {
    StrokeData s;
    s.id = static_cast<uint64_t>(i + 1);
    for (int k = 0; k < 50; ++k) s.samples.push_back(SampleData{float(k), float(i), 0.5f, k * 0.01});
    page.strokes.push_back(std::move(s));
  }
  return serialize_page(page);
}

void BM_UnchangedRound(benchmark::State& st) {
  const int notebooks = static_cast<int>(st.range(0));
  test::TempDir dir;
  const fs::path root = dir / "root";
  for (int n = 0; n < notebooks; ++n) {
    const fs::path nb = root / ("nb" + std::to_string(n));
    fs::create_directories(nb);
    test::write_file(nb / "manifest.json", "{\"id\":\"nb" + std::to_string(n) + "\"}");
    for (uint64_t p = 1; p <= 3; ++p) test::write_file(nb / page_file_name(p), page_with_strokes(p, 20));
  }
  test::write_file(root / "library.json", "{}");

  test::MemoryStore store;
  SyncState state;
  state.local = root;
  // Two rounds: the first uploads, the second records the folders' final ETags.
  for (int i = 0; i < 2; ++i) {
    if (!sync_once(store, root, state, RoundOptions{}).ok()) st.SkipWithError("the setting-up round failed");
  }
  // Past the settling time of the files, so the scan takes their hashes from the state.
  const auto old = fs::last_write_time(root / "library.json") - std::chrono::seconds(10);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) fs::last_write_time(e.path(), old);
  }
  if (!sync_once(store, root, state, RoundOptions{}).ok()) st.SkipWithError("the settling round failed");

  store.counts = {};
  uint64_t rounds = 0;
  for (auto _ : st) {
    auto rep = sync_once(store, root, state, RoundOptions{});
    if (!rep.ok() || rep->uploaded + rep->downloaded.size() != 0) st.SkipWithError("the round changed something");
    ++rounds;
  }
  st.counters["requests_per_round"] = static_cast<double>(store.counts.total()) / static_cast<double>(rounds);
  st.counters["files"] = static_cast<double>(state.files.size());
}
BENCHMARK(BM_UnchangedRound)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

enum ServerKind { kSubtreeEtags, kApacheTree, kApacheFolders };

// The memory store as Apache shows it: a notebook folder keeps the ETag it had when first
// listed (a change in its pictures folder does not reach it), and, where asked, the whole
// tree comes in one listing.
class ApacheLikeStore final : public RemoteStore {
 public:
  ApacheLikeStore(test::MemoryStore& inner, bool trees) : inner_(inner), trees_(trees) {
    auto frozen = std::make_shared<std::map<std::string, std::string>>();
    inner_.listing_filter = [frozen](const std::string&, std::vector<DavEntry>& entries) {
      for (DavEntry& e : entries) {
        if (e.is_dir && e.path.find('/') == std::string::npos) e.etag = frozen->emplace(e.path, e.etag).first->second;
      }
    };
  }
  uint64_t requests = 0;

  Result<TreeListing, NextcloudError> list_tree(std::string_view folder) override {
    ++requests;
    if (!trees_) return TreeListing{};
    std::vector<DavEntry> all;
    std::vector<std::string> todo{std::string(folder)};
    while (!todo.empty()) {
      const std::string f = todo.back();
      todo.pop_back();
      auto entries = inner_.list(f);
      if (!entries.ok() || !*entries) continue;
      for (const DavEntry& e : **entries) {
        all.push_back(e);
        if (e.is_dir) todo.push_back(e.path);
      }
    }
    return TreeListing{true, std::move(all)};
  }
  Result<std::string, NextcloudError> folder_etag(std::string_view) override {
    ++requests;
    return std::string("\"root\"");  // the root's own ETag moves with its direct content only
  }
  Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view folder) override {
    ++requests;
    return inner_.list(folder);
  }
  Result<RemoteFile, NextcloudError> get(std::string_view path) override {
    ++requests;
    return inner_.get(path);
  }
  Result<std::string, NextcloudError> put(std::string_view path, std::string_view bytes,
                                          const std::optional<std::string>& expected) override {
    ++requests;
    return inner_.put(path, bytes, expected);
  }
  Status<NextcloudError> mkcol(std::string_view folder) override {
    ++requests;
    return inner_.mkcol(folder);
  }
  Status<NextcloudError> del(std::string_view path, const std::optional<std::string>& etag) override {
    ++requests;
    return inner_.del(path, etag);
  }

 private:
  test::MemoryStore& inner_;
  bool trees_;
};

void BM_QuietRoundWithPictures(benchmark::State& st) {
  const auto kind = static_cast<ServerKind>(st.range(0));
  test::TempDir dir;
  const fs::path root = dir / "root";
  for (int n = 0; n < 20; ++n) {
    const fs::path nb = root / ("nb" + std::to_string(n));
    fs::create_directories(nb / "assets");
    test::write_file(nb / "manifest.json", "{\"id\":\"nb" + std::to_string(n) + "\"}");
    for (uint64_t p = 1; p <= 3; ++p) test::write_file(nb / page_file_name(p), page_with_strokes(p, 20));
    const std::string picture = "picture " + std::to_string(n);
    test::write_file(nb / "assets" / (sync_sha256_hex(picture) + ".png"), picture);
  }
  test::write_file(root / "library.json", "{}");

  test::MemoryStore memory;
  ApacheLikeStore apache(memory, kind == kApacheTree);
  RemoteStore& store = kind == kSubtreeEtags ? static_cast<RemoteStore&>(memory) : apache;
  SyncState state;
  state.local = root;
  // The memory store does not answer the question its ETags settle: the state knows it.
  if (kind == kSubtreeEtags) state.server.subtree_etags = true;
  for (int i = 0; i < 3; ++i) {
    if (!sync_once(store, root, state, RoundOptions{}).ok()) st.SkipWithError("the setting-up round failed");
  }
  memory.counts = {};
  apache.requests = 0;
  uint64_t rounds = 0;
  for (auto _ : st) {
    auto rep = sync_once(store, root, state, RoundOptions{});
    if (!rep.ok() || rep->uploaded + rep->downloaded.size() != 0) st.SkipWithError("the round changed something");
    ++rounds;
  }
  const uint64_t requests = kind == kSubtreeEtags ? memory.counts.total() : apache.requests;
  st.counters["requests_per_round"] = static_cast<double>(requests) / static_cast<double>(rounds);
}
BENCHMARK(BM_QuietRoundWithPictures)
    ->ArgName("server")
    ->Arg(kSubtreeEtags)
    ->Arg(kApacheTree)
    ->Arg(kApacheFolders)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
