#include "export/pdf_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <span>
#include <set>
#include <vector>

#include "base/text.h"
#include "export/font_subset.h"
#include "export/pdf_background.h"
#include "geometry/simplify.h"
#include "i18n/i18n.h"
#include "media/builtin_faces.h"
#include "media/image_codec.h"
#include "media/pdf_doc.h"
#include "storage/assets.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

constexpr float kPointsPerUnit = 72.0f / 254.0f;
constexpr const char* kLayerNames[] = {"Background", "PDF", "Images", "Text", "Ink"};
enum Layer { kBackgroundLayer, kPdfLayer, kImagesLayer, kTextLayer, kInkLayer, kLayerCount };

// The paper patterns as the canvas draws them: grid and dots every 50 units, lines every 75
// between margins of 150; lines 1.5 wide, dots 4.
constexpr float kGridSpacing = 50.0f;
constexpr float kLineSpacing = 75.0f;
constexpr float kLineMargin = 150.0f;
constexpr float kPatternLineWidth = 1.5f;
constexpr float kDotSize = 4.0f;

struct FontUse {
  uint32_t object = 0;  // the Type0 font, reserved on first use
  std::set<uint16_t> glyphs;
};

struct OutlineItem {
  std::string title;
  uint32_t page_object = 0;
};

struct Writer {
  PdfFile& file;
  const PdfExportInput& input;
  uint32_t pages_root = 0;
  std::array<uint32_t, kLayerCount> layer_groups{};
  std::array<FontUse, 2> fonts;  // Sans, Mono
  std::vector<uint32_t> kids;
  std::vector<OutlineItem> outline;
  PdfSources sources;
};

// What one page's content asks of its resources.
struct PageResources {
  std::set<int> alphas;  // percent values of TavrinAlpha states
  std::vector<uint32_t> images;
  std::vector<std::pair<std::string, uint32_t>> forms;
  std::array<bool, 2> fonts{};
};

void num(std::string& out, float v, int decimals = 2) {
  append_number(out, v, decimals);
  out.push_back(' ');
}

void set_colour(std::string& out, const Rgba& c, bool fill) {
  for (int i = 0; i < 3; ++i) num(out, std::clamp(c[i], 0.0f, 1.0f));
  out += fill ? "rg\n" : "RG\n";
}

// "/TavrinAlpha{pct} gs" for a colour that is not opaque.
void set_alpha(std::string& out, PageResources& res, float alpha) {
  if (!(alpha < 1.0f)) return;
  const int pct = std::clamp(static_cast<int>(std::lround(alpha * 100.0f)), 0, 100);
  res.alphas.insert(pct);
  out += "/TavrinAlpha" + std::to_string(pct) + " gs\n";
}

void begin_layer(std::string& out, Layer layer) { out += "/OC /L" + std::to_string(layer) + " BDC q\n"; }
void end_layer(std::string& out) { out += "Q EMC\n"; }

void draw_pattern(std::string& out, PageResources& res, const Page& page, const Rgba& colour) {
  const float w = page.size[0], h = page.size[1];
  if (page.background == Background::Blank) return;
  set_alpha(out, res, colour[3]);
  if (page.background == Background::DotGrid) {
    set_colour(out, colour, true);
    for (float y = kGridSpacing; y < h; y += kGridSpacing) {
      for (float x = kGridSpacing; x < w; x += kGridSpacing) {
        num(out, x - kDotSize / 2);
        num(out, y - kDotSize / 2);
        num(out, kDotSize);
        num(out, kDotSize);
        out += "re\n";
      }
    }
    out += "f\n";
    return;
  }
  set_colour(out, colour, false);
  num(out, kPatternLineWidth);
  out += "w\n";
  auto hline = [&](float y) {
    out += "0 ";
    num(out, y);
    out += "m ";
    num(out, w);
    num(out, y);
    out += "l\n";
  };
  if (page.background == Background::Lined) {
    for (float y = kLineMargin; y <= h - kLineMargin + 0.01f; y += kLineSpacing) hline(y);
  } else {
    for (float y = kGridSpacing; y < h; y += kGridSpacing) hline(y);
    for (float x = kGridSpacing; x < w; x += kGridSpacing) {
      num(out, x);
      out += "0 m ";
      num(out, x);
      num(out, h);
      out += "l\n";
    }
  }
  out += "S\n";
}

