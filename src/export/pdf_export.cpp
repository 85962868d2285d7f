#include "export/pdf_export.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.h"
#include "base/channel.h"
#include "base/floats.h"
#include "export/font_subset.h"
#include "export/page_content.h"
#include "export/pdf_background.h"
#include "i18n/i18n.h"
#include "media/builtin_faces.h"
#include "media/image_codec.h"
#include "media/pdf_doc.h"
#include "storage/assets.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

struct OutlineItem {
  std::string title;
  size_t page = 0;
};

// The objects of one page in number order, kept until its streams are packed on a helper
// thread; the next page is built meanwhile. A few pages at most wait at a time.
struct PendingObject {
  uint32_t number = 0;
  std::string body;     // a plain object's body
  bool stream = false;  // else: `packed` holds the stream, deflated by the helper when asked
  bool deflate = false;
  PackedStream packed;
};
struct PendingPage {
  std::vector<PendingObject> objects;
  size_t content = 0;  // the object whose data, up to the Ink layer, waits for the ink
  Page page;           // the page, for its Ink layer
};

// The page's ink (render strips made again, outlined) closes its content; then every stream
// of the page is packed.
void finish_page(PendingPage& p) {
  rebuild_geometry_cache(p.page);
  std::string& content = p.objects[p.content].packed.data;
  content += "q\n";
  const float ty = layer_shift(p.page.size[1]);
  if (ty != 0.0f) {
    content += "1 0 0 1 0 ";
    append_real(content, ty);
    content += " cm\n";
  }
  draw_page_ink(content, p.page.strokes);
  content += "Q\nQ\nEMC";
  p.page = Page{};
  for (PendingObject& o : p.objects) {
    if (o.stream && o.deflate) {
      o.packed = pack_stream(std::move(o.packed.dict), std::move(o.packed.data), true, kPageDeflateLevel);
    }
  }
}

// Helper threads that finish pages while the next ones are built. Page i goes to helper
// i mod n and comes back on that helper's own channel, so pages are taken back in order. The
// helpers live for one export (their memory stays warm from page to page) and end when it
// ends.
struct PagePool {
  std::vector<Sender<PendingPage>> jobs;
  std::vector<Receiver<PendingPage>> done;
  std::vector<std::thread> threads;
  size_t queued = 0, taken = 0;

  PagePool() = default;
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;
  ~PagePool() {
    jobs.clear();
    for (std::thread& t : threads) t.join();
  }
};

void start_page_pool(PagePool& pool, size_t helpers) {
  for (size_t k = 0; k < helpers; ++k) {
    auto [job_tx, job_rx] = make_channel<PendingPage>();
    auto [done_tx, done_rx] = make_channel<PendingPage>();
    try {
      pool.threads.emplace_back([rx = std::move(job_rx), tx = std::move(done_tx)]() mutable {
        pthread_setname_np(pthread_self(), "pdf-pages");
        while (std::optional<PendingPage> p = rx.recv()) {
          finish_page(*p);
          tx.send(std::move(*p));
        }
      });
    } catch (const std::system_error&) {
      return;  // fewer helpers, or none: the pages are finished on the calling thread
    }
    pool.jobs.push_back(std::move(job_tx));
    pool.done.push_back(std::move(done_rx));
  }
}

struct Writer {
  PdfFile& file;
  const PdfExportInput& input;
  uint32_t pages_root = 0;
  uint32_t font_dict = 0;    // one dictionary of every font, shared by all pages' resources
  uint32_t gstate_dict = 0;  // one dictionary of every opacity state of the notebook
  std::vector<std::string> layer_names{};  // in order of first appearance
  std::vector<uint32_t> layer_groups{};
  TextFonts fonts{};
  std::set<uint32_t> alphas{};  // percentages below 100
  std::vector<uint32_t> kids{};
  std::vector<OutlineItem> outline{};
  PdfSources sources{};
  PagePool pool{};
};

void add_object(std::vector<PendingObject>& objects, uint32_t number, std::string body) {
  objects.push_back({number, std::move(body), false, false, {}});
}

void add_stream(std::vector<PendingObject>& objects, uint32_t number, std::string dict, std::string data, bool deflate) {
  objects.push_back({number, {}, true, deflate, PackedStream{std::move(dict), std::move(data), false}});
}

