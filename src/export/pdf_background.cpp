#include "export/pdf_background.h"

#include "export/page_content.h"

// qpdf's smart pointers as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <vector>

#include "export/page_content.h"
#include "i18n/i18n.h"
#include "storage/assets.h"

namespace tavrin {
namespace fs = std::filesystem;

struct PdfSources::Source {
  std::string bytes;  // qpdf reads from them for as long as the source lives
  std::unique_ptr<QPDF> pdf;
  std::string error;
  std::map<QPDFObjGen, uint32_t> written;  // source object → object of the export
};

namespace {

constexpr float kPointsPerUnit = 72.0f / 254.0f;
constexpr int kMaxDepth = 64;

struct Copier {
  PdfFile& file;
  PdfSources::Source& source;
  std::deque<QPDFObjectHandle> pending;
  std::vector<uint32_t> reserved;  // reserved in this call, for clean-up after a failure
  uint64_t content_bytes = 0;

  uint32_t reference(QPDFObjectHandle h) {
    const QPDFObjGen og = h.getObjGen();
    auto it = source.written.find(og);
    if (it != source.written.end()) return it->second;
    const uint32_t n = reserve_object(file);
    source.written.emplace(og, n);
    reserved.push_back(n);
    pending.push_back(h);
    return n;
  }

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
        if (h.isStream() && key == "/Length") continue;
        out += QPDFObjectHandle::newName(key).unparse() + " ";
        unparse(out, dict.getKey(key), depth + 1);
      }
      out += ">>";
    } else {
      out += h.unparse();
    }
  }

  void write_pending() {
    while (!pending.empty()) {
      QPDFObjectHandle h = pending.front();
      pending.pop_front();
      const uint32_t n = source.written.at(h.getObjGen());
      std::string body;
      if (h.isStream()) {
        unparse(body, h, 0);
        std::shared_ptr<Buffer> raw = h.getRawStreamData();
        content_bytes += raw->getSize();
        if (content_bytes > kPdfBackgroundContentLimit) throw std::runtime_error("PDF background too large");
        const std::string entries = body.substr(2, body.size() - 4);
        write_stream(file, n, entries, std::string_view(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                     false);
      } else {
        unparse(body, h, 0);
        write_object(file, n, body);
      }
      reserved.erase(std::find(reserved.begin(), reserved.end(), n));
    }
  }

  // Objects reserved but never written become null, so the file stays whole.
  void abandon() {
    for (uint32_t n : reserved) write_object(file, n, "null");
    for (auto it = source.written.begin(); it != source.written.end();) {
      if (std::find(reserved.begin(), reserved.end(), it->second) != reserved.end()) it = source.written.erase(it);
      else ++it;
    }
    reserved.clear();
    pending.clear();
  }
};

PdfSources::Source& open_source(PdfSources& sources, const fs::path& assets_dir, const std::string& asset) {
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
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(asset.c_str(), s.bytes.data(), s.bytes.size());
    if (pdf->isEncrypted()) s.error = tr("Quell-PDF ist verschlüsselt");
    else s.pdf = std::move(pdf);
  } catch (const std::exception& e) {
    s.error = e.what();
  }
  return s;
}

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
  for (int i = 0; i < 64 && page.isDictionary(); ++i) {
    if (page.hasKey(key)) return page.getKey(key);
    page = page.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

std::string numbers(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) {
    append_real(out, v);
    out += " ";
  }
  return out;
}

}  // namespace