// The cm that maps the unit square of a picture onto the box's corners (page units).
void box_matrix(std::string& out, const Stroke& s) {
  const StrokePoint &p0 = s.points[0], &p1 = s.points[1], &p3 = s.points[3];
  num(out, p1.x - p0.x);
  num(out, p1.y - p0.y);
  num(out, p0.x - p3.x);
  num(out, p0.y - p3.y);
  num(out, p3.x);
  num(out, p3.y);
  out += "cm\n";
}

Result<std::string, std::string> read_asset(const std::filesystem::path& dir, const std::string& name) {
  if (!is_asset_file_name(name)) return make_error(format_named(tr("Ungültiger Bildverweis '{name}'"), {{"name", name}}));
  std::ifstream in(dir / name, std::ios::binary);
  if (!in) return make_error(std::string("Datei fehlt: ") + name);
  in.seekg(0, std::ios::end);
  const auto size = static_cast<uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  if (size > kExportAssetFileLimit) {
    return make_error(format_named(tr("Bild ist zu groß ({size} MB, höchstens {max} MB)"),
                                   {{"size", std::to_string(size / 1048576)}, {"max", "64"}}));
  }
  in.seekg(0);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) return make_error(std::string("Lesefehler: ") + name);
  return bytes;
}

struct JpegInfo {
  uint32_t width = 0, height = 0;
  int components = 0;
};

// Size and colour components from a baseline or progressive JPEG's frame header.
std::optional<JpegInfo> jpeg_info(std::string_view b) {
  size_t i = 2;
  while (i + 9 < b.size()) {
    if (static_cast<uint8_t>(b[i]) != 0xFF) return std::nullopt;
    const uint8_t marker = static_cast<uint8_t>(b[i + 1]);
    const size_t len = static_cast<uint8_t>(b[i + 2]) << 8 | static_cast<uint8_t>(b[i + 3]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      JpegInfo info;
      info.height = static_cast<uint8_t>(b[i + 5]) << 8 | static_cast<uint8_t>(b[i + 6]);
      info.width = static_cast<uint8_t>(b[i + 7]) << 8 | static_cast<uint8_t>(b[i + 8]);
      info.components = static_cast<uint8_t>(b[i + 9]);
      return info;
    }
    i += 2 + len;
  }
  return std::nullopt;
}

// Writes an image XObject (and its soft mask) of decoded pixels; returns its object number.
uint32_t write_pixels(Writer& w, const Image& img) {
  const size_t n = static_cast<size_t>(img.width) * img.height;
  std::string rgb(n * 3, '\0'), alpha;
  const bool has_alpha = img.channels == 2 || img.channels == 4;
  if (has_alpha) alpha.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = img.pixels.data() + i * img.channels;
    const bool grey = img.channels <= 2;
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<char>(grey ? p[0] : p[c]);
    if (has_alpha) alpha[i] = static_cast<char>(p[img.channels - 1]);
  }
  const std::string size = "/Width " + std::to_string(img.width) + "/Height " + std::to_string(img.height);
  uint32_t mask = 0;
  if (has_alpha) {
    mask = reserve_object(w.file);
    write_stream(w.file, mask, "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceGray/BitsPerComponent 8",
                 alpha, true);
  }
  const uint32_t obj = reserve_object(w.file);
  std::string dict = "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceRGB/BitsPerComponent 8/Interpolate true";
  if (mask) dict += "/SMask " + std::to_string(mask) + " 0 R";
  write_stream(w.file, obj, dict, rgb, true);
  return obj;
}

