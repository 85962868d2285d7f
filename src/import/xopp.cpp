/*
 * Turns an Xournal++ document into the pages of a new notebook. import_xopp takes the XML out of
 * the file, parse_xopp_xml reads it into XoppPage values, and convert_pages maps their items to
 * strokes, storing pictures and PDFs as assets. While reading, a start tag sets what is pending,
 * text fills a buffer and the end tag hands both to complete(). Large documents are cut at page
 * tags and read on several threads, with one reading of the whole as the fallback. Contents that
 * cannot be carried over are mostly counted or noted, and the import goes on.
 */
#include "import/xopp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "base/cores.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "import/builders.h"
#include "import/import_files.h"
#include "import/pdf_pages.h"
#include "import/xml_reader.h"
#include "import/import_progress.h"
#include "import/zip.h"
#include "storage/assets.h"
#include "text/latex.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Unpacks 0xRRGGBBAA into floats from 0 to 1: 0xFF8000FF gives 1, 0.502, 0 and 1.
Rgba rgba_of(uint32_t v) {
  return {static_cast<float>(v >> 24) / 255.0f, static_cast<float>((v >> 16) & 0xFF) / 255.0f,
          static_cast<float>((v >> 8) & 0xFF) / 255.0f, static_cast<float>(v & 0xFF) / 255.0f};
}

bool is_space_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Stops at the first character that is no digit, so "3 of 5" gives "3" and "x3" gives an empty
// string.
std::string take_leading_digits(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return std::string(s.substr(0, n));
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space_char(s.back())) s.remove_suffix(1);
  return s;
}

