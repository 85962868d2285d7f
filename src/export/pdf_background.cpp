/*
 * Copies single pages of imported PDFs into the export as form objects, in three passes over the
 * same sources. The check pass builds a throwaway form, follows its references and records in the
 * source which objects the form needs. Numbering then gives each source in use one block of
 * numbers, and writing builds the forms again, now with real references. The `PdfSources` passed
 * in carries the state between passes, so the calls must come in that order. Inside this code
 * failures travel as exceptions, which the check and write functions turn into error results.
 */
#include "export/pdf_background.h"

// qpdf's smart pointers as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <set>
#include <vector>

#include "export/page_content.h"
#include "i18n/i18n.h"
#include "storage/assets.h"

namespace tavrin {
namespace fs = std::filesystem;

// One opened PDF. `pdf` is set only when the file was parsed and is not encrypted; otherwise it
// stays null and `error` holds the message.
struct PdfSources::Source {
  std::string bytes;  // qpdf reads from them for as long as the source lives
  std::unique_ptr<QPDF> pdf;
  std::string error;
  std::map<QPDFObjGen, uint32_t> rank;  // every object of the source → its place in the source's order
  std::set<QPDFObjGen> reached;         // the objects the checked forms copy
  uint32_t base = 0;                    // the number of the block's first object; 0 while unnumbered
};

namespace {

// Bounds the recursion through directly nested arrays and dictionaries. Indirect references do not
// add up here, because each referenced object starts again at depth 0.
constexpr int kMaxDepth = 64;

// Writes the source's objects by their numbers in the export; while checking (`base` still 0)
// it only finds what a form reaches.
struct Copier {
  PdfSources::Source& source;
  std::set<QPDFObjGen> found{};  // reached for the first time by this form
  std::deque<QPDFObjectHandle> pending{};
  // Stored size of the streams this one form pulls in. The page's own content is capped separately
  // in `build_form`.
  uint64_t content_bytes = 0;

  // Ranks start at 0, so with `base` 120 the object of rank 3 becomes 123. An object the source
  // does not list gives 0.
  uint32_t number(QPDFObjGen og) const {
    auto it = source.rank.find(og);
    return it == source.rank.end() ? 0 : source.base + it->second;
  }

  uint32_t reference(QPDFObjectHandle h) {
    const QPDFObjGen og = h.getObjGen();
    if (!source.rank.count(og)) throw std::runtime_error("reference to an object the PDF does not hold");
    // Queued only on first sight, so objects that refer to each other in a circle still come to an
    // end. While writing, `reached` already holds what the check found, and nothing new is queued
    // for those objects.
    if (!source.reached.count(og) && found.insert(og).second) pending.push_back(h);
    return number(og);
  }

  // Serialises `h` as PDF syntax. Depth 0 means "write this object's own body", even if it is
  // indirect; callers pass 1 for a value that should stay a reference when it is one.
  void unparse(std::string& out, QPDFObjectHandle h, int depth) {
    if (depth > kMaxDepth) throw std::runtime_error("PDF objects nested too deeply");
    if (h.isIndirect() && depth > 0) {
      out += std::to_string(reference(h)) + " 0 R";
      return;
    }
    if (h.isArray()) {
      out += "[";
      for (QPDFObjectHandle item : h.getArrayAsVector()) {
        unparse(out, item, depth + 1);
        out += " ";
      }
      out += "]";
    } else if (h.isDictionary() || h.isStream()) {
      QPDFObjectHandle dict = h.isStream() ? h.getDict() : h;
      out += "<<";
      for (const std::string& key : dict.getKeys()) {
        // Dropped only for streams, whose length is written afresh with their data; in a plain
        // dictionary the key is ordinary data and stays.
        if (h.isStream() && key == "/Length") continue;
        // Going through a name object escapes characters that a PDF name cannot hold as they are.
        out += QPDFObjectHandle::newName(key).unparse() + " ";
        unparse(out, dict.getKey(key), depth + 1);
      }
      out += ">>";
    } else {
      out += h.unparse();
    }
  }