// A picture XObject from an asset file: JPEG stays DCT-encoded, the rest is decoded (within
// the pixel limit) and deflated.
Result<uint32_t, std::string> write_picture(Writer& w, std::string_view bytes) {
  if (detect_image_format(bytes) == ImageFormat::Jpeg) {
    if (auto info = jpeg_info(bytes); info && (info->components == 1 || info->components == 3)) {
      const uint32_t obj = reserve_object(w.file);
      write_stream(w.file, obj,
                   "/Type/XObject/Subtype/Image/Width " + std::to_string(info->width) + "/Height " +
                       std::to_string(info->height) + (info->components == 1 ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB") +
                       "/BitsPerComponent 8/Interpolate true/Filter/DCTDecode",
                   bytes, false);
      return obj;
    }
  }
  auto img = decode_image(bytes, kExportPictureByteLimit);
  if (!img) return make_error(format_named(tr("Bild kann nicht gelesen werden: {msg}"), {{"msg", img.error()}}));
  return write_pixels(w, img.value());
}

void draw_image(std::string& out, PageResources& res, uint32_t obj, const Stroke& s) {
  res.images.push_back(obj);
  out += "q\n";
  box_matrix(out, s);
  out += "/X" + std::to_string(res.images.size() - 1) + " Do Q\n";
}

// A grey box where a picture cannot be drawn.
void draw_placeholder(std::string& out, float x, float y, float width, float height) {
  out += "0.85 0.85 0.85 rg\n";
  num(out, x);
  num(out, y);
  num(out, width);
  num(out, height);
  out += "re f\n";
}

// The PDF background page as a picture fitted to the page's width or height, centred, at the
// top; a grey box when even that cannot be drawn.
void draw_pdf_background_picture(Writer& w, std::string& out, PageResources& res, const Page& page) {
  const PdfBackground& bg = *page.pdf_background;
  const float wpt = std::max(bg.width_pt, 1.0f), hpt = std::max(bg.height_pt, 1.0f);
  const float s = std::fmin(page.size[0] / wpt, page.size[1] / hpt);
  const float dw = s * wpt, dh = s * hpt, x = (page.size[0] - dw) / 2;
  auto bytes = read_asset(w.input.assets_dir, bg.asset);
  if (bytes) {
    auto doc = open_pdf(bytes.value());
    if (doc) {
      const float longer_pt = std::max(wpt, hpt);
      const auto target = static_cast<uint32_t>(std::clamp(longer_pt * kRasterPageDpi / 72.0f, 16.0f,
                                                           static_cast<float>(kRasterPageMaxSide)));
      auto pixels = render_pdf_page_fit(doc.value(), bg.page, target);
      if (pixels) {
        Image img{pixels.value().width, pixels.value().height, 4, std::move(pixels.value().pixels)};
        const uint32_t obj = write_pixels(w, img);
        res.images.push_back(obj);
        out += "q\n";
        num(out, dw);
        out += "0 0 ";
        num(out, -dh);
        out += "0 ";
        num(out, dh);
        out += "cm /X" + std::to_string(res.images.size() - 1) + " Do Q\n";
        return;
      }
    }
  }
  draw_placeholder(out, x, 0.0f, dw, dh);
}

// The PDF background as vectors (a form object of the source page); as a picture, with one
// line on standard error, when the source cannot give it.
void draw_pdf_background(Writer& w, std::string& out, PageResources& res, const Page& page) {
  const PdfBackground& bg = *page.pdf_background;
  auto placed = place_pdf_background(w.file, w.sources, w.input.assets_dir, bg, page.size);
  if (!placed) {
    std::fprintf(stderr, "[PDF-Export] Seite %u des PDFs als Bild statt als Vektor: %s\n", bg.page + 1,
                 placed.error().c_str());
    draw_pdf_background_picture(w, out, res, page);
    return;
  }
  res.forms.emplace_back(placed.value().name, placed.value().object);
  // Back from page units to PDF points, where the placement is given.
  const float h_pt = page.size[1] * kPointsPerUnit;
  out += "q ";
  num(out, 1.0f / kPointsPerUnit, 6);
  out += "0 0 ";
  num(out, -1.0f / kPointsPerUnit, 6);
  out += "0 ";
  num(out, h_pt / kPointsPerUnit, 4);
  out += "cm " + placed.value().placement + " /" + placed.value().name + " Do Q\n";
}

void draw_text_box(Writer& w, std::string& out, PageResources& res, const Stroke& s) {
  const TextBox& box = *s.text;
  const TextLayout layout = layout_text_box(box, box.font == FontFamily::Sans);
  const StrokePoint &p0 = s.points[0], &p1 = s.points[1], &p3 = s.points[3];
  const float ux = p1.x - p0.x, uy = p1.y - p0.y, vx = p3.x - p0.x, vy = p3.y - p0.y;
  const float ul = std::hypot(ux, uy), vl = std::hypot(vx, vy);
  out += "q\n";
  if (ul > 0 && vl > 0) {
    num(out, ux / ul);
    num(out, uy / ul);
    num(out, vx / vl);
    num(out, vy / vl);
  } else {
    out += "1 0 0 1 ";
  }
  num(out, p0.x);
  num(out, p0.y);
  out += "cm\n";
  set_colour(out, s.color, true);
  int current_font = -1;
  float current_size = -1;
  for (const LayoutLine& line : layout.lines) {
    for (const RuleRect& r : line.rules) {
      num(out, r.x);
      num(out, line.baseline + r.y);
      num(out, r.width);
      num(out, r.height);
      out += "re f\n";
    }
    if (line.glyphs.empty()) continue;
    out += "BT\n";
    for (const PlacedGlyph& g : line.glyphs) {
      const int face = g.family == 1 ? 1 : 0;
      if (face != current_font || g.size != current_size) {
        out += "/F" + std::to_string(face) + " ";
        num(out, g.size);
        out += "Tf\n";
        current_font = face;
        current_size = g.size;
      }
      res.fonts[face] = true;
      w.fonts[face].glyphs.insert(g.glyph);
      out += "1 0 0 ";
      num(out, -g.y_scale);
      num(out, g.x);
      num(out, line.baseline + g.y);
      char hex[16];
      std::snprintf(hex, sizeof hex, "Tm <%04X> Tj\n", g.glyph);
      out += hex;
    }
    out += "ET\n";
    current_font = -1;
  }
  out += "Q\n";
}

// The outline of one strip piece (even vertices forwards, odd backwards), thinned, appended as
// a subpath turning the same way as every other, so that nonzero filling joins the pieces.
bool outline_piece(std::string& out, std::span<const Vertex> v, std::vector<StrokePoint>& side, std::vector<bool>& keep) {
  const size_t n = v.size();
  if (n < 3) return false;
  side.clear();
  for (size_t i = 0; i < n; i += 2) side.push_back({v[i].pos[0], v[i].pos[1], 0.0, 0.0f});
  const size_t turn = side.size() - 1;
  for (size_t i = (n % 2 == 0) ? n - 1 : n - 2;; i -= 2) {
    side.push_back({v[i].pos[0], v[i].pos[1], 0.0, 0.0f});
    if (i < 2) break;
  }
  keep.assign(side.size(), false);
  keep.front() = keep.back() = keep[turn] = true;
  if (turn + 1 < side.size()) keep[turn + 1] = true;
  simplify_stroke_span(side, 0, turn, keep);
  if (turn + 1 < side.size()) simplify_stroke_span(side, turn + 1, side.size() - 1, keep);
  double area = 0.0;
  size_t prev = side.size() - 1;
  for (size_t i = 0; i < side.size(); ++i) {
    if (!keep[i]) continue;
    area += static_cast<double>(side[prev].x) * side[i].y - static_cast<double>(side[i].x) * side[prev].y;
    prev = i;
  }
  bool first = true;
  const auto point = [&](size_t i) {
    num(out, side[i].x);
    num(out, side[i].y);
    out += first ? "m\n" : "l\n";
    first = false;
  };
  if (area >= 0) {
    for (size_t i = 0; i < side.size(); ++i) if (keep[i]) point(i);
  } else {
    for (size_t i = side.size(); i-- > 0;) if (keep[i]) point(i);
  }
  out += "h\n";
  return true;
}

// The stroke's strip, split where pieces were joined by a repeated vertex on each side.
void draw_ink(std::string& out, PageResources& res, const Stroke& s, std::vector<StrokePoint>& side,
              std::vector<bool>& keep) {
  const std::span<const Vertex> v(s.vertices);
  if (v.size() < 3) return;
  set_colour(out, s.color, true);
  set_alpha(out, res, s.color[3]);
  const auto same = [&](size_t a, size_t b) { return v[a].pos == v[b].pos; };
  size_t begin = 0;
  bool drawn = false;
  for (size_t k = 1; k + 2 < v.size(); ++k) {
    if (same(k, k - 1) && same(k + 1, k + 2) && !same(k, k + 1)) {
      drawn = outline_piece(out, v.subspan(begin, k - begin), side, keep) || drawn;
      begin = k + 2;
      ++k;
    }
  }
  drawn = outline_piece(out, v.subspan(begin), side, keep) || drawn;
  out += drawn ? "f\n" : "n\n";
  if (s.color[3] < 1.0f) {
    out += "/TavrinAlpha100 gs\n";
    res.alphas.insert(100);
  }
}

std::string page_resources(const Writer& w, const PageResources& res) {
  std::string d = "<</Properties<<";
  for (int l = 0; l < kLayerCount; ++l) d += "/L" + std::to_string(l) + " " + std::to_string(w.layer_groups[l]) + " 0 R";
  d += ">>";
  if (!res.alphas.empty()) {
    d += "/ExtGState<<";
    for (int pct : res.alphas) {
      std::string a;
      append_number(a, static_cast<float>(pct) / 100.0f);
      d += "/TavrinAlpha" + std::to_string(pct) + "<</Type/ExtGState/ca " + a + "/CA " + a + ">>";
    }
    d += ">>";
  }
  if (!res.images.empty() || !res.forms.empty()) {
    d += "/XObject<<";
    for (size_t i = 0; i < res.images.size(); ++i) d += "/X" + std::to_string(i) + " " + std::to_string(res.images[i]) + " 0 R";
    for (const auto& [name, obj] : res.forms) d += "/" + name + " " + std::to_string(obj) + " 0 R";
    d += ">>";
  }
  if (res.fonts[0] || res.fonts[1]) {
    d += "/Font<<";
    for (int f = 0; f < 2; ++f) {
      if (res.fonts[f]) d += "/F" + std::to_string(f) + " " + std::to_string(w.fonts[f].object) + " 0 R";
    }
    d += ">>";
  }
  return d + ">>";
}

Status<std::string> write_page(Writer& w, Page page) {
  rebuild_geometry_cache(page);
  const float w_pt = page.size[0] * kPointsPerUnit, h_pt = page.size[1] * kPointsPerUnit;
  PageResources res;
  std::string out;
  out.reserve(64 * 1024);
  // Page units, y down, onto PDF points, y up.
  num(out, kPointsPerUnit, 8);
  out += "0 0 ";
  num(out, -kPointsPerUnit, 8);
  out += "0 ";
  num(out, h_pt, 4);
  out += "cm\n";

  begin_layer(out, kBackgroundLayer);
  draw_pattern(out, res, page, w.input.pattern_colour);
  end_layer(out);
  if (page.pdf_background) {
    begin_layer(out, kPdfLayer);
    draw_pdf_background(w, out, res, page);
    end_layer(out);
  }
  bool any_picture = false, any_text = false, any_ink = false;
  for (const Stroke& s : page.strokes) {
    any_picture = any_picture || (s.image && !s.text && s.points.size() >= 4);
    any_text = any_text || (s.text && s.points.size() >= 4);
    any_ink = any_ink || !s.has_box();
  }
  if (any_picture) {
    begin_layer(out, kImagesLayer);
    std::map<std::string, uint32_t> written;
    for (const Stroke& s : page.strokes) {
      if (!s.image || s.text || s.points.size() < 4) continue;
      auto it = written.find(*s.image);
      if (it == written.end()) {
        auto bytes = read_asset(w.input.assets_dir, *s.image);
        auto obj = bytes ? write_picture(w, bytes.value()) : Result<uint32_t, std::string>(make_error(bytes.error()));
        if (!obj) {
          out += "q\n";
          box_matrix(out, s);
          draw_placeholder(out, 0, 0, 1, 1);
          out += "Q\n";
          continue;
        }
        it = written.emplace(*s.image, obj.value()).first;
      }
      draw_image(out, res, it->second, s);
    }
    end_layer(out);
  }
  if (any_text) {
    begin_layer(out, kTextLayer);
    for (const Stroke& s : page.strokes) {
      if (s.text && s.points.size() >= 4) draw_text_box(w, out, res, s);
    }
    end_layer(out);
  }
  if (any_ink) {
    begin_layer(out, kInkLayer);
    std::vector<StrokePoint> side;
    std::vector<bool> keep;
    for (const Stroke& s : page.strokes) {
      if (!s.has_box()) draw_ink(out, res, s, side, keep);
    }
    end_layer(out);
  }
  for (int f = 0; f < 2; ++f) {
    if (res.fonts[f] && w.fonts[f].object == 0) w.fonts[f].object = reserve_object(w.file);
  }

  const uint32_t contents = reserve_object(w.file);
  write_stream(w.file, contents, "", out, true);
  out.clear();
  out.shrink_to_fit();

  const uint32_t page_obj = reserve_object(w.file);
  std::vector<uint32_t> notes;
  for (const Comment& c : page.comments) {
    const uint32_t note = reserve_object(w.file);
    notes.push_back(note);
    std::string rect;
    const float x = c.x * kPointsPerUnit, y = h_pt - c.y * kPointsPerUnit;
    for (float v : {x, y - 20.0f, x + 20.0f, y}) num(rect, v);
    write_object(w.file, note,
                 "<</Type/Annot/Subtype/Text/Rect[" + rect + "]/P " + std::to_string(page_obj) + " 0 R/T " +
                     pdf_text_string(c.author) + "/Contents " + pdf_text_string(c.text) + "/Name/Comment/C[1 0.85 0.2]>>");
  }
  std::string dict = "<</Type/Page/Parent " + std::to_string(w.pages_root) + " 0 R/MediaBox[0 0 ";
  num(dict, w_pt);
  append_number(dict, h_pt);
  dict += "]/Resources " + page_resources(w, res) + "/Contents " + std::to_string(contents) + " 0 R";
  if (!notes.empty()) {
    dict += "/Annots[";
    for (uint32_t n : notes) dict += std::to_string(n) + " 0 R ";
    dict += "]";
  }
  write_object(w.file, page_obj, dict + ">>");
  w.kids.push_back(page_obj);
  if (page.title || page.bookmarked) {
    w.outline.push_back({page.title.value_or(format_named(tr("Seite {number}"), {{"number", std::to_string(w.kids.size())}})), page_obj});
  }
  if (!w.file.error.empty()) return make_error(w.file.error);
  return Unit{};
}

// The CID-keyed font of one face: the subset file, its metrics and the way back to Unicode.
Status<std::string> write_font(Writer& w, int face_index) {
  FontUse& use = w.fonts[face_index];
  const FontFamily family = face_index == 1 ? FontFamily::Mono : FontFamily::Sans;
  const ParsedFace& face = ensure_builtin_face(family);
  auto subset = subset_truetype(font_for_family(family), use.glyphs);
  if (!subset) return make_error(subset.error());
  const std::string name = subset_tag(use.glyphs) + (face_index == 1 ? "+DejaVuSansMono" : "+DejaVuSans");
  const float scale = 1000.0f / static_cast<float>(std::max(face.units_per_em, 1));

  // Unicode of every glyph used, from the face's character map.
  std::map<uint16_t, char32_t> unicode;
  for (char32_t ch = 0x20; ch < 0x30000 && unicode.size() < use.glyphs.size(); ++ch) {
    const uint16_t g = face.glyph_index(ch);
    if (g != 0 && use.glyphs.count(g) && !unicode.count(g)) unicode[g] = ch;
  }

  const uint32_t file_obj = reserve_object(w.file), descriptor = reserve_object(w.file), cid = reserve_object(w.file),
                 cmap = reserve_object(w.file);
  write_stream(w.file, file_obj, "/Length1 " + std::to_string(subset.value().size()), subset.value(), true);
  std::string bbox;
  for (float v : {-1021.0f, -463.0f, 1793.0f, 1232.0f}) num(bbox, v);
  std::string desc = "<</Type/FontDescriptor/FontName/" + name + "/Flags " + (face_index == 1 ? "5" : "4") +
                     "/FontBBox[" + bbox + "]/ItalicAngle 0/Ascent ";
  append_number(desc, face.ascender * scale);
  desc += "/Descent ";
  append_number(desc, face.descender * scale);
  desc += "/CapHeight 729/StemV 80/FontFile2 " + std::to_string(file_obj) + " 0 R>>";
  write_object(w.file, descriptor, desc);
  std::string widths = "[";
  for (uint16_t g : use.glyphs) {
    widths += std::to_string(g) + "[";
    append_number(widths, face.advance(g) * scale, 1);
    widths += "]";
  }
  widths += "]";
  write_object(w.file, cid,
               "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                   "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " +
                   std::to_string(descriptor) + " 0 R/W " + widths + "/CIDToGIDMap/Identity>>");
  std::string cm =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)"
      "/Supplement 0>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
      "endcodespacerange\n";
  std::vector<std::pair<uint16_t, char32_t>> pairs(unicode.begin(), unicode.end());
  for (size_t i = 0; i < pairs.size(); i += 100) {
    const size_t count = std::min<size_t>(100, pairs.size() - i);
    cm += std::to_string(count) + " beginbfchar\n";
    for (size_t k = i; k < i + count; ++k) {
      char line[48];
      const char32_t u = pairs[k].second;
      if (u >= 0x10000) {
        const uint32_t v = u - 0x10000;
        std::snprintf(line, sizeof line, "<%04X> <%04X%04X>\n", pairs[k].first, 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
      } else {
        std::snprintf(line, sizeof line, "<%04X> <%04X>\n", pairs[k].first, static_cast<unsigned>(u));
      }
      cm += line;
    }
    cm += "endbfchar\n";
  }
  cm += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  write_stream(w.file, cmap, "", cm, true);
  write_object(w.file, use.object,
               "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[" +
                   std::to_string(cid) + " 0 R]/ToUnicode " + std::to_string(cmap) + " 0 R>>");
  return Unit{};
}

uint32_t write_outline(Writer& w) {
  if (w.outline.empty()) return 0;
  const uint32_t root = reserve_object(w.file);
  std::vector<uint32_t> items;
  for (size_t i = 0; i < w.outline.size(); ++i) items.push_back(reserve_object(w.file));
  for (size_t i = 0; i < items.size(); ++i) {
    std::string d = "<</Title " + pdf_text_string(w.outline[i].title) + "/Parent " + std::to_string(root) +
                    " 0 R/Dest[" + std::to_string(w.outline[i].page_object) + " 0 R/XYZ null null null]";
    if (i > 0) d += "/Prev " + std::to_string(items[i - 1]) + " 0 R";
    if (i + 1 < items.size()) d += "/Next " + std::to_string(items[i + 1]) + " 0 R";
    write_object(w.file, items[i], d + ">>");
  }
  write_object(w.file, root,
               "<</Type/Outlines/First " + std::to_string(items.front()) + " 0 R/Last " + std::to_string(items.back()) +
                   " 0 R/Count " + std::to_string(items.size()) + ">>");
  return root;
}

}  // namespace