// The whole text must be one finite number: "1.5" is taken, "1.5pt", "inf" and an empty text are
// not. from_chars ignores the locale, so the decimal sign is a point everywhere, but it refuses a
// leading '+', which is removed first.
std::optional<float> parse_float(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A missing attribute and an unreadable one both give none, so a caller's fallback value covers
// the two cases.
std::optional<float> attr_number(const XoppAttributes& a, std::string_view key) {
  const auto it = a.find(key);
  if (it == a.end()) return std::nullopt;
  return parse_float(trim(it->second));
}

// The pointer leads into the map and is good as long as the map is neither changed nor destroyed.
const std::string* attr(const XoppAttributes& a, std::string_view key) {
  const auto it = a.find(key);
  return it == a.end() ? nullptr : &it->second;
}

// A stroke or text with a recording: its "fn" names the audio file, which does not come over.
bool has_audio(const XoppAttributes& a) {
  const std::string* fn = attr(a, "fn");
  return fn && !trim(*fn).empty();
}

// The kind of element whose text is being gathered. read_events sets it at a start tag and puts it
// back to None at the end tag that completes the element.
enum class Pending : uint8_t { None, Stroke, Text, Image, Link, Tex };

std::string corrupt(std::string_view err) { return format_named(tr("Datei beschädigt: {err}"), {{"err", std::string(err)}}); }

// Makes page items from a finished element: its attributes and the text gathered between its tags.
// Strokes without a full point and blank texts add nothing; pictures and formulas that lack what
// they need leave an XoppUnsupported item, which the conversion counts.
void complete(Pending kind, const XoppAttributes& a, const std::string& text, XoppPage& page,
              const std::optional<std::string>& attachment = std::nullopt) {
  // The pointer is kept beside the colour because a formula takes a colour only when the element
  // names one, while strokes and texts fall back to black.
  const std::string* color_attr = attr(a, "color");
  const Rgba color = parse_xopp_color(color_attr ? *color_attr : "black");
  switch (kind) {
    case Pending::Stroke: {
      const std::vector<float> numbers = parse_xopp_numbers(text);
      // Two numbers make the smallest stroke, a single point.
      if (numbers.size() < 2) return;
      XoppInk ink;
      ink.points.reserve(numbers.size() / 2);
      // Numbers go in pairs, x then y; an odd one at the end is dropped, so five numbers give two
      // points.
      for (size_t i = 0; i + 1 < numbers.size(); i += 2) ink.points.push_back({numbers[i], numbers[i + 1]});
      const std::string* tool = attr(a, "tool");
      ink.highlighter = tool && *tool == "highlighter";
      ink.color = color;
      if (const std::string* w = attr(a, "width")) ink.widths = parse_xopp_numbers(*w);
      const bool audio = has_audio(a);
      // The attribute runs to 255: 128 becomes an alpha of 0.502 and larger values are capped at
      // 1. Without it, or at zero and below, the stroke stays an outline.
      if (const std::optional<float> fill = attr_number(a, "fill"); fill && *fill > 0.0f) {
        ink.fill_alpha = std::min(*fill, 255.0f) / 255.0f;
      }
      page.items.emplace_back(std::move(ink));
      // The stroke itself is kept; this extra item makes the lost recording show up in the count.
      if (audio) page.items.emplace_back(XoppUnsupported{SkippedKind::Audio});
      return;
    }
    case Pending::Link: {
      // A link is a text with a URL; the URL has nowhere else to go, so it stays in the text.
      const std::string* url_attr = attr(a, "url");
      const std::string url = url_attr ? std::string(trim(*url_attr)) : std::string();
      const std::string_view label = trim(text);
      std::string content;
      // A label "Page" with the URL "u" becomes "Page (u)". A label equal to the URL is written
      // once, and with both empty nothing is added.
      if (label.empty()) content = url;
      else if (url.empty() || label == url) content = std::string(label);
      else content = std::string(label) + " (" + url + ")";
      if (content.empty()) return;
      // Goes on as a text element with the link's own attributes, so place, size, font and colour
      // are read by the same code.
      complete(Pending::Text, a, content, page);
      return;
    }
    case Pending::Tex: {
      XoppTex tex;
      if (const std::string* source = attr(a, "text")) tex.source = *source;
      tex.data = text;
      tex.left = attr_number(a, "left").value_or(0.0f);
      tex.top = attr_number(a, "top").value_or(0.0f);
      // A missing right or bottom edge falls on its opposite, giving a side of zero;
      // formula_stroke then leaves that side out when it picks the font size.
      tex.right = attr_number(a, "right").value_or(tex.left);
      tex.bottom = attr_number(a, "bottom").value_or(tex.top);
      if (color_attr) tex.color = color;
      // Without a source, or without a left or top edge to place it at, the formula is counted as
      // skipped right here.
      if (trim(tex.source).empty() || !attr_number(a, "left") || !attr_number(a, "top")) {
        page.items.emplace_back(XoppUnsupported{SkippedKind::Formula});
        return;
      }
      page.items.emplace_back(std::move(tex));
      return;
    }
    case Pending::Text: {
      // Blank text is judged on a trimmed view, but the content keeps its own leading and trailing
      // white space.
      if (trim(text).empty()) return;
      XoppText t;
      t.content = text;
      t.size = std::max(attr_number(a, "size").value_or(12.0f), 1.0f);
      t.x = attr_number(a, "x").value_or(0.0f);
      t.y = attr_number(a, "y").value_or(0.0f);
      t.color = color;
      // A font whose name holds "mono" in upper or lower case, such as "DejaVu Sans Mono", picks
      // the monospaced family; other names give the sans one.
      if (const std::string* font = attr(a, "font")) t.mono = ascii_lower(*font).find("mono") != std::string::npos;
      page.items.emplace_back(std::move(t));
      if (has_audio(a)) page.items.emplace_back(XoppUnsupported{SkippedKind::Audio});
      return;
    }
    case Pending::Image: {
      const auto l = attr_number(a, "left"), t = attr_number(a, "top"), r = attr_number(a, "right"),
                 b = attr_number(a, "bottom");
      // All four edges must be there, since a picture has no other source for its size on the
      // page.
      if (l && t && r && b) {
        // With an attachment the text between the tags is not kept: the conversion reads the named
        // file instead.
        page.items.emplace_back(XoppImage{attachment ? std::string() : text, *l, *t, *r, *b, attachment});
      } else {
        page.items.emplace_back(XoppUnsupported{SkippedKind::Picture});
      }
      return;
    }
    case Pending::None: return;
  }
}

// A relative name that stays inside its folder: no root, no "..", no empty name.
bool stays_inside(const fs::path& name) {
  if (name.empty() || name.has_root_path() || name.has_root_name()) return false;
  // Whole components are compared: "a..b" passes, while "a/../b" is refused even though it would
  // come back into the folder.
  for (const fs::path& part : name) {
    if (part == "..") return false;
  }
  return true;
}

// The largest finite float below 2^127: nothing wraps at this width.
constexpr float kNoWrap = 8.5070587e37f;

// The formula's source as a text box's content: as written when it already holds its math
// delimiters, else as display math when it spans lines and inline math otherwise. None when
// the layout could not show it as mathematics.
std::optional<std::string> formula_content(std::string_view source) {
  source = trim(source);
  if (source.empty() || !is_valid_utf8(source)) return std::nullopt;
  std::string content;
  const std::vector<TextSegment> own = scan_text_segments(source);
  const bool delimited = std::any_of(own.begin(), own.end(), [](const TextSegment& t) {
    return t.kind != TextSegment::Kind::Text;
  });
  if (delimited) {
    // Delimiters already in the source are kept; a second pair around them would nest.
    content = std::string(source);
  } else if (source.find('\n') != std::string_view::npos) {
    content = "\\[" + std::string(source) + "\\]";
  } else {
    content = "\\(" + std::string(source) + "\\)";
  }
  // Scanned again with the delimiters in place, to see whether the finished content is read as
  // mathematics with nothing but blanks between the formulas.
  const std::vector<TextSegment> segments = scan_text_segments(content);
  bool math = false;
  for (const TextSegment& t : segments) {
    if (t.kind == TextSegment::Kind::Text) {
      if (!trim(t.text).empty()) return std::nullopt;  // delimiters in the source broke the formula apart
      continue;
    }
    // The parsed tree is thrown away. The parse is run for the cursor's too_deep flag, which rules
    // out a formula nested deeper than the parser goes.
    CharCursor cursor = make_cursor(t.text);
    (void)parse_latex_group(cursor, false);
    if (cursor.too_deep) return std::nullopt;
    math = true;
  }
  if (!math) return std::nullopt;
  return content;
}

// A text box with the formula at the picture's place, its font size chosen so the typeset
// formula is about as large as the picture Xournal++ drew.
std::optional<StrokeData> formula_stroke(const TextLayouter& layouter, uint64_t id, const XoppTex& tex,
                                         const PageFrame& f) {
  const std::optional<std::string> content = formula_content(tex.source);
  if (!content) return std::nullopt;
  // The edges may come in either order, hence the absolute values. Times the scale, they are
  // lengths in page units.
  const float w = std::fabs(tex.right - tex.left) * f.scale, h = std::fabs(tex.bottom - tex.top) * f.scale;
  // The formula is laid out once at this size and measured; the final size follows by proportion.
  constexpr float kProbe = 100.0f;
  const TextBox unwrapped{*content, kProbe, FontFamily::Sans, kNoWrap};
  const TextLayoutMetrics probe = layouter.layout_text_box(unwrapped, true);
  // A display formula is as wide as itself, not as its centring on the unbounded width.
  const float probe_w = unwrapped_width(layouter, unwrapped, true);
  // The bottom of the last line is the height of the whole box; a layout without lines counts as
  // one line high.
  const float probe_h = probe.lines.empty() ? probe.line_height : probe.lines.back().top + probe.lines.back().height;
  // The smaller factor wins, so the formula fits both ways. A probe 200 high for a picture 50 high
  // gives 0.25; if the width asks for 0.2, the size becomes 100 * 0.2 = 20. A side that is zero
  // gives infinity, which fmin passes over.
  float factor = std::fmin(h > 0.0f && probe_h > 0.0f ? h / probe_h : INFINITY,
                           w > 0.0f && probe_w > 0.0f ? w / probe_w : INFINITY);
  // With neither side usable there is nothing to fit, and 12 pt type is taken.
  float size = std::isfinite(factor) ? kProbe * factor : 12.0f * f.scale;
  size = std::max(size, 4.0f * f.scale);  // never smaller than 4 pt type
  // The box starts at the upper left corner whichever way round the edges were given. fit_page
  // shifts pages sideways, so x has an offset and y has none.
  const float x = f.offset_x + std::fmin(tex.left, tex.right) * f.scale, y = std::fmin(tex.top, tex.bottom) * f.scale;
  return build_import_text_stroke(layouter, id, *content, FontFamily::Sans, {1, 0, 0, 1}, size, x, y, 0.0f, false,
                                  tex.color);
}

// The base64 text of an element as bytes; whitespace between the groups is allowed.
std::optional<std::string> decode_element_base64(std::string_view data) {
  // White space is taken out first, so decode_base64 gets one unbroken run of characters.
  std::string compact;
  compact.reserve(data.size());
  for (char c : data) {
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') compact += c;
  }
  return decode_base64(compact);
}

// One background file as convert_pages met it. A file that failed is remembered too, so it is read
// and noted once and not again for each page that uses it.
struct PdfCacheEntry {
  std::optional<std::string> asset;  // none: the file could not be used
  std::vector<PdfPageSize> sizes;
};

}  // namespace

