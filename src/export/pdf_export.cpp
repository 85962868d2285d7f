#include "export/pdf_export.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "base/floats.h"
#include "export/export_pool.h"
#include "export/font_streams.h"
#include "export/page_content.h"
#include "export/pdf_background.h"
#include "i18n/i18n.h"
#include "media/builtin_faces.h"
#include "media/image_codec.h"
#include "media/system_faces.h"
#include "media/pdf_doc.h"
#include "model/record_build.h"
#include "storage/assets.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

struct OutlineItem {
  std::string title;
  size_t page = 0;
};

// A page as its objects wait for their numbers: its streams in the spill, the rest small.
struct PageRecord {
  SpillSpan content;
  std::vector<SpillSpan> pictures;
  std::vector<uint32_t> groups;    // the layer names it uses, each once, in layer order
  std::vector<std::string> notes;  // the annotation dictionaries
  std::string media_box;
  std::optional<size_t> form;      // its background placed as vectors: the entry's index
  // Numbered when the file is written.
  uint32_t content_number = 0, first_picture = 0, resources = 0, first_note = 0, page = 0, gstates = 0;
};

// A page's streams (the content first, then the pictures), kept until a helper thread has
// drawn its ink and packed them; the next pages are built meanwhile. A job that only warms the
// font cache has no page.
struct PendingPage {
  std::optional<size_t> index;
  std::vector<PackedStream> streams;
  std::vector<bool> deflate;
  Page page;  // the page, for its Ink layer
};

// What a page will hold before its ink is drawn: its streams so far, its points, and about as
// many bytes of ink per point as the outlines take.
constexpr uint64_t kInkBytesPerPoint = 48;
uint64_t estimated_bytes(const PendingPage& p) {
  uint64_t n = 0;
  for (const PackedStream& s : p.streams) n += s.data.size();
  for (const Stroke& s : p.page.strokes) n += s.points.size() * (sizeof(StrokePoint) + kInkBytesPerPoint);
  return n;
}

uint64_t held_bytes(const PendingPage& p) {
  uint64_t n = 0;
  for (const PackedStream& s : p.streams) n += s.data.size();
  return n;
}

// The page's ink closes its content; then every stream of the page is packed. Each stroke's
// render strip is made again just before it is outlined and let go right after, so a page
// never holds the strips of all its strokes at once.
void finish_page(PendingPage& p) {
  std::string& content = p.streams[0].data;
  content += "q\n";
  const float ty = layer_shift(p.page.size[1]);
  if (ty != 0.0f) {
    content += "1 0 0 1 0 ";
    append_real(content, ty);
    content += " cm\n";
  }
  for (Stroke& s : p.page.strokes) {
    if (!s.has_box() && !s.shape && s.vertices_released) {
      s.vertices = stroke_render_vertices(s);
      s.vertices_released = false;
    }
    draw_page_ink(content, std::span<const Stroke>(&s, 1));
    release_stroke_vertices(s);
  }
  content += "Q\nQ\nEMC";
  p.page = Page{};
  for (size_t i = 0; i < p.streams.size(); ++i) {
    p.streams[i] = pack_stream(std::move(p.streams[i].dict), std::move(p.streams[i].data), p.deflate[i]);
  }
}

struct Writer {
  PdfFile& file;
  const PdfExportInput& input;
  PdfSpill spill{};
  std::vector<std::string> layer_names{};  // in order of first appearance
  TextFonts fonts{};
  std::set<uint32_t> alphas{};  // percentages below 100
  std::vector<PageRecord> records{};
  std::vector<OutlineItem> outline{};
  PdfSources sources{};
  std::vector<FormEntry> forms{};
  // The jobs handed to the helpers, oldest first (declared before the pool, which the helpers
  // leave first).
  std::deque<PendingPage> waiting{};
  ExportPool pool{};
};

void spill_page(Writer& w, const PendingPage& p) {
  if (!p.index) return;
  PageRecord& r = w.records[*p.index];
  r.content = spill_stream(w.spill, p.streams[0]);
  for (size_t i = 1; i < p.streams.size(); ++i) r.pictures.push_back(spill_stream(w.spill, p.streams[i]));
}

void spill_oldest_page(Writer& w) {
  if (!take_back_oldest(w.pool)) return;
  const PendingPage p = std::move(w.waiting.front());
  w.waiting.pop_front();
  spill_page(w, p);
}

void spill_pending_pages(Writer& w) {
  while (!w.waiting.empty()) spill_oldest_page(w);
}

// Hands the job to a helper, which draws the page's ink and packs its streams while the next
// page is built; first spills the oldest pages while the budget has no room for it. Without
// helpers, here and now.
void queue_job(Writer& w, PendingPage p, std::function<void(PendingPage&)> finish) {
  const uint64_t bytes = estimated_bytes(p);
  while (!export_pool_has_room(w.pool, bytes)) spill_oldest_page(w);
  PendingPage& job = w.waiting.emplace_back(std::move(p));
  hand_over(w.pool, bytes, [&job, finish = std::move(finish)] {
    finish(job);
    return held_bytes(job);
  });
  if (w.pool.helpers.empty()) spill_oldest_page(w);
}