Page cut_endless_page(Page page) {
  if (page.size[0] != 100000.0f || page.size[1] != 100000.0f) return page;
  if (page.strokes.empty()) return page.translated_copy(48950.0f, 48515.0f, 2100.0f, 2970.0f);
  float widest = 0.0f, x_min = INFINITY, y_min = INFINITY, x_max = -INFINITY, y_max = -INFINITY;
  for (const Stroke& s : page.strokes) {
    widest = std::fmax(widest, s.width);
    x_min = std::fmin(x_min, s.bbox[0]);
    y_min = std::fmin(y_min, s.bbox[1]);
    x_max = std::fmax(x_max, s.bbox[2]);
    y_max = std::fmax(y_max, s.bbox[3]);
  }
  const float m = 0.5f * widest + 100.0f;
  const float x0 = std::fmax(std::floor((x_min - m) / 350.0f) * 350.0f, 0.0f);
  const float y0 = std::fmax(std::floor((y_min - m) / 350.0f) * 350.0f, 0.0f);
  const float x1 = std::fmin(x_max + m, 100000.0f), y1 = std::fmin(y_max + m, 100000.0f);
  return page.translated_copy(x0, y0, std::fmax(x1 - x0, 100.0f), std::fmax(y1 - y0, 100.0f));
}