// Tries the names first, then hex digits after any number of '#'. "#336699" has six digits and
// gets full alpha, 0x336699FF; eight digits bring their own alpha. Other lengths, stray characters
// and numbers beyond 32 bits give black.
Rgba parse_xopp_color(std::string_view text) {
  static constexpr std::pair<std::string_view, uint32_t> kNamed[] = {
      {"black", 0x000000FF},     {"blue", 0x3333CCFF},       {"red", 0xFF0000FF},     {"green", 0x008000FF},
      {"gray", 0x808080FF},      {"lightblue", 0x00C0FFFF},  {"lightgreen", 0x00FF00FF}, {"magenta", 0xFF00FFFF},
      {"orange", 0xFF8000FF},    {"yellow", 0xFFFF00FF},     {"white", 0xFFFFFFFF},
  };
  const Rgba black = rgba_of(0x000000FF);
  text = trim(text);
  for (const auto& [name, value] : kNamed) {
    if (text == name) return rgba_of(value);
  }
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  const size_t length = text.size();
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return black;
  uint32_t v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return black;
  if (length == 6) return rgba_of(v << 8 | 0xFF);
  if (length == 8) return rgba_of(v);
  return black;
}

// Chooses between a PDF page, a picture file and a ruled pattern by the "type" attribute. A type
// other than "pdf" and "pixmap", or none, is read as a pattern, and an unknown style gives the
// default one.
XoppBackground parse_xopp_background(const XoppAttributes& a) {
  const std::string* type = attr(a, "type");
  const std::string* filename = attr(a, "filename");
  if (type && *type == "pdf") {
    XoppPdf pdf;
    if (const std::string* pageno = attr(a, "pageno")) {
      // Page numbers count from 1 in the file and from 0 here: "3" becomes 2. Zero or no digits
      // leave the default page.
      const std::string digits = take_leading_digits(*pageno);
      uint32_t v = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (ec == std::errc() && v >= 1) pdf.page = v - 1;
    }
    // A PDF background may come without a file name; convert_pages then goes on with the last one
    // named.
    if (filename && !filename->empty()) pdf.filename = *filename;
    return pdf;
  }
  if (type && *type == "pixmap") {
    if (filename && !filename->empty()) return XoppPixmap{*filename};
    return XoppPattern{};
  }
  const std::string* style = attr(a, "style");
  if (!style) return XoppPattern{};
  // The number is an index into the kStyles table of convert_pages, so the two must change
  // together. The isometric styles share the pattern of their upright relatives.
  if (*style == "lined" || *style == "ruled") return XoppPattern{1};
  if (*style == "graph" || *style == "isograph") return XoppPattern{2};
  if (*style == "dotted" || *style == "isodotted") return XoppPattern{3};
  return XoppPattern{};
}

// Splits at white space and keeps the words that are finite numbers. A word that is not one is
// left out and the rest move up: "1 x 2" gives 1 and 2.
std::vector<float> parse_xopp_numbers(std::string_view text) {
  // Room for one number after each blank, so that the list is made at its size (numbers are
  // separated by one blank as a rule): a long file's strokes keep their widths for the whole
  // import, and a list grown by doubling holds up to twice the room.
  const size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
  std::vector<float> out;
  out.reserve(count);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f')) ++i;
    const size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f')) ++i;
    if (i > start) {
      if (std::optional<float> v = parse_float(text.substr(start, i - start))) out.push_back(*v);
    }
  }
  return out;
}