void queue_page(Writer& w, PendingPage p) { queue_job(w, std::move(p), finish_page); }

// A face met for the first time in this process is packed by a helper while the pages go on.
void warm_font_streams(Writer& w, size_t fonts_before) {
  for (size_t n = fonts_before; n < w.fonts.face_of_number.size(); ++n) {
    if (!is_builtin_font(w.fonts, n)) continue;
    const FontFamily family = w.fonts.face_of_number[n] == 1 ? FontFamily::Mono : FontFamily::Sans;
    if (font_file_stream_ready(family)) continue;
    queue_job(w, PendingPage{}, [family](PendingPage&) { font_file_stream(family); });
  }
}

// One picture XObject of a page, waiting to be written after the page's content.
struct PagePicture {
  std::string dict;  // entries without Length and Filter
  std::string data;
  bool deflate = true;
};

PagePicture placeholder_picture() {
  return {"/Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceRGB/BitsPerComponent 8/Interpolate true",
          std::string("\xC8\xC8\xC8", 3), true};
}

PagePicture rgb_picture(uint32_t width, uint32_t height, std::string rgb) {
  return {"/Type/XObject/Subtype/Image/Width " + std::to_string(width) + "/Height " + std::to_string(height) +
              "/ColorSpace/DeviceRGB/BitsPerComponent 8/Interpolate true",
          std::move(rgb), true};
}

// The pixels composited over white, three bytes each.
std::string over_white(const Image& img) {
  const size_t n = static_cast<size_t>(img.width) * img.height;
  std::string rgb(n * 3, '\0');
  const bool grey = img.channels <= 2, alpha = img.channels == 2 || img.channels == 4;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = img.pixels.data() + i * img.channels;
    const unsigned a = alpha ? p[img.channels - 1] : 255u;
    for (int c = 0; c < 3; ++c) {
      const unsigned v = grey ? p[0] : p[c];
      rgb[i * 3 + c] = static_cast<char>((v * a + 255u * (255u - a)) / 255u);
    }
  }
  return rgb;
}

Result<std::string, std::string> read_asset(const std::filesystem::path& dir, const std::string& name) {
  if (!is_asset_file_name(name)) return make_error(format_named(tr("Ungültiger Bildverweis '{name}'"), {{"name", name}}));
  std::ifstream in(dir / name, std::ios::binary);
  if (!in) {
    return make_error(format_named(tr("Ein-/Ausgabefehler: {e}"), {{"e", std::strerror(errno ? errno : ENOENT)}}));
  }
  in.seekg(0, std::ios::end);
  const auto size = static_cast<uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  if (size > kExportAssetFileLimit) {
    return make_error(format_named(tr("Bild ist zu groß ({size} MB, höchstens {max} MB)"),
                                   {{"size", std::to_string(size / 1048576)}, {"max", "64"}}));
  }
  in.seekg(0);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) return make_error(format_named(tr("Ein-/Ausgabefehler: {e}"), {{"e", std::strerror(EIO)}}));
  return bytes;
}

// The component count of a JPEG's frame header that can be carried over as it is (1 or 3), or
// 0 when the file is to be decoded.
int jpeg_pass_through_components(std::string_view b) {
  if (b.size() < 12) return 0;
  size_t i = 2;
  while (true) {
    if (static_cast<uint8_t>(b[i]) != 0xFF) return 0;
    const uint8_t m = static_cast<uint8_t>(b[i + 1]);
    if ((m & 0xF0) == 0xC0 && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      const int n = static_cast<uint8_t>(b[i + 9]);
      return n == 1 || n == 3 ? n : 0;
    }
    i += 2 + (static_cast<size_t>(static_cast<uint8_t>(b[i + 2])) << 8) + static_cast<uint8_t>(b[i + 3]);
    if (!(i + 9 < b.size())) return 0;
  }
}