void write_objects(Writer& w, const PendingPage& p) {
  for (const PendingObject& o : p.objects) {
    if (o.stream) {
      write_packed_stream(w.file, o.number, o.packed);
    } else {
      write_object(w.file, o.number, o.body);
    }
  }
}

void write_oldest_page(Writer& w) {
  std::optional<PendingPage> p = w.pool.done[w.pool.taken % w.pool.done.size()].recv();
  ++w.pool.taken;
  if (p) write_objects(w, *p);
}

void write_pending_pages(Writer& w) {
  while (w.pool.taken < w.pool.queued) write_oldest_page(w);
}

// Hands the page to a helper, which draws its ink and packs its streams while the next page
// is built; writes the oldest pages once too many wait. Without helpers, here and now.
void queue_page(Writer& w, std::vector<PendingObject> objects, size_t content, Page page) {
  PendingPage p{std::move(objects), content, std::move(page)};
  if (w.pool.jobs.empty()) {
    finish_page(p);
    write_objects(w, p);
    return;
  }
  w.pool.jobs[w.pool.queued % w.pool.jobs.size()].send(std::move(p));
  ++w.pool.queued;
  while (w.pool.queued - w.pool.taken > w.pool.jobs.size() + 1) write_oldest_page(w);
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
  // The page's line on standard error has already named why its background is drawn as a
  // picture; a picture that cannot be made either stays grey without a second line.
  (void)error;
  return placeholder_picture();
}