namespace {

// What reading the document has gathered so far, and the element it is in.
struct XoppReading {
  std::vector<XoppPage> pages;
  // Tells a Xournal file from other XML. When the document is read in pieces, one piece having
  // seen the element is enough.
  bool seen_xournal = false;
  Pending pending = Pending::None;
  // Kept from the start tag, because the item is not made before the end tag has come and the text
  // is whole.
  XoppAttributes pending_attrs;
  std::optional<std::string> pending_attachment;  // a package keeps a picture's file beside content.xml
  // Text, CDATA and resolved references of the pending element, joined in document order.
  std::string buffer;
};

// Cancelled stands apart from Failed because the two are treated differently after a reading in
// pieces: a failure leads to a second reading of the whole, a cancelled import ends at once.
enum class ReadEnd : uint8_t { Done, Failed, Cancelled };

struct ReadOutcome {
  ReadEnd end = ReadEnd::Done;
  std::string error;  // the reader's description, when it failed
};

// Takes the reader's events into `r` up to the end of its text.
ReadOutcome read_events(XmlReader& reader, XoppReading& r) {
  std::vector<XoppPage>& pages = r.pages;
  for (uint64_t events = 0;; ++events) {
    // A cancelled import stops here too: a large document takes a while to read.
    if (events % 4096 == 0 && import_cancelled()) return {ReadEnd::Cancelled, {}};
    XmlEvent e = reader.next();
    switch (e.kind) {
      // The description is a view of a string inside the reader, so it is copied before the reader
      // goes.
      case XmlEventKind::Error: return {ReadEnd::Failed, std::string(e.text)};
      case XmlEventKind::Eof: return {};
      case XmlEventKind::Start:
      case XmlEventKind::Empty: {
        XoppAttributes a;
        for (auto& [k, v] : e.attributes) a.emplace(std::string(k), std::move(v));
        const bool start = e.kind == XmlEventKind::Start;
        if (e.name == "xournal") {
          r.seen_xournal = true;
        } else if (e.name == "page") {
          XoppPage page;
          // Missing or unreadable sides become 595 x 842, A4 in points. Sides that are given are
          // at least 1, so fit_page gets no zero or negative size.
          page.width = std::max(attr_number(a, "width").value_or(595.0f), 1.0f);
          page.height = std::max(attr_number(a, "height").value_or(842.0f), 1.0f);
          if (!attr_number(a, "width")) page.width = 595.0f;
          if (!attr_number(a, "height")) page.height = 842.0f;
          pages.push_back(std::move(page));
        } else if (e.name == "background") {
          // A background before the first page belongs to nothing and is ignored.
          if (!pages.empty()) pages.back().background = parse_xopp_background(a);
        } else if (start && (e.name == "stroke" || e.name == "text" || e.name == "image" || e.name == "link" ||
                             e.name == "teximage")) {
          // Only a start tag makes an element pending. An empty one brings no End event, and the
          // end tag of some other element would complete it instead.
          r.pending = e.name == "stroke"   ? Pending::Stroke
                      : e.name == "text"   ? Pending::Text
                      : e.name == "image"  ? Pending::Image
                      : e.name == "link"   ? Pending::Link
                                           : Pending::Tex;
          r.pending_attrs = std::move(a);
          r.pending_attachment.reset();
        } else if (e.name == "attachment" && r.pending == Pending::Image) {
          // An image in a package names its file in a child element, so the name is picked up
          // while the image is still pending.
          if (const std::string* path = attr(a, "path")) r.pending_attachment = *path;
        } else if (e.name == "teximage") {
          // A formula has its source in an attribute, so an empty element can still be complete;
          // it is finished here, with no picture data.
          if (!pages.empty()) complete(Pending::Tex, a, std::string(), pages.back());
        }
        // Done at every start or empty tag: text that stood before a child element is dropped, and
        // a new pending element begins with an empty buffer.
        r.buffer.clear();
        break;
      }
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        if (r.pending != Pending::None) r.buffer += e.text;
        break;
      case XmlEventKind::Reference:
        if (r.pending == Pending::None) break;
        // Numeric references are tried first, then the five predefined names. Others cannot be
        // expanded; they are counted on the page, and the conversion adds them to what was
        // skipped.
        if (auto ch = resolve_char_reference(e.name)) r.buffer += *ch;
        else if (auto ent = predefined_entity(e.name)) r.buffer += *ent;
        else if (!pages.empty()) ++pages.back().unexpanded_references;
        break;
      case XmlEventKind::End:
        // The child's end tag must not complete the image around it; the image's own end tag
        // follows.
        if (e.name == "attachment" && r.pending == Pending::Image) break;
        // Whatever its name, the first end tag to get here completes the pending element. An
        // element that comes before any page has nowhere to go and is dropped.
        if (r.pending != Pending::None && !pages.empty()) {
          complete(r.pending, r.pending_attrs, r.buffer, pages.back(), r.pending_attachment);
        }
        r.pending = Pending::None;
        r.pending_attachment.reset();
        r.buffer.clear();
        break;
    }
  }
}

// The common end of both ways of reading. The order of the checks decides the message: cancelled,
// damaged, no Xournal file, no pages.
Result<std::vector<XoppPage>, std::string> finish_reading(ReadOutcome outcome, XoppReading&& r) {
  if (outcome.end == ReadEnd::Cancelled) return make_error(std::string(tr("Import abgebrochen")));
  if (outcome.end == ReadEnd::Failed) return make_error(corrupt(outcome.error));
  if (!r.seen_xournal) return make_error(std::string(tr("Keine Xournal-Datei")));
  if (r.pages.empty()) return make_error(std::string(tr("Die Datei enthält keine Seiten")));
  return std::move(r.pages);
}

// Reads the text with a single reader, so an error's byte position counts from the start of the
// document. Text that is not valid UTF-8 is turned down before parsing.
Result<std::vector<XoppPage>, std::string> parse_whole(std::string_view xml) {
  if (!is_valid_utf8(xml)) return make_error(std::string(tr("Keine Xournal-Datei")));
  XmlReader reader(xml);
  XoppReading r;
  ReadOutcome outcome = read_events(reader, r);
  return finish_reading(std::move(outcome), std::move(r));
}

// Where a page element's start tag begins at `from` or after: "<page" and then a blank, '>' or '/'.
size_t find_page_tag(std::string_view xml, size_t from) {
  for (size_t at = xml.find("<page", from); at != std::string_view::npos; at = xml.find("<page", at + 1)) {
    // 5 is the length of "<page"; the character after it tells the element from longer names such
    // as "<pages".
    const size_t after = at + 5;
    if (after < xml.size() && (is_space_char(xml[after]) || xml[after] == '>' || xml[after] == '/')) return at;
  }
  return std::string_view::npos;
}

// A document read in pieces, each cut just before a page's start tag: the pieces are read at
// once on several threads, each as the whole reading would have met it, in the elements open
// around the first page. A cut that the whole reading would not have met there (inside a
// comment, a CDATA section or an attribute, in other elements, within an element pending), and
// every piece that fails, makes the result none: the document is then read whole, whose
// reading is the one that counts (its error names the place in the whole document).
std::optional<Result<std::vector<XoppPage>, std::string>> parse_in_pieces(std::string_view xml, size_t pieces) {
  // Start offsets of the pieces, strictly increasing; the first piece begins at 0.
  std::vector<size_t> cuts{0};
  for (size_t k = 1; k < pieces; ++k) {
    // Looks from an even share of the text onwards, but past the last cut. With 40,000,000 bytes
    // in 4 pieces the first search starts at 10,000,000; if it finds a tag only at 25,000,000, the
    // second starts at 25,000,001, not at 20,000,000, and cannot find the same tag again.
    const size_t at = find_page_tag(xml, std::max(xml.size() / pieces * k, cuts.back() + 1));
    if (at == std::string_view::npos) break;
    cuts.push_back(at);
  }
  // With no page tag to cut at, there is one piece and nothing to gain from threads.
  if (cuts.size() < 2) return std::nullopt;
  // The end of the text closes the list, so piece k runs from cuts[k] to cuts[k + 1].
  cuts.push_back(xml.size());
  // The elements open around the first page's start tag: where every later piece begins.
  std::vector<std::string_view> around;
  {
    // A short reading of its own that stops at the first page. If the first piece holds no page,
    // the surrounding elements are unknown and the document is read whole.
    XmlReader first(xml.substr(0, cuts[1]), {}, false);
    for (;;) {
      const XmlEvent e = first.next();
      if (e.kind == XmlEventKind::Eof || e.kind == XmlEventKind::Error) return std::nullopt;
      if ((e.kind == XmlEventKind::Start || e.kind == XmlEventKind::Empty) && e.name == "page") {
        around = first.open_elements();
        // A start tag has already put the page itself on the stack, an empty one has not. In both
        // cases what is left are the elements around the page, whose names are views into xml and
        // outlast this reader.
        if (e.kind == XmlEventKind::Start) around.pop_back();
        break;
      }
    }
  }
  const size_t n = cuts.size() - 1;
  struct Piece {
    XoppReading reading;
    ReadOutcome outcome;
    bool fits = false;  // valid UTF-8, and ends where the next piece begins
  };
  // Made at full size before the threads start: each thread writes to its own element, so no lock
  // is needed as long as the list is not resized.
  std::vector<Piece> read(n);
  const auto read_piece = [&](size_t k) {
    const std::string_view text = xml.substr(cuts[k], cuts[k + 1] - cuts[k]);
    // The cuts stand before a '<': each piece is valid UTF-8 exactly when the whole is.
    if (!is_valid_utf8(text)) return;
    const bool last = k + 1 == n;
    // The first piece begins with nothing open, the others inside `around`. The last is told that
    // it ends the document, so elements left open there are an error.
    XmlReader reader(text, k == 0 ? std::vector<std::string_view>() : around, last);
    read[k].outcome = read_events(reader, read[k].reading);
    // The next piece was started on the assumption that nothing is pending and exactly `around` is
    // open. Ending in any other state means that the cut stood in the wrong place.
    read[k].fits = last || (read[k].reading.pending == Pending::None && reader.open_elements() == around);
  };
  std::vector<std::thread> helpers;
  size_t inline_from = n;
  // Fetched on the calling thread and handed to each helper, so that the helpers work under the
  // same import's progress.
  ImportProgress* progress = current_import_progress();
  // Starts at 1: the calling thread reads piece 0 itself.
  for (size_t k = 1; k < n; ++k) {
    try {
      helpers.emplace_back([&read_piece, k, progress] {
        // Linux allows 15 characters for a thread's name.
        pthread_setname_np(pthread_self(), "import-read");
        // Stands in when the caller has no progress. It is declared before the scope that refers
        // to it, so it is destroyed after it.
        ImportProgress none;
        const ImportProgressScope scope(progress ? *progress : none);
        read_piece(k);
      });
    } catch (const std::system_error&) {
      // The system gave no further thread. The pieces from k on are read on this one, so the
      // result is the same, just later.
      inline_from = k;  // the pieces left are read here
      break;
    }
  }
  read_piece(0);
  for (size_t k = inline_from; k < n; ++k) read_piece(k);
  // The helpers refer to local variables and write into `read`; nothing may be looked at, and the
  // function may not return, before they have all finished.
  for (std::thread& t : helpers) t.join();
  XoppReading whole;
  for (Piece& p : read) {
    // Checked before `fits`, which a piece stopped halfway can fail too. Falling back to the whole
    // reading would be pointless for a cancelled import.
    if (p.outcome.end == ReadEnd::Cancelled) return make_error(std::string(tr("Import abgebrochen")));
    if (!p.fits || p.outcome.end != ReadEnd::Done) return std::nullopt;
  }
  // Counting first lets the joined list be made at its size in one step.
  size_t count = 0;
  for (const Piece& p : read) count += p.reading.pages.size();
  whole.pages.reserve(count);
  for (Piece& p : read) {
    whole.seen_xournal = whole.seen_xournal || p.reading.seen_xournal;
    std::move(p.reading.pages.begin(), p.reading.pages.end(), std::back_inserter(whole.pages));
    // Gives back the emptied list's memory at once instead of holding every piece's until the end.
    std::vector<XoppPage>().swap(p.reading.pages);
  }
  // The empty outcome means Done, so what is left to check is that a Xournal element and at least
  // one page were seen across the pieces.
  return finish_reading({}, std::move(whole));
}

// A piece of a few megabytes is worth a thread of its own.
constexpr size_t kBytesPerReadPiece = 4u << 20;
// Upper bound on the pieces, however many cores there are.
constexpr size_t kMaxReadPieces = 8;

}  // namespace