float edge(const StrokePoint& a, const StrokePoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The picture of a picture stroke: JPEG carried over, anything else decoded within the pixel
// limit, reduced to 300 dpi at its drawn size and put on white; a grey pixel when it cannot be.
PagePicture stroke_picture(const Writer& w, const Stroke& s) {
  if (w.input.assets_dir.empty()) return placeholder_picture();
  auto bytes = read_asset(w.input.assets_dir, *s.image);
  if (!bytes) {
    std::fprintf(stderr, "[PDF-Export] Bild '%s' fehlt oder ist beschädigt: %s\n", s.image->c_str(), bytes.error().c_str());
    return placeholder_picture();
  }
  auto img = decode_image(bytes.value(), kExportPictureByteLimit);
  if (!img) {
    std::fprintf(stderr, "[PDF-Export] Bild '%s' fehlt oder ist beschädigt: %s\n", s.image->c_str(), img.error().c_str());
    return placeholder_picture();
  }
  const Image& decoded = img.value();
  const std::string& name = *s.image;
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) {
    if (const int n = jpeg_pass_through_components(bytes.value())) {
      return {"/Type/XObject/Subtype/Image/Width " + std::to_string(decoded.width) + "/Height " +
                  std::to_string(decoded.height) + (n == 1 ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB") +
                  "/BitsPerComponent 8/Interpolate true/Filter/DCTDecode",
              std::move(bytes).value(), false};
    }
  }
  const auto target = [](float length) {
    const uint32_t v = saturating_cast<uint32_t>(std::ceil(length / 2100.0f * 210.0f / 25.4f * 300.0f));
    return std::max<uint32_t>(v, 1);
  };
  const uint32_t tw = target(edge(s.points[0], s.points[1])), th = target(edge(s.points[0], s.points[3]));
  if (decoded.width > tw || decoded.height > th) {
    const double r = std::min(static_cast<double>(tw) / decoded.width, static_cast<double>(th) / decoded.height);
    const uint32_t nw = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(decoded.width * r)));
    const uint32_t nh = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(decoded.height * r)));
    const Image reduced = resize_image(decoded, nw, nh);
    return rgb_picture(reduced.width, reduced.height, over_white(reduced));
  }
  return rgb_picture(decoded.width, decoded.height, over_white(decoded));
}

// The PDF background page rendered at 200 dpi on its longer side (never past the ceiling),
// fitted to the page's width or height, centred, from the top.
PagePicture pdf_background_picture(const Writer& w, const Page& page, std::array<Vec2, 4>& corners) {
  const PdfBackground& bg = *page.pdf_background;
  const float ex = std::fmax(bg.width_pt, 1.0f), ey = std::fmax(bg.height_pt, 1.0f);
  float s = page.size[0] / ex;
  if (const float sy = page.size[1] / ey; !std::isnan(sy)) s = std::fmin(s, sy);
  const float dw = s * ex, dh = s * ey, x0 = (page.size[0] - dw) * 0.5f;
  corners = {Vec2{x0, 0.0f}, Vec2{x0 + dw, 0.0f}, Vec2{x0 + dw, dh}, Vec2{x0, dh}};
  const uint32_t px = raster_background_side(bg);
  std::string error;
  if (w.input.assets_dir.empty()) {
    error = tr("kein Asset-Ordner");
  } else if (auto bytes = read_asset(w.input.assets_dir, bg.asset); !bytes) {
    error = bytes.error();
  } else if (auto doc = open_pdf(bytes.value()); !doc) {
    error = doc.error();
  } else if (auto pixels = render_pdf_page_fit(doc.value(), bg.page, px); !pixels) {
    error = pixels.error();
  } else {
    const MipLevel& m = pixels.value();
    std::string rgb(static_cast<size_t>(m.width) * m.height * 3, '\0');
    for (size_t i = 0, n = static_cast<size_t>(m.width) * m.height; i < n; ++i) {
      std::memcpy(&rgb[i * 3], &m.pixels[i * 4], 3);
    }
    return rgb_picture(m.width, m.height, std::move(rgb));
  }
  std::fprintf(stderr, "[PDF-Export] PDF-Seite %u nicht darstellbar: %s\n", bg.page + 1, error.c_str());
  return placeholder_picture();
}

uint32_t layer_index(Writer& w, std::string_view name) {
  for (size_t i = 0; i < w.layer_names.size(); ++i) {
    if (w.layer_names[i] == name) return static_cast<uint32_t>(i);
  }
  w.layer_names.emplace_back(name);
  return static_cast<uint32_t>(w.layer_names.size() - 1);
}

// Opens a layer other than "Background": its own graphics state, and the shift that lines the
// A4-high drawing frame up with a page of another height.
void open_layer(std::string& ops, const Page& page) {
  ops += "q\n";
  const float ty = layer_shift(page.size[1]);
  if (ty != 0.0f) {
    ops += "1 0 0 1 0 ";
    append_real(ops, ty);
    ops += " cm\n";
  }
}

std::string reference(uint32_t number) { return std::to_string(number) + " 0 R"; }

// The colour of a note: its author's, else a yellow of its own.
Rgba note_colour(const PdfExportInput& input, std::string_view author) {
  if (input.author_colour) return input.author_colour(author);
  return Rgba{1.0f, 0.85f, 0.2f, 1.0f};
}