  // Everything the form reaches, within the content cap.
  void follow() {
    while (!pending.empty()) {
      QPDFObjectHandle h = pending.front();
      pending.pop_front();
      std::string body;
      // The text is thrown away: the call is made for its side effect, since `unparse` queues
      // further references through `reference`.
      unparse(body, h, 0);
      if (h.isStream()) {
        content_bytes += h.getRawStreamData()->getSize();
        if (content_bytes > kPdfBackgroundContentLimit) throw std::runtime_error("PDF background too large");
      }
    }
  }
};

PdfSources::Source& open_source(PdfSources& sources, const fs::path& assets_dir, const std::string& asset) {
  // A failed source keeps its slot too, so later pages of the same asset get the same message
  // without another read.
  auto& slot = sources.by_asset[asset];
  if (slot) return *slot;
  slot = std::make_shared<PdfSources::Source>();
  PdfSources::Source& s = *slot;
  std::ifstream in(assets_dir / asset, std::ios::binary);
  if (!is_asset_file_name(asset) || !in) {
    s.error = tr("Quell-PDF fehlt");
    return s;
  }
  s.bytes.assign(std::istreambuf_iterator<char>(in), {});
  try {
    // Held locally until the object list is complete: an exception on the way leaves `s.pdf` null,
    // which is how callers recognise a failure.
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(asset.c_str(), s.bytes.data(), s.bytes.size());
    if (pdf->isEncrypted()) {
      s.error = tr("Quell-PDF ist verschlüsselt");
    } else {
      std::vector<QPDFObjGen> all;
      for (QPDFObjectHandle h : pdf->getAllObjects()) all.push_back(h.getObjGen());
      // Sorted in the order in which the `rank` map is iterated, so the writer later meets the
      // numbers ascending. Objects 3, 7 and 9 get ranks 0, 1 and 2, and with a base of 50 become
      // 50, 51 and 52.
      std::sort(all.begin(), all.end());
      for (size_t i = 0; i < all.size(); ++i) s.rank.emplace(all[i], static_cast<uint32_t>(i));
      s.pdf = std::move(pdf);
    }
  } catch (const std::exception& e) {
    s.error = e.what();
  }
  return s;
}

// Puts the corners in order, since a PDF rectangle may name any two opposite ones: [612 792 0 0]
// becomes 0, 0, 612, 792. Entries that are not numbers are skipped before the count is checked.
std::optional<std::array<float, 4>> read_box(QPDFObjectHandle v) {
  if (!v.isArray()) return std::nullopt;
  std::vector<float> n;
  for (QPDFObjectHandle item : v.getArrayAsVector()) {
    if (item.isNumber()) n.push_back(static_cast<float>(item.getNumericValue()));
  }
  if (n.size() != 4) return std::nullopt;
  return std::array<float, 4>{std::fmin(n[0], n[2]), std::fmin(n[1], n[3]), std::fmax(n[0], n[2]), std::fmax(n[1], n[3])};
}

// A page attribute from the page or the nearest of at most 63 ancestors.
QPDFObjectHandle inherited(QPDFObjectHandle page, const std::string& key) {
  // The bound also ends a chain of parents that loops. A missing parent reads as null, which is no
  // dictionary and stops the search.
  for (int i = 0; i < 64 && page.isDictionary(); ++i) {
    if (page.hasKey(key)) return page.getKey(key);
    page = page.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

// Leaves a space after the last number; callers remove it with `pop_back`.
std::string numbers(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) {
    append_real(out, v);
    out += " ";
  }
  return out;
}


// Decoded stream data appended to `out`, which may not grow past the content cap: decoding
// stops there, so a small stream that inflates without end costs neither memory nor much time.
class CappedAppend : public Pipeline {
 public:
  explicit CappedAppend(std::string& out) : Pipeline("capped content", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override {
    // Tested before appending, so a chunk that would cross the cap is refused whole. `out_` may
    // already hold earlier streams of the page, which makes the cap apply to their sum.
    if (over || out_.size() + len > kPdfBackgroundContentLimit) {
      over = true;
      throw std::length_error("PDF background too large");
    }
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  // Tells the cap apart from a decoding error, however the exception thrown in `write` comes back
  // through qpdf.
  bool over = false;

 private:
  std::string& out_;
};

void append_decoded(std::string& out, QPDFObjectHandle stream) {
  CappedAppend pipe(out);
  bool ok = false, attempted = false;
  try {
    ok = stream.pipeStreamData(&pipe, &attempted, 0, qpdf_dl_generalized, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (pipe.over) throw std::runtime_error("PDF background too large");
  if (ok) return;
  // Failed below the cap: the reader's own words for it.
  try {
    stream.getStreamData();
  } catch (const std::exception& e) {
    throw std::runtime_error(format_named(tr("Inhalt nicht lesbar: {e}"), {{"e", e.what()}}));
  }
  throw std::runtime_error(format_named(tr("Inhalt nicht lesbar: {e}"), {{"e", "stream cannot be decoded"}}));
}

struct FormBody {
  std::string dict;       // entries without Length
  std::string data;
  bool deflate = false;   // taken over decoded: packed like the file's own streams
  std::string placement;  // "a b c d e f" in PDF points
};

// The form of the background's page and the matrix that places it on a page of `page_size`
// units; its references go through the copier.
FormBody build_form(Copier& copier, const PdfBackground& bg, const PageSize& page_size) {
  std::vector<QPDFObjectHandle> pages = copier.source.pdf->getAllPages();
  // `bg.page` counts from 0, the message from 1.
  if (bg.page >= pages.size()) {
    throw std::runtime_error(format_named(tr("Seite {number} fehlt im Quell-PDF"), {{"number", std::to_string(bg.page + 1)}}));
  }
  QPDFObjectHandle page = pages[bg.page];
  if (!page.isDictionary()) throw std::runtime_error("page is not a dictionary");
  std::array<float, 4> box = read_box(inherited(page, "/MediaBox")).value_or(std::array<float, 4>{0, 0, 595, 842});
  if (auto crop = read_box(inherited(page, "/CropBox"))) {
    // The visible area is the overlap of both boxes: media 0 0 612 792 with crop 10 10 700 700
    // gives 10 10 612 700.
    box = {std::fmax(box[0], (*crop)[0]), std::fmax(box[1], (*crop)[1]), std::fmin(box[2], (*crop)[2]),
           std::fmin(box[3], (*crop)[3])};
  }
  int rotation = 0;
  if (QPDFObjectHandle r = inherited(page, "/Rotate"); r.isInteger()) {
    // Adding 360 before the second remainder brings negative angles into range: -90 becomes 270,
    // and 450 becomes 90. An angle that is no quarter turn counts as 0.
    rotation = static_cast<int>(((r.getIntValue() % 360) + 360) % 360);
  }
  if (rotation % 90 != 0) rotation = 0;

  // The content: one stream taken over as stored, several decoded and joined.
  FormBody form;
  QPDFObjectHandle contents = page.getKey("/Contents");
  std::vector<QPDFObjectHandle> streams;
  if (contents.isStream()) {
    streams.push_back(contents);
  } else if (contents.isArray()) {
    for (QPDFObjectHandle c : contents.getArrayAsVector()) {
      if (!c.isStream()) throw std::runtime_error("page content is not a stream");
      streams.push_back(c);
    }
  } else if (!contents.isNull()) {
    throw std::runtime_error("page content is not a stream");
  }
  std::string filter;
  // The stored bytes only make sense with their filter entries, so these are copied along, at
  // depth 1 to keep indirect ones as references. Without a filter the bytes are plain and get
  // packed on writing.
  if (streams.size() == 1) {
    std::shared_ptr<Buffer> raw = streams[0].getRawStreamData();
    form.data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    for (const char* key : {"/Filter", "/DecodeParms"}) {
      if (streams[0].getDict().hasKey(key)) {
        filter += std::string(key) + " ";
        copier.unparse(filter, streams[0].getDict().getKey(key), 1);
      }
    }
    form.deflate = !streams[0].getDict().hasKey("/Filter");
  } else {
    for (QPDFObjectHandle s : streams) {
      append_decoded(form.data, s);
      // Keeps the last token of one stream from running into the first of the next. A page without
      // content skips the loop and gives an empty form.
      form.data.push_back('\n');
      if (form.data.size() > kPdfBackgroundContentLimit) throw std::runtime_error("PDF background too large");
    }
    form.deflate = true;
  }
  if (form.data.size() > kPdfBackgroundContentLimit) throw std::runtime_error("PDF background too large");
  std::string resources;
  if (QPDFObjectHandle r = inherited(page, "/Resources"); !r.isNull()) copier.unparse(resources, r, 1);
  else resources = "<<>>";
  std::string bbox = numbers({box[0], box[1], box[2], box[3]});
  bbox.pop_back();
  form.dict = "/Type/XObject/Subtype/Form/BBox[" + bbox + "]/Resources " + resources + filter;

  // Fitted to the page's width or height, centred, touching the top.
  const float k = 72.0f / 254.0f;
  // At least one point each, so the divisions below never meet zero.
  const float wpt = std::fmax(bg.width_pt, 1.0f), hpt = std::fmax(bg.height_pt, 1.0f);
  const float fit = std::fmin(page_size[0] / wpt, page_size[1] / hpt);
  const float dw = fit * wpt, dh = fit * hpt;
  // PDF measures y from the bottom edge, so all spare height goes below the picture. A 600 by 600
  // point background on a 2100 by 2970 page has `fit` 3.5 and covers 2100 by 2100 units; x is 0
  // and y is 870 units, about 246.6 points.
  const float x = (page_size[0] - dw) / 2 * k, y = (page_size[1] - dh) * k;
  const float w = dw * k, h = dh * k;
  const float llx = box[0], lly = box[1];
  const float bw = std::fmax(box[2] - box[0], 0.001f), bh = std::fmax(box[3] - box[1], 0.001f);
  const bool quarter = rotation == 90 || rotation == 270;
  // After a quarter turn the box's height lies along the page's width, so the sides swap. The
  // smaller ratio keeps the whole box inside the target area.
  const float s = std::fmin(w / (quarter ? bh : bw), h / (quarter ? bw : bh));
  // Each matrix turns the box clockwise and shifts it back so that its lower left corner lands at
  // (x, y). For 90 degrees the source corner (llx, lly) goes to (x, y + s * bw), the upper left of
  // the placed area.
  switch (rotation) {
    case 90: form.placement = numbers({0, -s, s, 0, x - s * lly, y + s * (llx + bw)}); break;
    case 180: form.placement = numbers({-s, 0, 0, -s, x + s * (llx + bw), y + s * (lly + bh)}); break;
    case 270: form.placement = numbers({0, s, -s, 0, x + s * (lly + bh), y - s * llx}); break;
    default: form.placement = numbers({s, 0, 0, s, x - s * llx, y - s * lly}); break;
  }
  form.placement.pop_back();
  return form;
}

}  // namespace

Status<std::string> check_pdf_background(PdfSources& sources, const fs::path& assets_dir, const PdfBackground& bg) {
  PdfSources::Source& source = open_source(sources, assets_dir, bg.asset);
  if (!source.pdf) return make_error(source.error);
  Copier copier{source};
  try {
    // The page size is arbitrary here: it affects only the placement, and the form is discarded.
    // What counts is that the copier has queued the references for `follow`.
    build_form(copier, bg, PageSize{2100.0f, 2970.0f});
    copier.follow();
  } catch (const std::exception& e) {
    return make_error(std::string(e.what()));
  }
  // Merged only after success, so a page that falls back to a picture adds no objects to the
  // export.
  source.reached.insert(copier.found.begin(), copier.found.end());
  return Unit{};
}

// Each entry's asset must have been checked before, as `at` throws for an unknown one. `next` must
// not be 0, which marks a source without numbers. With `next` 40, two entries from one source of
// 10 objects give the block 40 to 49, forms 50 and 52, placements 51 and 53, and 54 is returned.
uint32_t number_pdf_backgrounds(PdfSources& sources, std::vector<FormEntry>& entries, uint32_t next) {
  for (const FormEntry& e : entries) {
    PdfSources::Source& s = *sources.by_asset.at(e.background.asset);
    if (s.base != 0) continue;
    s.base = next;
    next += static_cast<uint32_t>(s.rank.size());
  }
  for (FormEntry& e : entries) {
    e.form = next++;
    e.placement = next++;
  }
  return next;
}

Status<std::string> write_pdf_backgrounds(PdfFile& file, PdfSources& sources, const std::vector<FormEntry>& entries) {
  try {
    std::vector<PdfSources::Source*> done;
    for (const FormEntry& e : entries) {
      PdfSources::Source& s = *sources.by_asset.at(e.background.asset);
      // Several pages may share a source, whose block is written once, at its first entry. That is
      // also the order in which the blocks were numbered.
      if (std::find(done.begin(), done.end(), &s) != done.end()) continue;
      done.push_back(&s);
      Copier copier{s};
      for (const auto& [og, rank] : s.rank) {
        const uint32_t n = s.base + rank;
        // The number was reserved before writing and must still be accounted for, so it is marked
        // free.
        if (!s.reached.count(og)) {
          free_object(file, n);
          continue;
        }
        QPDFObjectHandle h = s.pdf->getObjectByObjGen(og);
        std::string body;
        copier.unparse(body, h, 0);
        if (h.isStream()) {
          std::shared_ptr<Buffer> raw = h.getRawStreamData();
          // Cuts the outer "<<" and ">>" away, because `write_stream` takes bare entries: "<</N
          // 3>>" becomes "/N 3".
          write_stream(file, n, body.substr(2, body.size() - 4),
                       std::string_view(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                       !h.getDict().hasKey("/Filter"));
        } else {
          write_object(file, n, body);
        }
      }
    }
    for (const FormEntry& e : entries) {
      Copier copier{*sources.by_asset.at(e.background.asset)};
      // Built anew instead of kept from the check, since references get their real numbers only
      // after numbering and the placement needs the real page size.
      FormBody form = build_form(copier, e.background, e.page_size);
      write_stream(file, e.form, form.dict, form.data, form.deflate);
      // The q and Q pair confines the matrix to this drawing, so the page content that follows
      // starts from an unchanged state. The name must match the one in the page's XObject
      // resources.
      write_stream(file, e.placement, "",
                   "q " + form.placement + " cm /TavrinPdf" + std::to_string(e.form) + " Do Q\n", true);
    }
  } catch (const std::exception& e) {
    return make_error(std::string(e.what()));
  }
  // Errors kept in the file object do not arrive as exceptions, so they are asked for separately
  // at the end.
  if (!file.error.empty()) return make_error(file.error);
  return Unit{};
}

}  // namespace tavrin