// With `pieces` 0 the number is chosen here: 20 MiB on 16 cores give min(16, 8, 5) = 5. Texts
// below 8 MiB come out at 0 or 1 and are read whole, and so is a text whose reading in pieces gave
// no answer.
Result<std::vector<XoppPage>, std::string> parse_xopp_xml(std::string_view xml, size_t pieces) {
  if (pieces == 0) pieces = std::min({usable_cores(), kMaxReadPieces, xml.size() / kBytesPerReadPiece});
  if (pieces >= 2) {
    if (auto read = parse_in_pieces(xml, pieces)) return std::move(*read);
  }
  return parse_whole(xml);
}

// Gets the XML out of either form of file: the member content.xml of a ZIP package, or what
// read_import_file makes of other bytes. A package without that member is reported as no Xournal
// file, a package that cannot be read as unreadable.
Result<std::string, std::string> xopp_document_bytes(std::string_view file_bytes) {
  if (is_zip(file_bytes)) {
    Result<ZipArchive, std::string> zip = open_zip(file_bytes);
    if (!zip) return make_error(format_named(tr("Datei nicht lesbar: {err}"), {{"err", zip.error()}}));
    const ZipEntry* content = find_zip_entry(*zip, "content.xml");
    if (!content) return make_error(std::string(tr("Keine Xournal-Datei")));
    Result<std::string, std::string> xml = read_zip_entry(*zip, *content);
    if (!xml) return make_error(format_named(tr("Datei nicht lesbar: {err}"), {{"err", xml.error()}}));
    return std::move(*xml);
  }
  return read_import_file(file_bytes);
}

