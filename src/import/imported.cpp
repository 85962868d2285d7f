#include "import/imported.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "base/cores.h"
#include "i18n/i18n.h"
#include "import/import_progress.h"
#include "model/record_build.h"
#include "storage/assets.h"
#include "storage/error.h"
#include "storage/manifest_read.h"
#include "storage/notebook_dir.h"

namespace tavrin {

namespace fs = std::filesystem;

PageFrame fit_page(float w, float h) {
  PageFrame f;
  if (w > h) {
    f.width = 2970.0f;
    f.height = std::max(std::round(h * 2970.0f / w), 1.0f);
  }
  f.scale = std::min(f.width / w, f.height / h);
  f.offset_x = (f.width - w * f.scale) * 0.5f;
  return f;
}

namespace {

// Runs `work` for 0 ... n-1 on the calling thread and, for a long list, on as many helpers as
// there are cores beside it; returns when all are done.
void for_each_index_on_threads(size_t n, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  const auto run = [&] {
    for (size_t i = next++; i < n; i = next++) work(i);
  };
  constexpr size_t kItemsPerHelper = 8;
  const size_t helpers = std::min({usable_cores() - 1, n / kItemsPerHelper, size_t{7}});
  ImportProgress* progress = current_import_progress();
  std::vector<std::thread> threads;
  for (size_t k = 0; k < helpers; ++k) {
    try {
      threads.emplace_back([&run, progress] {
        pthread_setname_np(pthread_self(), "import-build");
        ImportProgress none;
        const ImportProgressScope scope(progress ? *progress : none);
        run();
      });
    } catch (const std::system_error&) {
      break;  // what is left is done here
    }
  }
  run();
  for (std::thread& t : threads) t.join();
}

}  // namespace

Result<ImportedNotebook, std::string> finish_import(
    const fs::path& root, std::string_view title, const TextLayouter& layouter,
    const std::function<Result<ConvertedPages, std::string>(const fs::path& assets)>& convert) {
  Result<CreatedNotebook, StorageError> created = create_notebook_dir(root, title);
  if (!created) return make_error(created.error().display());
  const fs::path dir = created->dir;
  auto fail = [&](std::string message) -> Result<ImportedNotebook, std::string> {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return make_error(std::move(message));
  };
  Result<ConvertedPages, std::string> converted = convert(dir / kAssetsFolder);
  if (!converted) return fail(std::move(converted).error());
  // A cancelled import leaves nothing: the readers stop early, and what they made goes.
  if (import_cancelled()) return fail(std::string(tr("Import abgebrochen")));
  // The notebook opens on its first page; the others get their outlines when first drawn, as
  // pages loaded from disk do, so a long import does not build geometry nobody may look at.
  // Each page is built on its own (the layout serves any thread), by a few threads at once.
  PageBuildLimits later{std::numeric_limits<uint64_t>::max(), nullptr};
  later.defer_ink_vertices = true;
  std::vector<Page> pages(converted->pages.size());
  for_each_index_on_threads(pages.size(), [&](size_t i) {
    PageData& record = converted->pages[i];
    pages[i] = i == 0 ? page_from_record(record, layouter) : std::move(build_page(record, layouter, later)).value();
    std::vector<StrokeData>().swap(record.strokes);  // the page holds them now
  });
  const uint64_t count = pages.size();
  Document doc = Document::from_pages(std::move(pages), 0, converted->next_stroke_id, count + 1);
  Result<LoadedManifest, StorageError> manifest = read_manifest(dir);
  if (!manifest) return fail(manifest.error().display());
  NotebookManifest m = std::move(manifest->manifest);
  if (converted->layout) m.layout = converted->layout;
  if (Status<StorageError> written = write_new_notebook(dir, doc, m); !written) return fail(written.error().display());
  if (import_cancelled()) return fail(std::string(tr("Import abgebrochen")));
  ImportedNotebook out{std::move(doc), std::move(m), dir, std::move(converted->missing_pdf), converted->skipped,
                       std::move(converted->notes), converted->skipped_kinds};
  return out;
}

}  // namespace tavrin