Result<PlacedForm, std::string> place_pdf_background(PdfFile& file, PdfSources& sources, const fs::path& assets_dir,
                                                     const PdfBackground& bg, const PageSize& page_size) {
  PdfSources::Source& source = open_source(sources, assets_dir, bg.asset);
  if (!source.pdf) return make_error(source.error);
  Copier copier{file, source, {}, {}, 0};
  try {
    std::vector<QPDFObjectHandle> pages = source.pdf->getAllPages();
    if (bg.page >= pages.size()) {
      return make_error(format_named(tr("Seite {number} fehlt im Quell-PDF"), {{"number", std::to_string(bg.page + 1)}}));
    }
    QPDFObjectHandle page = pages[bg.page];
    std::array<float, 4> box = read_box(inherited(page, "/MediaBox")).value_or(std::array<float, 4>{0, 0, 595, 842});
    if (auto crop = read_box(inherited(page, "/CropBox"))) {
      box = {std::fmax(box[0], (*crop)[0]), std::fmax(box[1], (*crop)[1]), std::fmin(box[2], (*crop)[2]),
             std::fmin(box[3], (*crop)[3])};
    }
    int rotation = 0;
    if (QPDFObjectHandle r = inherited(page, "/Rotate"); r.isInteger()) rotation = static_cast<int>(((r.getIntValue() % 360) + 360) % 360);
    if (rotation % 90 != 0) rotation = 0;

    // The content: one stream taken over as stored, several decoded and joined.
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream()) streams.push_back(contents);
    else if (contents.isArray()) {
      for (QPDFObjectHandle c : contents.getArrayAsVector()) {
        if (!c.isStream()) throw std::runtime_error("page content is not a stream");
        streams.push_back(c);
      }
    }
    std::string data, filter;
    if (streams.size() == 1) {
      std::shared_ptr<Buffer> raw = streams[0].getRawStreamData();
      data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      for (const char* key : {"/Filter", "/DecodeParms"}) {
        if (streams[0].getDict().hasKey(key)) {
          filter += std::string(key) + " ";
          copier.unparse(filter, streams[0].getDict().getKey(key), 1);
        }
      }
    } else {
      for (QPDFObjectHandle s : streams) {
        std::shared_ptr<Buffer> decoded = s.getStreamData();
        data.append(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());
        data.push_back('\n');
        if (data.size() > kPdfBackgroundContentLimit) throw std::runtime_error("PDF background too large");
      }
    }
    if (data.size() > kPdfBackgroundContentLimit) throw std::runtime_error("PDF background too large");
    std::string resources;
    if (QPDFObjectHandle r = inherited(page, "/Resources"); !r.isNull()) copier.unparse(resources, r, 1);
    else resources = "<<>>";
    std::string bbox = numbers({box[0], box[1], box[2], box[3]});
    bbox.pop_back();
    const uint32_t form = reserve_object(file);
    copier.reserved.push_back(form);
    copier.write_pending();
    write_stream(file, form,
                 "/Type/XObject/Subtype/Form/BBox[" + bbox + "]/Resources " +
                     resources + filter,
                 data, false);
    copier.reserved.clear();

    // Fitted to the page's width or height, centred, touching the top.
    const float wpt = std::fmax(bg.width_pt, 1.0f), hpt = std::fmax(bg.height_pt, 1.0f);
    const float fit = std::fmin(page_size[0] / wpt, page_size[1] / hpt);
    const float dw = fit * wpt, dh = fit * hpt;
    const float x = (page_size[0] - dw) / 2 * kPointsPerUnit, y = (page_size[1] - dh) * kPointsPerUnit;
    const float w = dw * kPointsPerUnit, h = dh * kPointsPerUnit;
    const float llx = box[0], lly = box[1];
    const float bw = std::fmax(box[2] - box[0], 0.001f), bh = std::fmax(box[3] - box[1], 0.001f);
    const bool quarter = rotation == 90 || rotation == 270;
    const float s = std::fmin(w / (quarter ? bh : bw), h / (quarter ? bw : bh));
    std::string m;
    switch (rotation) {
      case 90: m = numbers({0, -s, s, 0, x - s * lly, y + s * (llx + bw)}); break;
      case 180: m = numbers({-s, 0, 0, -s, x + s * (llx + bw), y + s * (lly + bh)}); break;
      case 270: m = numbers({0, s, -s, 0, x + s * (lly + bh), y - s * llx}); break;
      default: m = numbers({s, 0, 0, s, x - s * llx, y - s * lly}); break;
    }
    return PlacedForm{form, "TavrinPdf" + std::to_string(form), m + "cm"};
  } catch (const std::exception& e) {
    copier.abandon();
    return make_error(std::string(e.what()));
  }
}

}  // namespace tavrin
