// Saber notebooks: the archive (.sba, a ZIP holding the document and its assets) and the bare
// document (.sbn2 as BSON, .sbn as BSON or older JSON) with its assets beside it, read into one
// `SaberValue` tree and converted into the pages of a new notebook: page sizes fitted to A4,
// PDF backgrounds, pictures (SVG drawings rasterised), the page's rich text as one text box, and
// pen strokes and drawn shapes as ink. The file is read and parsed whole before any folder is
// made; what the notebook cannot hold is left out and counted.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "geometry/vocabulary.h"
#include "import/bson.h"
#include "import/imported.h"
#include "json/value.h"
#include "model/text_layout.h"

namespace tavrin {

// The file and the sum of an archive's members may be at most 256 MiB.
inline constexpr uint64_t kSaberSizeLimit = 268'435'456;

// Lookup conventions on the tree: the first pair of a key (nothing outside a Map); a number is
// an Int or a finite Float; an index saturates to 0 .. 2^64 - 1 (NaN and negatives give 0).
const SaberValue* saber_find(const SaberValue& map, std::string_view key);
std::optional<double> saber_number(const SaberValue* value);
uint64_t saber_index(double number);

// The JSON tree as a Saber tree: integers that fit i64 stay Int, others become Float.
SaberValue saber_document_from_json(const JsonValue& json);

// The elements of the document's top-level list `key` whose "i" names page `page` (items
// without a numeric "i" count for page 0), in document order.
std::vector<const SaberValue*> saber_page_items(const SaberValue& document, char key, uint64_t page);

// Where the assets a document refers to by number come from: files beside a bare document
// (its path, ".", the number), or the members of its archive (the document member's name, ".",
// the number).
struct SaberAssetSource {
  std::filesystem::path file;                   // a bare document's path; empty for an archive
  std::string document_member;                  // an archive's document member
  std::map<std::string, std::string> members;   // an archive's members by name
  // A JSON document's own assets (its top-level "a", base64), used when no file lies beside it.
  std::vector<std::optional<std::string>> embedded;
};
std::optional<std::string> saber_asset(const SaberAssetSource& source, uint64_t index);

struct SaberFile {
  SaberValue document;
  SaberAssetSource assets;
};

// The members of a ZIP archive by name (a later duplicate wins). Errors (translated):
// "Datei beschädigt: zip" for any broken structure, unsupported method or more than 256 MiB
// of members.
Result<std::map<std::string, std::string>, std::string> read_zip_members(std::string_view bytes);

// A Saber file's bytes, read from `path`, as its tree and asset source. Errors (translated):
// "Datei beschädigt: zip", "Keine Saber-Datei".
Result<SaberFile, std::string> parse_saber_bytes(std::string_view bytes, const std::filesystem::path& path);

// The same after a size check and a capped read of the file: "Die Datei ist zu groß", or the
// operating system's error text.
Result<SaberFile, std::string> open_saber_file(const std::filesystem::path& path);

// One point of a drawn stroke in Saber units, with its pressure when it has one.
struct SaberPoint {
  Vec2 position;
  std::optional<float> pressure;
};
// The usable points of a stroke's "p": maps with numeric "x" and "y" (and "p"), or bytes of
// little-endian floats x, y (and pressure); non-finite positions are left out; `offset` added.
std::vector<SaberPoint> saber_points(const SaberValue& points, Vec2 offset);

// Stores the picture a Saber image or background value holds (an asset number "a" or inline
// bytes "b"; an "e" of ".svg" is rasterised at the size of the corners' box) and gives its
// asset name; none on any failure.
std::optional<std::string> store_saber_image(const SaberValue& value, const SaberAssetSource& source,
                                             const std::filesystem::path& assets, const std::array<Vec2, 4>& corners);

// The pages of a Saber document (its top level a Map), assets stored in `assets`.
ConvertedPages convert_saber_pages(const SaberValue& document, const SaberAssetSource& source,
                                   const std::filesystem::path& assets, const TextLayouter& layouter);

// A Saber file as a new notebook under `root`. Besides the errors above: a JSON document whose
// top level is no object gives "Saber-Datei zu alt: bitte in einem aktuellen Saber öffnen und
// neu speichern".
Result<ImportedNotebook, std::string> import_saber(const std::filesystem::path& root, std::string_view title,
                                                   const std::filesystem::path& path, const TextLayouter& layouter);

}  // namespace tavrin