// The last component of a recorded name when it is an ordinary file name; names written on
// Windows separate their folders with backslashes.
std::optional<fs::path> last_file_name(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  // A name that ends in a separator has no last component, and the two dot names are folders.
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return fs::path(last);
}

// Finds a file that the document names, inside the package if there is one, else beside the
// imported file, and reads at most `cap` bytes of it. The recorded path often belongs to another
// computer, so its last component serves as a second way to find it.
Result<std::string, std::string> read_background_file(const XoppSource& source, std::string_view name_text,
                                                      uint64_t cap) {
  const fs::path name(name_text);
  // A name that leaves the file's folder is never opened itself (it would let a file read any
  // path on the disk): only its last component is looked for beside the file.
  const bool inside = stays_inside(name);
  const std::optional<fs::path> last = last_file_name(name_text);
  // Nothing usable is left, as with "../..". Past this point `last` is set whenever the name
  // itself is not inside, which the package branch relies on.
  if (!inside && !last) {
    return make_error("'" + std::string(name_text) + "': only files beside the imported file are used");
  }
  if (source.package) {
    Result<ZipArchive, std::string> zip = open_zip(*source.package);
    if (!zip) return make_error(zip.error());
    // Must be set before the entry is read, since the limit is carried by the archive.
    zip->member_cap = cap;
    const ZipEntry* entry = find_zip_entry(*zip, inside ? name.generic_string() : last->generic_string());
    // The full name is tried first; a file stored without its folders is found by the last
    // component.
    if (!entry && inside && last) entry = find_zip_entry(*zip, last->generic_string());
    if (!entry) return make_error("'" + std::string(name_text) + "' is not in the package");
    return read_zip_entry(*zip, *entry);
  }
  // A bare file name has no parent path and means the current folder.
  const fs::path dir = source.path.has_parent_path() ? source.path.parent_path() : fs::path(".");
  std::vector<fs::path> candidates;
  if (inside) {
    // For "/n/a.xopp" and "sub/bg.pdf" the order is "/n/sub/bg.pdf", "/n/a.xopp.sub/bg.pdf" and
    // last "/n/bg.pdf".
    candidates.push_back(dir / name);
    candidates.push_back(fs::path(source.path.string() + "." + name.string()));
  }
  if (last) candidates.push_back(dir / *last);
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    // The form with an error code does not throw: a path that cannot be examined counts as not
    // there and the next is tried.
    if (!fs::is_regular_file(candidate, ec)) continue;
    // The first file that exists decides, even when reading it fails.
    return read_whole_import_file(candidate, cap);
  }
  return make_error("'" + std::string(name_text) + "' not found beside the imported file");
}