Status<std::string> build_page(Writer& w, Page page, size_t index) {
  const size_t fonts_before = w.fonts.face_of_number.size();
  register_text_fonts(w.fonts, page.strokes);
  warm_font_streams(w, fonts_before);
  for (const Stroke& s : page.strokes) {
    if (!s.has_box() && alpha_percent(s.color[3]) < 100) w.alphas.insert(alpha_percent(s.color[3]));
    // A translucent fill is drawn under a state of its own opacity.
    if (s.shape && s.fill_color && alpha_percent((*s.fill_color)[3]) < 100 && alpha_percent((*s.fill_color)[3]) > 0) {
      w.alphas.insert(alpha_percent((*s.fill_color)[3]));
    }
  }
  PageRecord& record = w.records.emplace_back();

  std::vector<std::pair<const char*, std::string>> layers;
  std::vector<PagePicture> pictures;
  layers.emplace_back("Background", std::string());
  draw_page_background(layers.back().second, page, w.input.pattern_colour);

  if (page.pdf_background) {
    auto placeable = check_pdf_background(w.sources, w.input.assets_dir, *page.pdf_background);
    if (placeable) {
      record.form = w.forms.size();
      w.forms.push_back(FormEntry{*page.pdf_background, page.size});
    } else {
      std::fprintf(stderr, "[PDF-Export] Seite %u des PDFs als Bild statt als Vektor: %s\n",
                   page.pdf_background->page + 1, placeable.error().c_str());
      std::string ops;
      open_layer(ops, page);
      std::array<Vec2, 4> corners{};
      pictures.push_back(pdf_background_picture(w, page, corners));
      place_picture(ops, corners, pictures.size() - 1);
      ops += "Q\n";
      layers.emplace_back("PDF", std::move(ops));
    }
  }
  bool any_picture = false, any_text = false;
  for (const Stroke& s : page.strokes) {
    any_picture = any_picture || s.image.has_value();
    any_text = any_text || s.text.has_value();
  }
  if (any_picture) {
    std::string ops;
    open_layer(ops, page);
    for (const Stroke& s : page.strokes) {
      if (!s.image || s.points.size() < 4) continue;
      pictures.push_back(stroke_picture(w, s));
      const std::array<Vec2, 4> corners{Vec2{s.points[0].x, s.points[0].y}, Vec2{s.points[1].x, s.points[1].y},
                                        Vec2{s.points[2].x, s.points[2].y}, Vec2{s.points[3].x, s.points[3].y}};
      place_picture(ops, corners, pictures.size() - 1);
    }
    ops += "Q\n";
    layers.emplace_back("Images", std::move(ops));
  }
  if (any_text) {
    std::string ops;
    open_layer(ops, page);
    draw_page_text(ops, page.strokes, w.fonts);
    ops += "Q\n";
    layers.emplace_back("Text", std::move(ops));
  }
  // The Ink layer, last, is drawn by the helper thread (below).
  layers.emplace_back("Ink", std::string());

  std::string content;
  size_t total = 0;
  for (const auto& [name, ops] : layers) total += ops.size() + 32;
  content.reserve(total);
  for (auto& [name, ops] : layers) {
    const uint32_t i = layer_index(w, name);
    if (std::find(record.groups.begin(), record.groups.end(), i) == record.groups.end()) record.groups.push_back(i);
    content += "/OC /MC" + std::to_string(i) + " BDC\nq\n";
    if (&ops == &layers.back().second) break;
    content += ops;
    content += "Q\nEMC\n";
    std::string().swap(ops);
  }

  PendingPage pending{index, {}, {}, Page{}};
  pending.streams.push_back(PackedStream{"", std::move(content), false});
  pending.deflate.push_back(true);
  for (PagePicture& picture : pictures) {
    pending.streams.push_back(PackedStream{std::move(picture.dict), std::move(picture.data), false});
    pending.deflate.push_back(picture.deflate);
  }

  const float height = page.size[1];
  for (const Comment& c : page.comments) {
    const float x = c.x * kPointsPerPageUnit, y = (height - c.y) * kPointsPerPageUnit + 20.0f;
    std::string rect;
    for (float v : {x, y - 20.0f, x + 20.0f, y}) {
      if (!rect.empty()) rect += ' ';
      append_real(rect, v);
    }
    const Rgba colour = note_colour(w.input, c.author);
    std::string rgb;
    for (int k = 0; k < 3; ++k) {
      if (k) rgb += ' ';
      append_real(rgb, colour[k]);
    }
    const std::string contents_text = c.done ? format_named(tr("{text} (erledigt)"), {{"text", c.text}}) : c.text;
    record.notes.push_back("<</Type/Annot/Subtype/Text/Rect[" + rect + "]/Contents " + pdf_text_string(contents_text) +
                           "/T " + pdf_text_string(c.author) + "/Name/Comment/Open false/F 28/C[" + rgb + "]>>");
  }
  record.media_box = "0 0 ";
  append_real(record.media_box, page.size[0] / 10.0f * 72.0f / 25.4f);
  record.media_box += ' ';
  append_real(record.media_box, page.size[1] / 10.0f * 72.0f / 25.4f);
  if (page.title) {
    w.outline.push_back({*page.title, index});
  } else if (page.bookmarked) {
    w.outline.push_back({format_named(tr("Seite {number}"), {{"number", std::to_string(index + 1)}}), index});
  }
  pending.page = std::move(page);
  queue_page(w, std::move(pending));
  if (!w.spill.error.empty()) return make_error(w.spill.error);
  return Unit{};
}

