/*
 * Picks the reader for an import by file extension and turns PDF bytes into a notebook. Xournal,
 * Saber and Rnote files go straight to their readers with the path; for the rest the bytes are
 * loaded here and passed to import_pdf_bytes, which hands finish_import a callback that produces
 * the pages.
 */
#include "import/import_file.h"

#include "i18n/i18n.h"
#include "import/import_files.h"
#include "import/pdf_pages.h"
#include "import/rnote.h"
#include "import/saber.h"
#include "import/xopp.h"
#include "storage/assets.h"

namespace tavrin {

namespace fs = std::filesystem;

std::string import_title(const fs::path& path) {
  const std::string stem = path.stem().string();
  // Only the last extension goes: "notes.tar.gz" gives "notes.tar". A path ending in a separator
  // has no stem and gets the fixed title.
  return stem.empty() ? std::string("Import") : stem;
}

Result<ImportedNotebook, std::string> import_pdf_bytes(const fs::path& root, std::string_view title,
                                                       const std::string& bytes, const TextLayouter& layouter) {
  // Runs before finish_import so that an unreadable PDF fails early.
  Result<std::vector<PdfPageSize>, std::string> sizes = pdf_page_sizes(bytes);
  if (!sizes) return make_error(std::move(sizes).error());
  return finish_import(root, title, layouter, [&](const fs::path& assets) -> Result<ConvertedPages, std::string> {
    Result<std::string, AssetImageError> asset = store_pdf_asset(assets, bytes);
    if (!asset) return make_error(asset.error().display());
    ConvertedPages out;
    // The asset must be stored first, as the page records are built with the value the store
    // returns.
    out.pages = pdf_page_records(bytes, *asset, *sizes, 1);
    return out;
  });
}

Result<ImportedNotebook, std::string> import_file(const fs::path& root, std::string_view title, const fs::path& path,
                                                  const TextLayouter& layouter) {
  if (is_xournal_file(path)) return import_xopp(root, title, path, layouter);
  if (is_saber_file(path)) return import_saber(root, title, path, layouter);
  if (is_rnote_file(path)) return import_rnote(root, title, path, layouter);
  Result<std::string, std::string> bytes = read_whole_import_file(path);
  if (!bytes) return make_error(std::move(bytes).error());
  return import_pdf_bytes(root, title, *bytes, layouter);
}

}  // namespace tavrin