namespace {

// Does the work for both overloads of convert_xopp_pages. When `consumed` is given, it must be the
// list that `pages` looks at: each page's items are freed once it is converted. A cancelled import
// stops between two pages and returns those done so far.
ConvertedPages convert_pages(std::span<const XoppPage> pages, std::vector<XoppPage>* consumed, const XoppSource& source,
                             const fs::path& assets, const TextLayouter& layouter) {
  ConvertedPages out;
  // Stroke ids run on through all pages. A number is used up only when a stroke is added, and the
  // first free one is returned with the pages.
  uint64_t next_id = 1;
  // Outlives the page loop, because a PDF page without a file name refers to the last file named
  // before it.
  std::optional<std::string> current_pdf;
  std::map<std::string, PdfCacheEntry> pdf_cache;
  uint64_t page_number = 0;
  for (const XoppPage& xp : pages) {
    if (import_cancelled()) break;
    out.skipped += xp.unexpanded_references;
    ++page_number;
    const PageFrame f = fit_page(xp.width, xp.height);
    // From document units to page units: scaled, then moved sideways by the frame's offset.
    auto map = [&](float x, float y) { return Vec2{f.offset_x + x * f.scale, y * f.scale}; };
    PageData page;
    page.format_version = 9;
    page.id = page_number;
    // 2100 x 2970 units are A4 at 10 units per millimetre; a size is stored just for pages that
    // differ from it.
    if (f.width != 2100.0f || f.height != 2970.0f) page.size = PageSize{f.width, f.height};

    if (const auto* pattern = std::get_if<XoppPattern>(&xp.background)) {
      static constexpr Background kStyles[] = {Background::Blank, Background::Lined, Background::Grid5mm,
                                               Background::DotGrid};
      // The clamp keeps the index within the four entries.
      page.background = kStyles[std::clamp(pattern->style, 0, 3)];
    } else if (const auto* pdf = std::get_if<XoppPdf>(&xp.background)) {
      page.background = Background::Blank;
      if (pdf->filename) current_pdf = pdf->filename;
      if (current_pdf) {
        // `fresh` is true on a file's first use, so its reading, checking and storing happen once,
        // however many pages show it.
        auto [it, fresh] = pdf_cache.try_emplace(*current_pdf);
        if (fresh) {
          Result<std::string, std::string> bytes = read_background_file(source, *current_pdf, kXoppBackgroundFileCap);
          if (!bytes) {
            out.notes.push_back("PDF background " + bytes.error());
          } else if (auto sizes = pdf_page_sizes(*bytes); !sizes) {
            out.notes.push_back("PDF background '" + *current_pdf + "': " + sizes.error());
          } else if (auto stored = store_pdf_asset(assets, *bytes); !stored) {
            out.notes.push_back("PDF background '" + *current_pdf + "': " + stored.error().display());
          } else {
            it->second.asset = std::move(*stored);
            it->second.sizes = std::move(*sizes);
          }
        }
        const PdfCacheEntry& cached = it->second;
        if (!cached.asset) {
          out.missing_pdf = current_pdf;
        } else if (pdf->page < cached.sizes.size()) {
          const PdfPageSize size = cached.sizes[pdf->page];
          page.pdf_background = PdfBackground{*cached.asset, pdf->page, size.width, size.height};
        }
      }
    } else if (const auto* pixmap = std::get_if<XoppPixmap>(&xp.background)) {
      page.background = Background::Blank;
      Result<std::string, std::string> bytes = read_background_file(source, pixmap->filename, kMaxPictureFileBytes);
      std::optional<std::string> asset;
      if (!bytes) {
        out.notes.push_back("Picture background " + bytes.error());
      } else if (auto stored = import_picture(assets, *bytes); !stored) {
        out.notes.push_back("Picture background '" + pixmap->filename + "': " + stored.error().display());
      } else {
        asset = stored->name;
      }
      if (asset) {
        const float r = f.offset_x + xp.width * f.scale, b = xp.height * f.scale;
        // The corners go round from the upper left; the picture is stretched over the whole area
        // of the original page and is the first stroke, below the page's other contents.
        page.strokes.push_back(picture_stroke(next_id++, *asset, {Vec2{f.offset_x, 0}, {r, 0}, {r, b}, {f.offset_x, b}}));
      } else {
        count_skipped(out, SkippedKind::Picture);
      }
    }

    for (const XoppItem& item : xp.items) {
      if (const auto* ink = std::get_if<XoppInk>(&item)) {
        const size_t n = ink->points.size();
        std::vector<Vec2> points;
        points.reserve(n);
        for (const Vec2& p : ink->points) points.push_back(map(p.x, p.y));
        // An even middle pressure, used when the stroke has no width for each point.
        std::vector<float> pressures(n, 0.5f);
        float width;
        const std::vector<float>& l = ink->widths;
        // The list holds the nominal width and then one for each segment: n points have n - 1
        // segments, which makes n entries. A shorter list cannot cover the stroke.
        if (l.size() >= 2 && l.size() >= n) {
          std::vector<float> w(n);
          // Entry 0 is skipped and the last segment's width is used again for the last point:
          // three points with widths 2, 1, 3 get 1, 3, 3, each times the scale.
          for (size_t i = 0; i < n; ++i) w[i] = l[1 + std::min(i, l.size() - 2)] * f.scale;
          WidthPressures wp = pressures_from_widths(w);
          width = wp.width;
          pressures = std::move(wp.pressures);
        } else {
          // One even width: the nominal one, at least 0.01, or one document unit when none is
          // given.
          width = l.empty() ? f.scale : std::max(l[0], 0.01f) * f.scale;
        }
        if (ink->fill_alpha) {
          // A filled stroke keeps its nominal width: the fill's outline is drawn evenly.
          const float nominal = l.empty() ? f.scale : std::max(l[0], 0.01f) * f.scale;
          // The fill has the stroke's colour with an alpha of its own.
          const Rgba fill{ink->color[0], ink->color[1], ink->color[2], *ink->fill_alpha};
          page.strokes.push_back(
              build_import_filled_stroke(next_id++, ink->color, ink->highlighter, points, nominal, fill));
        } else {
          page.strokes.push_back(build_import_stroke(next_id++, ink->color, ink->highlighter, points, width, pressures));
        }
      } else if (const auto* text = std::get_if<XoppText>(&item)) {
        const Vec2 at = map(text->x, text->y);
        page.strokes.push_back(build_import_text_stroke(layouter, next_id++, text->content,
                                                        text->mono ? FontFamily::Mono : FontFamily::Sans,
                                                        {1, 0, 0, 1}, text->size * f.scale, at.x, at.y, 0.0f, false,
                                                        text->color));
      } else if (const auto* image = std::get_if<XoppImage>(&item)) {
        std::optional<std::string> bytes;
        // The attachment goes first, since such an image carries no data of its own.
        if (image->attachment) {
          Result<std::string, std::string> file = read_background_file(source, *image->attachment, kMaxPictureFileBytes);
          if (file) bytes = std::move(*file);
          else out.notes.push_back("Picture " + file.error());
        } else {
          bytes = decode_element_base64(image->data);
        }
        std::optional<std::string> asset;
        if (bytes) {
          if (auto stored = import_picture(assets, *bytes)) asset = stored->name;
          else out.notes.push_back("Picture: " + stored.error().display());
        }
        if (!asset) {
          // Whichever step failed, the picture is counted once, and no id is used up.
          count_skipped(out, SkippedKind::Picture);
          continue;
        }
        const Vec2 tl = map(image->left, image->top), br = map(image->right, image->bottom);
        page.strokes.push_back(picture_stroke(next_id++, *asset, {tl, Vec2{br.x, tl.y}, br, Vec2{tl.x, br.y}}));
      } else if (const auto* tex = std::get_if<XoppTex>(&item)) {
        // next_id is passed without being raised, because there may be no box; it moves on below
        // once the stroke is added.
        if (std::optional<StrokeData> box = formula_stroke(layouter, next_id, *tex, f)) {
          page.strokes.push_back(std::move(*box));
          ++next_id;
          continue;
        }
        // Only a source the layout cannot show falls back to the picture Xournal++ drew.
        std::optional<std::string> asset;
        if (std::optional<std::string> bytes = decode_element_base64(tex->data)) {
          if (auto stored = import_picture(assets, *bytes)) asset = stored->name;
        }
        if (!asset) {
          // Counted as a formula, not as a picture, since that is what the reader of the notebook
          // loses.
          count_skipped(out, SkippedKind::Formula);
          continue;
        }
        const Vec2 tl = map(tex->left, tex->top), br = map(tex->right, tex->bottom);
        page.strokes.push_back(picture_stroke(next_id++, *asset, {tl, Vec2{br.x, tl.y}, br, Vec2{tl.x, br.y}}));
      } else if (const auto* unsupported = std::get_if<XoppUnsupported>(&item)) {
        count_skipped(out, unsupported->kind);
      }
    }
    out.pages.push_back(std::move(page));
    // xp refers to this same page, so its items may go only now that the loop over them has ended.
    // The notebook's pages grow while the parsed ones shrink.
    if (consumed) std::vector<XoppItem>().swap((*consumed)[page_number - 1].items);
  }
  out.next_stroke_id = next_id;
  return out;
}

}  // namespace