int64_t scaled_metric(float v, float scale) {
  const float r = std::round(v * scale);
  if (std::isnan(r)) return 0;
  return saturating_cast<int64_t>(r);
}

// How many objects font `number` takes: five for a built-in face; for a system face's font
// its dictionary, its way back to Unicode and one drawing per glyph.
uint32_t font_object_count(const TextFonts& fonts, size_t number) {
  if (is_builtin_font(fonts, number)) return 5;
  return 2 + static_cast<uint32_t>(fonts.glyph_of_code[number].size());
}

// The subset tag of a font of used glyphs: six capitals from a hash of the face and glyphs.
std::string subset_tag(uint8_t face, const std::vector<uint16_t>& glyphs) {
  uint64_t h = 1469598103934665603ull ^ face;
  for (uint16_t g : glyphs) h = (h ^ g) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + h % 26));
    h /= 26;
  }
  return tag;
}

std::string glyph_unit(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// A glyph's outline as a drawing in font units, filled by the non-zero rule; quadratic curves
// become the cubic ones a PDF path has.
std::string glyph_procedure(const ParsedFace& face, uint16_t glyph) {
  std::string out = std::to_string(face.advance(glyph)) + " 0 d0\n";
  int px = 0, py = 0;
  bool open = false;
  const auto point = [&](double x, double y) { out += glyph_unit(x) + " " + glyph_unit(y) + " "; };
  for (const OutlineStep& s : face.outline(glyph)) {
    switch (s.kind) {
      case OutlineStep::Kind::Move:
        if (open) out += "h\n";
        point(s.x, s.y);
        out += "m\n";
        open = true;
        break;
      case OutlineStep::Kind::Line:
        point(s.x, s.y);
        out += "l\n";
        break;
      case OutlineStep::Kind::Quad:
        point(px + 2.0 / 3.0 * (s.cx - px), py + 2.0 / 3.0 * (s.cy - py));
        point(s.x + 2.0 / 3.0 * (s.cx - s.x), s.y + 2.0 / 3.0 * (s.cy - s.y));
        point(s.x, s.y);
        out += "c\n";
        break;
      case OutlineStep::Kind::Cubic:
        point(s.cx, s.cy);
        point(s.cx1, s.cy1);
        point(s.x, s.y);
        out += "c\n";
        break;
    }
    px = s.x;
    py = s.y;
  }
  if (open) out += "h\nf\n";
  return out;
}

// One code's way back to Unicode in a ToUnicode map (a character beyond the BMP as its pair).
std::string unicode_hex(char32_t u) {
  char line[16];
  if (u >= 0x10000) {
    const uint32_t v = u - 0x10000;
    std::snprintf(line, sizeof line, "%04X%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
  } else {
    std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(u));
  }
  return line;
}

// Unicode of every glyph used: the smallest code point that reaches it.
std::map<uint16_t, char32_t> unicode_of_glyphs(const ParsedFace& face, const std::set<uint16_t>& glyphs) {
  std::map<uint16_t, char32_t> unicode;
  for (char32_t ch = 1; ch < 0x30000 && unicode.size() < glyphs.size(); ++ch) {
    if (ch >= 0xD800 && ch < 0xE000) continue;
    const uint16_t g = face.glyph_index(ch);
    if (g != 0 && glyphs.count(g) && !unicode.count(g)) unicode[g] = ch;
  }
  return unicode;
}

// Code points that share their glyph with the ordinary character they stand for: radicals
// (U+2F00 is drawn as U+4E00), compatibility ideographs, private use.
bool secondary_code_point(char32_t ch) {
  return (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0xE000 && ch <= 0xF8FF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
         (ch >= 0x2F800 && ch <= 0x2FA1F);
}

// Unicode of every glyph of a system face: the smallest ordinary code point that reaches it,
// else the smallest one.
std::map<uint16_t, char32_t> unicode_of_system_glyphs(const ParsedFace& face, const std::set<uint16_t>& glyphs) {
  std::map<uint16_t, char32_t> unicode;
  size_t ordinary = 0;
  for (char32_t ch = 1; ch < 0x30000 && ordinary < glyphs.size(); ++ch) {
    if (ch >= 0xD800 && ch < 0xE000) continue;
    const uint16_t g = face.glyph_index(ch);
    if (g == 0 || !glyphs.count(g)) continue;
    const auto it = unicode.find(g);
    if (it == unicode.end()) {
      unicode[g] = ch;
      ordinary += !secondary_code_point(ch);
    } else if (secondary_code_point(it->second) && !secondary_code_point(ch)) {
      it->second = ch;
      ++ordinary;
    }
  }
  return unicode;
}

// A font of a system face's used glyphs (a Type 3 font: each glyph's outline as a drawing, so
// that any outline format of any installed face is carried whole), from `first` on: the font,
// its way back to Unicode, the glyphs' drawings in code order.
// `unicode` keeps each system face's glyphs' Unicode for the face's further fonts: the search
// through the character map is done once per face, for all the glyphs the document drew from it.
void write_system_font(Writer& w, size_t number, uint32_t first,
                       std::map<uint8_t, std::map<uint16_t, char32_t>>& unicode_of_face) {
  const uint8_t key = w.fonts.face_of_number[number];
  const std::vector<uint16_t>& glyphs = w.fonts.glyph_of_code[number];
  const ParsedFace& face = face_of_key(key);
  const std::string name = subset_tag(key, glyphs) + "+" + face_source(key).name;
  const double unit = 1.0 / static_cast<double>(face.units_per_em);
  if (!unicode_of_face.count(key)) {
    std::set<uint16_t> all;
    for (const auto& [glyph_key, code] : w.fonts.code_of_glyph) {
      if (glyph_key.first == key) all.insert(glyph_key.second);
    }
    unicode_of_face[key] = unicode_of_system_glyphs(face, all);
  }
  const std::map<uint16_t, char32_t>& unicode = unicode_of_face[key];
  const uint32_t font = first, cmap = first + 1;
  std::string procs, differences, widths;
  // The union of the glyphs' boxes: readers size their glyph caches by it.
  GlyphBounds box{0, 0, 0, 0, false};
  for (uint16_t g : glyphs) {
    const GlyphBounds b = face.bounds(g);
    if (!b.has_outline) continue;
    box = box.has_outline ? GlyphBounds{std::min(box.x_min, b.x_min), std::min(box.y_min, b.y_min),
                                        std::max(box.x_max, b.x_max), std::max(box.y_max, b.y_max), true}
                          : b;
  }
  for (size_t code = 0; code < glyphs.size(); ++code) {
    const uint32_t proc = first + 2 + static_cast<uint32_t>(code);
    write_stream(w.file, proc, "", glyph_procedure(face, glyphs[code]), true);
    procs += "/g" + std::to_string(code) + " " + reference(proc);
    differences += "/g" + std::to_string(code);
    if (!widths.empty()) widths += ' ';
    widths += std::to_string(face.advance(glyphs[code]));
  }
  const std::string last = std::to_string(glyphs.empty() ? 0 : glyphs.size() - 1);
  const std::string bbox = std::to_string(box.x_min) + " " + std::to_string(box.y_min) + " " +
                           std::to_string(box.x_max) + " " + std::to_string(box.y_max);
  write_object(w.file, font,
               "<</Type/Font/Subtype/Type3/Name/" + name + "/BaseFont/" + name + "/FontBBox[" + bbox + "]/FontMatrix[" +
                   glyph_unit(unit) + " 0 0 " + glyph_unit(unit) + " 0 0]/CharProcs<<" + procs +
                   ">>/Encoding<</Type/Encoding/Differences[0" + differences + "]>>/FirstChar 0/LastChar " + last +
                   "/Widths[" + widths + "]/Resources<<>>/ToUnicode " + reference(cmap) + ">>");
  std::string cm =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
      "<00> <FF>\nendcodespacerange\n";
  for (size_t i = 0; i < glyphs.size(); i += 100) {
    const size_t count = std::min<size_t>(100, glyphs.size() - i);
    cm += std::to_string(count) + " beginbfchar\n";
    for (size_t k = i; k < i + count; ++k) {
      char code[8];
      std::snprintf(code, sizeof code, "<%02X> ", static_cast<unsigned>(k));
      const auto it = unicode.find(glyphs[k]);
      cm += code + std::string("<") + unicode_hex(it == unicode.end() ? 0xFFFD : it->second) + ">\n";
    }
    cm += "endbfchar\n";
  }
  cm += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  write_stream(w.file, cmap, "", cm, true);
}

// The CID-keyed font of one face, as five objects from `first` on: the whole font file, its
// descriptor, the CID font with the widths of the glyphs drawn, the way back to Unicode, and
// the Type0 font the pages name.
void write_font(Writer& w, size_t number, uint32_t first) {
  const std::set<uint16_t>& glyphs = w.fonts.used_glyphs[number];
  const FontFamily family = w.fonts.face_of_number[number] == 1 ? FontFamily::Mono : FontFamily::Sans;
  const ParsedFace& face = ensure_builtin_face(family);
  const std::string name = "TavrinFont" + std::to_string(number);
  const float scale = 1000.0f / static_cast<float>(face.units_per_em);
  const std::string ascent = std::to_string(scaled_metric(static_cast<float>(face.ascender), scale));
  const std::string descent = std::to_string(scaled_metric(static_cast<float>(face.descender), scale));

  const std::map<uint16_t, char32_t> unicode = unicode_of_glyphs(face, glyphs);

  const uint32_t file_obj = first, descriptor = first + 1, cid = first + 2, cmap = first + 3, type0 = first + 4;
  write_packed_stream(w.file, file_obj, font_file_stream(family));
  write_object(w.file, descriptor,
               "<</Type/FontDescriptor/FontName/" + name + "/Flags 32/FontBBox[0 " + descent + " 1000 " + ascent +
                   "]/ItalicAngle 0/Ascent " + ascent + "/Descent " + descent + "/CapHeight " + ascent +
                   "/StemV 80/FontFile2 " + std::to_string(file_obj) + " 0 R>>");
  std::string widths = "[";
  for (uint16_t g : glyphs) {
    if (widths.size() > 1) widths += ' ';
    widths += std::to_string(g) + " [" + std::to_string(scaled_metric(static_cast<float>(face.advance(g)), scale)) + "]";
  }
  widths += "]";
  write_object(w.file, cid,
               "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                   "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " +
                   std::to_string(descriptor) + " 0 R/CIDToGIDMap/Identity/DW 1000/W " + widths + ">>");
  std::string cm =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
      "<0000> <FFFF>\nendcodespacerange\n";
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
  write_object(w.file, type0,
               "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[" +
                   std::to_string(cid) + " 0 R]/ToUnicode " + std::to_string(cmap) + " 0 R>>");
}

// The numbers, in the order the objects are made: the page tree, the fonts, one group per
// layer name, each page's content, pictures, resources, notes and page, the outline, the
// catalog and the info; then each page's opacity states and the PDF backgrounds' objects.
// Then the file, object by object in that order.
Status<std::string> write_document(Writer& w) {
  PdfFile& file = w.file;
  uint32_t next = 1;
  const uint32_t pages_root = next++;
  std::vector<uint32_t> first_of_font;
  for (size_t n = 0; n < w.fonts.face_of_number.size(); ++n) {
    first_of_font.push_back(next);
    next += font_object_count(w.fonts, n);
  }
  const uint32_t first_group = next;
  next += static_cast<uint32_t>(w.layer_names.size());
  for (PageRecord& r : w.records) {
    r.content_number = next++;
    r.first_picture = next;
    next += static_cast<uint32_t>(r.pictures.size());
    r.resources = next++;
    r.first_note = next;
    next += static_cast<uint32_t>(r.notes.size());
    r.page = next++;
  }
  const uint32_t outline_root = w.outline.empty() ? 0 : next;
  if (!w.outline.empty()) next += 1 + static_cast<uint32_t>(w.outline.size());
  const uint32_t catalog = next++, info = next++;
  if (!w.alphas.empty()) {
    for (PageRecord& r : w.records) r.gstates = next++;
  }
  next = number_pdf_backgrounds(w.sources, w.forms, next);
  file.offsets.assign(next - 1, 0);

  begin_pdf(file);
  std::string kids;
  for (const PageRecord& r : w.records) kids += (kids.empty() ? "" : " ") + reference(r.page);
  write_object(file, pages_root, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(w.records.size()) + ">>");
  std::string fonts;
  std::map<uint8_t, std::map<uint16_t, char32_t>> unicode_of_face;
  for (size_t n = 0; n < w.fonts.face_of_number.size(); ++n) {
    const uint32_t first = first_of_font[n];
    if (is_builtin_font(w.fonts, n)) {
      write_font(w, n, first);
      fonts += "/F" + std::to_string(n) + " " + reference(first + 4);
    } else {
      write_system_font(w, n, first, unicode_of_face);
      fonts += "/F" + std::to_string(n) + " " + reference(first);
    }
  }
  std::string groups;
  for (size_t i = 0; i < w.layer_names.size(); ++i) {
    const uint32_t group = first_group + static_cast<uint32_t>(i);
    write_object(file, group, "<</Type/OCG/Name" + pdf_text_string(w.layer_names[i]) + ">>");
    groups += (i ? " " : "") + reference(group);
  }

  for (PageRecord& r : w.records) {
    write_spilled(file, r.content_number, w.spill, r.content);
    std::string resources = "<</Font<<" + fonts + ">>/XObject<<";
    for (size_t n = 0; n < r.pictures.size(); ++n) {
      write_spilled(file, r.first_picture + static_cast<uint32_t>(n), w.spill, r.pictures[n]);
      resources += "/X" + std::to_string(n) + " " + reference(r.first_picture + static_cast<uint32_t>(n));
    }
    // A background placed as vectors gives the page resources of its own, in the page itself.
    if (r.form) resources += "/TavrinPdf" + std::to_string(w.forms[*r.form].form) + " " + reference(w.forms[*r.form].form);
    resources += ">>/Properties<<";
    for (uint32_t i : r.groups) resources += "/MC" + std::to_string(i) + " " + reference(first_group + i);
    resources += ">>";
    if (r.gstates) resources += "/ExtGState " + reference(r.gstates);
    resources += ">>";
    if (r.form) free_object(file, r.resources);
    else write_object(file, r.resources, resources);
    std::string annots;
    for (size_t n = 0; n < r.notes.size(); ++n) {
      const uint32_t note = r.first_note + static_cast<uint32_t>(n);
      write_object(file, note, r.notes[n]);
      annots += (n ? " " : "") + reference(note);
    }
    std::string dict = "<</Type/Page/Parent " + reference(pages_root) + "/MediaBox[" + r.media_box + "]/Contents";
    if (r.form) dict += "[" + reference(w.forms[*r.form].placement) + " " + reference(r.content_number) + "]";
    else dict += " " + reference(r.content_number);
    dict += "/Resources" + (r.form ? resources : " " + reference(r.resources));
    if (!annots.empty()) dict += "/Annots[" + annots + "]";
    write_object(file, r.page, dict + ">>");
    if (!file.error.empty()) return make_error(file.error);
  }

  if (outline_root) {
    std::vector<uint32_t> items;
    for (size_t i = 0; i < w.outline.size(); ++i) items.push_back(outline_root + 1 + static_cast<uint32_t>(i));
    write_object(file, outline_root,
                 "<</Type/Outlines/First " + reference(items.front()) + "/Last " + reference(items.back()) + "/Count " +
                     std::to_string(items.size()) + ">>");
    for (size_t i = 0; i < w.outline.size(); ++i) {
      const uint32_t item = outline_root + 1 + static_cast<uint32_t>(i);
      std::string d = "<</Title " + pdf_text_string(w.outline[i].title) + "/Parent " + reference(outline_root);
      if (i > 0) d += "/Prev " + reference(item - 1);
      if (i + 1 < w.outline.size()) d += "/Next " + reference(item + 1);
      if (w.outline[i].page < w.records.size()) d += "/Dest[" + reference(w.records[w.outline[i].page].page) + "/Fit]";
      write_object(file, item, d + ">>");
    }
  }
  std::string cat = "<</Type/Catalog/Pages " + reference(pages_root) + "/OCProperties<</OCGs[" + groups +
                    "]/D<</Order[" + groups + "]>>>>";
  if (outline_root) cat += "/Outlines " + reference(outline_root) + "/PageMode/UseOutlines";
  write_object(file, catalog, cat + ">>");
  write_object(file, info, "<</Title (tavrin Notebook)/Producer (tavrin)>>");

  if (!w.alphas.empty()) {
    // By name, byte-wise: the state for 10 % comes before the one for 5 %. Every page has all.
    std::vector<std::string> names;
    for (uint32_t pct : w.alphas) names.push_back("TavrinAlpha" + std::to_string(pct));
    std::sort(names.begin(), names.end());
    std::string states;
    for (const std::string& name : names) {
      std::string v;
      append_real(v, static_cast<float>(std::stoul(name.substr(11))) / 100.0f);
      states += "/" + name + "<</Type/ExtGState/ca " + v + "/CA " + v + ">>";
    }
    for (const PageRecord& r : w.records) write_object(file, r.gstates, "<<" + states + ">>");
  }
  auto forms = write_pdf_backgrounds(file, w.sources, w.forms);
  if (!forms) return forms;
  return finish_pdf(file, catalog, info);
}

}  // namespace

uint32_t raster_background_side(const PdfBackground& bg) {
  const float side = std::ceil(std::fmax(bg.width_pt, bg.height_pt) / 72.0f * kRasterPageDpi);
  return std::min(saturating_cast<uint32_t>(side), kRasterPageMaxSide);
}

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
  if (input.page_count == 0) return make_error(tr("Notizbuch enthält keine Seiten"));
  Writer w{.file = file, .input = input};
  open_spill(w.spill, file);
  if (!w.spill.error.empty()) return make_error(w.spill.error);
  w.records.reserve(input.page_count);
  // Pages are packed on helper threads while the next ones are built, a few at a time; one
  // page alone gains nothing from a helper but costs starting it.
  const size_t helpers = input.page_count > 1 ? std::min(export_helper_count(), input.page_count) : 0;
  start_export_pool(w.pool, input.helpers.value_or(helpers));
  for (size_t i = 0; i < input.page_count; ++i) {
    auto page = input.page(i);
    if (!page) {
      spill_pending_pages(w);
      return make_error(page.error());
    }
    auto built = build_page(w, cut_endless_page(std::move(page).value()), i);
    if (!built) {
      spill_pending_pages(w);
      return built;
    }
  }
  spill_pending_pages(w);
  if (!w.spill.error.empty()) return make_error(w.spill.error);
  return write_document(w);
}

}  // namespace tavrin
