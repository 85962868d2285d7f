// Xournal++ notebooks (.xopp, .xoj: gzip-compressed or plain XML, or the ZIP package with
// content.xml and its attachments) read into pages of raw elements, then converted into a new
// notebook: strokes with their per-point widths (filled ones as filled outlines), texts, links
// (text boxes that keep their URL), TeX images (typeset formulas), embedded pictures, and paper,
// picture and PDF backgrounds. Reading writes nothing; only a fully parsed file makes a folder.
// Background files are looked for only beside the imported file (or inside its package), by a
// relative name that stays in that folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "geometry/vocabulary.h"
#include "import/imported.h"
#include "model/text_layout.h"

namespace tavrin {

// Background files (PDF or pictures) beside the imported file may be at most this large.
inline constexpr uint64_t kXoppBackgroundFileCap = 256ull * 1024 * 1024;

struct XoppPattern {
  int style = 0;  // 0 plain, 1 lined, 2 graph, 3 dotted
  friend bool operator==(const XoppPattern&, const XoppPattern&) = default;
};
struct XoppPdf {
  std::optional<std::string> filename;
  uint32_t page = 0;  // from 0
  friend bool operator==(const XoppPdf&, const XoppPdf&) = default;
};
struct XoppPixmap {
  std::string filename;
  friend bool operator==(const XoppPixmap&, const XoppPixmap&) = default;
};
using XoppBackground = std::variant<XoppPattern, XoppPdf, XoppPixmap>;

struct XoppInk {
  std::vector<Vec2> points;  // in points
  std::vector<float> widths;
  Rgba color{};
  bool highlighter = false;
  std::optional<float> fill_alpha;  // the "fill" attribute 1..255 as 0..1; none for -1 or 0
  friend bool operator==(const XoppInk&, const XoppInk&) = default;
};
struct XoppText {
  std::string content;
  float x = 0.0f;
  float y = 0.0f;
  float size = 12.0f;
  Rgba color{};
  bool mono = false;
  friend bool operator==(const XoppText&, const XoppText&) = default;
};
struct XoppImage {
  std::string data;  // base64
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  // The picture's file named by an <attachment path=…> inside the element: a member of the
  // package, or a file beside the imported file. Set, it stands in place of `data`.
  std::optional<std::string> attachment;
  friend bool operator==(const XoppImage&, const XoppImage&) = default;
};
// A LaTeX formula Xournal++ drew as a picture: its source, its box in points, the picture.
struct XoppTex {
  std::string source;
  std::string data;  // base64 of the typeset picture (PDF, or PNG in older files)
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
  friend bool operator==(const XoppTex&, const XoppTex&) = default;
};
// What is left out, by kind, so the user can be told what did not come over.
struct XoppUnsupported {
  SkippedKind kind = SkippedKind::Other;
  friend bool operator==(const XoppUnsupported&, const XoppUnsupported&) = default;
};
using XoppItem = std::variant<XoppInk, XoppText, XoppImage, XoppUnsupported, XoppTex>;

struct XoppPage {
  float width = 595.0f;
  float height = 842.0f;
  XoppBackground background = XoppPattern{};
  std::vector<XoppItem> items;
  uint32_t unexpanded_references = 0;  // in texts: neither a character nor a predefined entity, left out
  friend bool operator==(const XoppPage&, const XoppPage&) = default;
};

using XoppAttributes = std::map<std::string, std::string, std::less<>>;

Rgba parse_xopp_color(std::string_view text);
XoppBackground parse_xopp_background(const XoppAttributes& attributes);
std::vector<float> parse_xopp_numbers(std::string_view text);

// The pages of a Xournal++ document's XML text. Errors (translated): "Keine Xournal-Datei",
// "Datei beschädigt: {err}", "Die Datei enthält keine Seiten". A long document is read in up to
// `pieces` parts at once, cut before page elements (0: as many as the cores and its length
// make worth it); the result is always that of reading it whole.
Result<std::vector<XoppPage>, std::string> parse_xopp_xml(std::string_view xml, size_t pieces = 0);

// Where background files come from: the folder of the imported file, or its package.
struct XoppSource {
  std::filesystem::path path;        // the imported file
  std::optional<std::string> package;  // the ZIP package's bytes, when it is one
};

// The document inside a file's bytes (gzip, plain XML or the ZIP package's content.xml).
Result<std::string, std::string> xopp_document_bytes(std::string_view file_bytes);

// The bytes of a background file named in the document, at most `cap` long; the reason in one
// line when it is refused or missing. A name that leaves the file's folder (absolute, or with
// "..") is looked for only by its last component, beside the file.
Result<std::string, std::string> read_background_file(const XoppSource& source, std::string_view name, uint64_t cap);

// Converts parsed pages into page records; pictures and PDFs go into `assets`.
ConvertedPages convert_xopp_pages(const std::vector<XoppPage>& pages, const XoppSource& source,
                                  const std::filesystem::path& assets, const TextLayouter& layouter);
// The same, giving each page's items back once it is converted: a long file's parsed pages and
// their records are then not held twice.
ConvertedPages convert_xopp_pages(std::vector<XoppPage>&& pages, const XoppSource& source,
                                  const std::filesystem::path& assets, const TextLayouter& layouter);

Result<ImportedNotebook, std::string> import_xopp(const std::filesystem::path& root, std::string_view title,
                                                  const std::filesystem::path& path, const TextLayouter& layouter);

}  // namespace tavrin