// Leaves the parsed pages untouched; their items and the converted strokes are in memory together.
ConvertedPages convert_xopp_pages(const std::vector<XoppPage>& pages, const XoppSource& source, const fs::path& assets,
                                  const TextLayouter& layouter) {
  return convert_pages(pages, nullptr, source, assets, layouter);
}

// Uses the parsed pages up, which keeps the peak of memory lower for long files.
ConvertedPages convert_xopp_pages(std::vector<XoppPage>&& pages, const XoppSource& source, const fs::path& assets,
                                  const TextLayouter& layouter) {
  // The same list is passed twice: as the span to read and as the list whose items are emptied
  // behind the reading.
  ConvertedPages out = convert_pages(pages, &pages, source, assets, layouter);
  std::vector<XoppPage>().swap(pages);
  return out;
}

// Reads and parses the file completely before finish_import is called, so a damaged file returns
// its error before anything is set up for the notebook.
Result<ImportedNotebook, std::string> import_xopp(const fs::path& root, std::string_view title, const fs::path& path,
                                                  const TextLayouter& layouter) {
  Result<std::string, std::string> file = read_whole_import_file(path);
  if (!file) return make_error(std::move(file).error());
  XoppSource source{path, std::nullopt};
  // A placeholder, replaced inside the block; declared out here so that the pages outlive the XML
  // text.
  Result<std::vector<XoppPage>, std::string> pages = make_error(std::string());
  {
    // Each form goes as soon as the next is made: a long file's bytes, its XML text (several
    // times as long) and its parsed pages are never all held at once.
    Result<std::string, std::string> xml = xopp_document_bytes(*file);
    if (!xml) return make_error(std::move(xml).error());
    // The package is kept because backgrounds and attached pictures are read from it during the
    // conversion. The move must come after xopp_document_bytes, which still needs the bytes.
    if (is_zip(*file)) source.package = std::move(*file);
    std::string().swap(*file);
    pages = parse_xopp_xml(*xml);
  }
  // The error is passed on as it stands; the parser has already translated it.
  if (!pages) return make_error(std::move(pages).error());
  return finish_import(root, title, layouter, [&](const fs::path& assets) -> Result<ConvertedPages, std::string> {
    // The pages are given away here, so the function can do its work just once.
    return convert_xopp_pages(std::move(*pages), source, assets, layouter);
  });
}

}  // namespace tavrin