uint32_t layer_index(Writer& w, std::string_view name, std::vector<PendingObject>& objects) {
  for (size_t i = 0; i < w.layer_names.size(); ++i) {
    if (w.layer_names[i] == name) return static_cast<uint32_t>(i);
  }
  const uint32_t group = reserve_object(w.file);
  add_object(objects, group, "<</Type/OCG/Name" + pdf_text_string(name) + ">>");
  w.layer_names.emplace_back(name);
  w.layer_groups.push_back(group);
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

Status<std::string> write_page(Writer& w, Page page, size_t index) {
  register_text_fonts(w.fonts, page.strokes);
  for (const Stroke& s : page.strokes) {
    if (!s.has_box() && alpha_percent(s.color[3]) < 100) w.alphas.insert(alpha_percent(s.color[3]));
  }

  std::vector<std::pair<const char*, std::string>> layers;
  std::vector<PagePicture> pictures;
  layers.emplace_back("Background", std::string());
  draw_page_background(layers.back().second, page, w.input.pattern_colour);

  std::optional<PlacedForm> form;
  if (page.pdf_background) {
    // The form objects go straight into the file: the pages before go first.
    write_pending_pages(w);
    auto placed = place_pdf_background(w.file, w.sources, w.input.assets_dir, *page.pdf_background, page.size);
    if (placed) {
      form = std::move(placed).value();
    } else {
      std::fprintf(stderr, "[PDF-Export] Seite %u des PDFs als Bild statt als Vektor: %s\n",
                   page.pdf_background->page + 1, placed.error().c_str());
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

  std::vector<PendingObject> objects;
  std::string content, properties;
  size_t total = 0;
  for (const auto& [name, ops] : layers) total += ops.size() + 32;
  content.reserve(total);
  for (auto& [name, ops] : layers) {
    const uint32_t i = layer_index(w, name, objects);
    const std::string mc = "MC" + std::to_string(i);
    if (properties.find("/" + mc + " ") == std::string::npos) {
      properties += "/" + mc + " " + std::to_string(w.layer_groups[i]) + " 0 R";
    }
    content += "/OC /" + mc + " BDC\nq\n";
    if (&ops == &layers.back().second) break;
    content += ops;
    content += "Q\nEMC\n";
    std::string().swap(ops);
  }

  const uint32_t contents = reserve_object(w.file);
  const size_t content_object = objects.size();
  add_stream(objects, contents, "", std::move(content), true);
  std::string xobjects;
  for (size_t n = 0; n < pictures.size(); ++n) {
    const uint32_t obj = reserve_object(w.file);
    add_stream(objects, obj, std::move(pictures[n].dict), std::move(pictures[n].data), pictures[n].deflate);
    xobjects += "/X" + std::to_string(n) + " " + std::to_string(obj) + " 0 R";
  }
  if (form) xobjects += "/" + form->name + " " + std::to_string(form->object) + " 0 R";
  const uint32_t resources = reserve_object(w.file);
  add_object(objects, resources,
               "<</Font " + std::to_string(w.font_dict) + " 0 R/XObject<<" + xobjects + ">>/Properties<<" + properties +
                   ">>/ExtGState " + std::to_string(w.gstate_dict) + " 0 R>>");

  const float height = page.size[1];
  std::vector<uint32_t> notes;
  for (const Comment& c : page.comments) {
    const uint32_t note = reserve_object(w.file);
    notes.push_back(note);
    const float x = c.x * kPointsPerPageUnit, y = (height - c.y) * kPointsPerPageUnit + 20.0f;
    std::string rect;
    for (float v : {x, y - 20.0f, x + 20.0f, y}) {
      if (!rect.empty()) rect += ' ';
      append_real(rect, v);
    }
    const std::string contents_text = c.done ? format_named(tr("{text} (erledigt)"), {{"text", c.text}}) : c.text;
    add_object(objects, note,
               "<</Type/Annot/Subtype/Text/Rect[" + rect + "]/Contents " + pdf_text_string(contents_text) + "/T " +
                     pdf_text_string(c.author) + "/Name/Comment/Open false/F 28/C[1 0.85 0.2]>>");
  }
  std::string page_contents = std::to_string(contents) + " 0 R";
  if (form) {
    const uint32_t placement = reserve_object(w.file);
    add_stream(objects, placement, "", "q " + form->placement + " /" + form->name + " Do Q\n", false);
    page_contents = "[" + std::to_string(placement) + " 0 R " + page_contents + "]";
  }
  const uint32_t page_obj = reserve_object(w.file);
  std::string dict = "<</Type/Page/Parent " + std::to_string(w.pages_root) + " 0 R/MediaBox[0 0 ";
  append_real(dict, page.size[0] / 10.0f * 72.0f / 25.4f);
  dict += ' ';
  append_real(dict, page.size[1] / 10.0f * 72.0f / 25.4f);
  dict += "]/Contents " + page_contents + "/Resources " + std::to_string(resources) + " 0 R";
  if (!notes.empty()) {
    dict += "/Annots[";
    for (size_t i = 0; i < notes.size(); ++i) dict += (i ? " " : "") + std::to_string(notes[i]) + " 0 R";
    dict += "]";
  }
  add_object(objects, page_obj, dict + ">>");
  w.kids.push_back(page_obj);
  if (page.title) {
    w.outline.push_back({*page.title, index});
  } else if (page.bookmarked) {
    w.outline.push_back({format_named(tr("Seite {number}"), {{"number", std::to_string(index + 1)}}), index});
  }
  queue_page(w, std::move(objects), content_object, std::move(page));
  if (!w.file.error.empty()) return make_error(w.file.error);
  return Unit{};
}

int64_t scaled_metric(float v, float scale) {
  const float r = std::round(v * scale);
  if (std::isnan(r)) return 0;
  return saturating_cast<int64_t>(r);
}

// The CID-keyed font of one face: the subset file, its metrics and the way back to Unicode.
Result<uint32_t, std::string> write_font(Writer& w, size_t number) {
  const std::set<uint16_t>& glyphs = w.fonts.used_glyphs[number];
  const FontFamily family = w.fonts.face_of_number[number] == 1 ? FontFamily::Mono : FontFamily::Sans;
  const ParsedFace& face = ensure_builtin_face(family);
  auto subset = subset_truetype(font_for_family(family), glyphs);
  if (!subset) return make_error(subset.error());
  const std::string name = subset_tag(glyphs) + (family == FontFamily::Mono ? "+DejaVuSansMono" : "+DejaVuSans");
  const float scale = 1000.0f / static_cast<float>(face.units_per_em);
  const std::string ascent = std::to_string(scaled_metric(static_cast<float>(face.ascender), scale));
  const std::string descent = std::to_string(scaled_metric(static_cast<float>(face.descender), scale));

  // Unicode of every glyph used: the smallest code point that reaches it.
  std::map<uint16_t, char32_t> unicode;
  for (char32_t ch = 1; ch < 0x30000 && unicode.size() < glyphs.size(); ++ch) {
    if (ch >= 0xD800 && ch < 0xE000) continue;
    const uint16_t g = face.glyph_index(ch);
    if (g != 0 && glyphs.count(g) && !unicode.count(g)) unicode[g] = ch;
  }

  const uint32_t file_obj = reserve_object(w.file), descriptor = reserve_object(w.file), cid = reserve_object(w.file),
                 cmap = reserve_object(w.file), type0 = reserve_object(w.file);
  write_stream(w.file, file_obj, "/Length1 " + std::to_string(subset.value().size()), subset.value(), true);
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
  return type0;
}

uint32_t write_outline(Writer& w) {
  if (w.outline.empty()) return 0;
  const uint32_t root = reserve_object(w.file);
  std::vector<uint32_t> items;
  for (size_t i = 0; i < w.outline.size(); ++i) items.push_back(reserve_object(w.file));
  for (size_t i = 0; i < items.size(); ++i) {
    std::string d = "<</Title " + pdf_text_string(w.outline[i].title) + "/Parent " + std::to_string(root) + " 0 R";
    if (i > 0) d += "/Prev " + std::to_string(items[i - 1]) + " 0 R";
    if (i + 1 < items.size()) d += "/Next " + std::to_string(items[i + 1]) + " 0 R";
    if (w.outline[i].page < w.kids.size()) d += "/Dest[" + std::to_string(w.kids[w.outline[i].page]) + " 0 R/Fit]";
    write_object(w.file, items[i], d + ">>");
  }
  write_object(w.file, root,
               "<</Type/Outlines/First " + std::to_string(items.front()) + " 0 R/Last " + std::to_string(items.back()) +
                   " 0 R/Count " + std::to_string(items.size()) + ">>");
  return root;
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
  begin_pdf(file);
  w.pages_root = reserve_object(file);
  w.font_dict = reserve_object(file);
  w.gstate_dict = reserve_object(file);
  // Pages are packed on helper threads while the next ones are built, a few at a time.
  start_page_pool(w.pool, std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4) - 1);
  for (size_t i = 0; i < input.page_count; ++i) {
    auto page = input.page(i);
    if (!page) {
      write_pending_pages(w);
      return make_error(page.error());
    }
    auto written = write_page(w, cut_endless_page(std::move(page).value()), i);
    if (!written) {
      write_pending_pages(w);
      return written;
    }
  }
  write_pending_pages(w);
  std::string fonts;
  for (size_t n = 0; n < w.fonts.face_of_number.size(); ++n) {
    auto font = write_font(w, n);
    if (!font) return make_error(font.error());
    fonts += "/F" + std::to_string(n) + " " + std::to_string(font.value()) + " 0 R";
  }
  write_object(file, w.font_dict, "<<" + fonts + ">>");
  // By name, byte-wise: the state for 10 % comes before the one for 5 %.
  std::vector<std::string> names;
  for (uint32_t pct : w.alphas) names.push_back("TavrinAlpha" + std::to_string(pct));
  std::sort(names.begin(), names.end());
  std::string states;
  for (const std::string& name : names) {
    std::string v;
    append_real(v, static_cast<float>(std::stoul(name.substr(11))) / 100.0f);
    states += "/" + name + "<</Type/ExtGState/ca " + v + "/CA " + v + ">>";
  }
  write_object(file, w.gstate_dict, "<<" + states + ">>");
  std::string kids;
  for (size_t i = 0; i < w.kids.size(); ++i) kids += (i ? " " : "") + std::to_string(w.kids[i]) + " 0 R";
  write_object(file, w.pages_root, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(w.kids.size()) + ">>");
  const uint32_t outline = write_outline(w);
  std::string groups;
  for (size_t i = 0; i < w.layer_groups.size(); ++i) groups += (i ? " " : "") + std::to_string(w.layer_groups[i]) + " 0 R";
  std::string cat = "<</Type/Catalog/Pages " + std::to_string(w.pages_root) + " 0 R/OCProperties<</OCGs[" + groups +
                    "]/D<</Order[" + groups + "]>>>>";
  if (outline) cat += "/Outlines " + std::to_string(outline) + " 0 R/PageMode/UseOutlines";
  const uint32_t catalog = reserve_object(file);
  write_object(file, catalog, cat + ">>");
  const uint32_t info = reserve_object(file);
  write_object(file, info, "<</Title (tavrin Notebook)/Producer (tavrin)>>");
  return finish_pdf(file, catalog, info);
}

}  // namespace tavrin