Status<std::string> write_notebook_pdf(PdfFile& file, const PdfExportInput& input) {
  if (input.page_count == 0) return make_error(tr("PDF ohne Seite"));
  Writer w{file, input, 0, {}, {}, {}, {}, {}};
  begin_pdf(file);
  const uint32_t catalog = reserve_object(file), info = reserve_object(file);
  w.pages_root = reserve_object(file);
  for (int l = 0; l < kLayerCount; ++l) {
    w.layer_groups[l] = reserve_object(file);
    write_object(file, w.layer_groups[l], std::string("<</Type/OCG/Name(") + kLayerNames[l] + ")>>");
  }
  for (size_t i = 0; i < input.page_count; ++i) {
    auto page = input.page(i);
    if (!page) return make_error(page.error());
    auto written = write_page(w, cut_endless_page(std::move(page).value()));
    if (!written) return written;
  }
  for (int f = 0; f < 2; ++f) {
    if (w.fonts[f].object == 0) continue;
    auto font = write_font(w, f);
    if (!font) return font;
  }
  std::string kids;
  for (uint32_t k : w.kids) kids += std::to_string(k) + " 0 R ";
  write_object(file, w.pages_root, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(w.kids.size()) + ">>");
  const uint32_t outline = write_outline(w);
  std::string groups;
  for (uint32_t g : w.layer_groups) groups += std::to_string(g) + " 0 R ";
  std::string cat = "<</Type/Catalog/Pages " + std::to_string(w.pages_root) + " 0 R/OCProperties<</OCGs[" + groups +
                    "]/D<</Order[" + groups + "]/ON[" + groups + "]>>>>";
  if (outline) cat += "/Outlines " + std::to_string(outline) + " 0 R/PageMode/UseOutlines";
  write_object(file, catalog, cat + ">>");
  write_object(file, info, "<</Title (tavrin Notebook)/Producer (tavrin)>>");
  return finish_pdf(file, catalog, info);
}

}  // namespace tavrin
