// A synchronisation round that finds nothing to do, over libraries of 10 and 200 notebooks on
// the counting store in memory: the requests per round (which must not grow with the library
// beyond the one listing of the root) and the time of the scan and the decisions.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "format/page_file.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"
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

}  // namespace
}  // namespace tavrin
