/*
 * Walks XML text once from front to back and hands out one event per call of next(). at_ marks the
 * first byte not yet consumed, and open_ is the stack of start tags waiting for their end tags;
 * read_tag works on a cursor of its own and moves at_ after the tag is read. Names and text are
 * views into the input, which must outlive the events. The first error, or the end, is stored in
 * done_ and repeated from then on.
 */
#include "import/xml_reader.h"

#include <algorithm>

namespace tavrin {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Defined by what ends a name, so bytes from 0x80 up belong to it and UTF-8 names pass through
// byte by byte.
bool is_name_char(char c) {
  return !is_space(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'' && c != '&' &&
         c != ';' && c != '\0';
}

// Takes a code point its caller has already checked. U+20AC falls in the three-byte range and
// gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An attribute value with its references resolved and white space normalised; none when a
// reference cannot be resolved or a '<' stands in it.
std::optional<std::string> attribute_value(std::string_view raw) {
  // Most values (a stroke's widths among them) hold nothing to resolve or normalise.
  const bool plain = std::none_of(raw.begin(), raw.end(), [](char c) {
    return c == '<' || c == '&' || c == '\t' || c == '\n' || c == '\r';
  });
  if (plain) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '<') return std::nullopt;
    if (c == '&') {
      const size_t semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos) return std::nullopt;
      const std::string_view name = raw.substr(i + 1, semi - i - 1);
      // Resolved characters go in as they are: a line feed written as a reference stays a line
      // feed, while a literal one becomes a space.
      if (auto ch = resolve_char_reference(name)) {
        out += *ch;
      } else if (auto ent = predefined_entity(name)) {
        out += *ent;
      } else {
        return std::nullopt;
      }
      i = semi;
    } else {
      out += is_space(c) ? ' ' : c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> resolve_char_reference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  // Eight digits are at most FFFFFFFF in hex and 99999999 in decimal, so cp cannot wrap before the
  // range check.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t cp = 0;
  for (char c : digits) {
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    cp = cp * (hex ? 16 : 10) + d;
  }
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  std::string out;
  append_utf8(out, cp);
  return out;
}

// The views point at string literals and so stay valid for good.
std::optional<std::string_view> predefined_entity(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "apos") return "'";
  if (name == "quot") return "\"";
  return std::nullopt;
}

// Ends the reading: the event is kept in done_ for later calls, and its text is a view of error_,
// readable as long as the reader lives.
XmlEvent XmlReader::fail(std::string_view message) {
  error_ = std::string(message) + " at byte " + std::to_string(at_);
  XmlEvent e;
  e.kind = XmlEventKind::Error;
  e.text = error_;
  done_ = e;
  return e;
}

// Moves at_ just past `end`, or leaves it where it was when `end` does not come.
bool XmlReader::skip_until(std::string_view end) {
  const size_t found = in_.find(end, at_);
  if (found == std::string_view::npos) return false;
  at_ = found + end.size();
  return true;
}

XmlEvent XmlReader::next() {
  if (done_) return *done_;
  for (;;) {
    if (at_ >= in_.size()) {
      // A piece may stop with elements open, since the next piece goes on inside them.
      if (!open_.empty() && !piece_) return fail("unclosed element <" + std::string(open_.back()) + ">");
      XmlEvent e;
      e.kind = XmlEventKind::Eof;
      done_ = e;
      return e;
    }
    const char c = in_[at_];
    if (c == '&') {
      const size_t semi = in_.find(';', at_ + 1);
      // The cap on the distance leaves a name at most 63 bytes. A lone '&' is an error here, not
      // text.
      if (semi == std::string_view::npos || semi - at_ > 64) return fail("unterminated reference");
      XmlEvent e;
      e.kind = XmlEventKind::Reference;
      e.name = in_.substr(at_ + 1, semi - at_ - 1);
      if (e.name.empty()) return fail("empty reference");
      at_ = semi + 1;
      return e;
    }
    if (c != '<') {
      // The '&' is looked for only before the next '<': searching the rest of the document
      // for it made every text event cost the whole remaining input.
      const size_t lt = in_.find('<', at_);
      const size_t text_end = lt == std::string_view::npos ? in_.size() : lt;
      const size_t amp = in_.substr(0, text_end).find('&', at_);
      // Text with a reference in it comes out as text, reference, text, so callers must join the
      // parts. c is neither '<' nor '&', so at least one byte is taken and the reader advances.
      const size_t end = amp == std::string_view::npos ? text_end : amp;
      XmlEvent e;
      e.kind = XmlEventKind::Text;
      e.text = in_.substr(at_, end - at_);
      at_ = end;
      return e;
    }
    const std::string_view rest = in_.substr(at_);
    // The order of these tests matters: comments and CDATA sections also begin with "<!" and would
    // otherwise be taken for declarations.
    if (rest.starts_with("<!--")) {
      at_ += 4;
      if (!skip_until("-->")) return fail("unterminated comment");
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const size_t start = at_ + 9;
      const size_t end = in_.find("]]>", start);
      if (end == std::string_view::npos) return fail("unterminated CDATA section");
      XmlEvent e;
      e.kind = XmlEventKind::CData;
      e.text = in_.substr(start, end - start);
      at_ = end + 3;
      return e;
    }
    if (rest.starts_with("<?")) {
      at_ += 2;
      if (!skip_until("?>")) return fail("unterminated processing instruction");
      continue;
    }
    if (rest.starts_with("<!")) {
      // A document type declaration; an internal subset in brackets may hold '>'.
      size_t i = at_ + 2;
      int brackets = 0;
      for (; i < in_.size(); ++i) {
        // A '>' inside the brackets, such as the end of an entity declaration, is met at depth 1
        // and passed over; the one after the closing ']' ends the declaration.
        if (in_[i] == '[') ++brackets;
        else if (in_[i] == ']') --brackets;
        else if (in_[i] == '>' && brackets <= 0) break;
      }
      if (i >= in_.size()) return fail("unterminated declaration");
      at_ = i + 1;
      continue;
    }
    return read_tag();
  }
}

XmlEvent XmlReader::read_tag() {
  // at_ stays on the '<' while the tag is being read, so errors found on the way name the tag's
  // first byte.
  size_t i = at_ + 1;
  const bool closing = i < in_.size() && in_[i] == '/';
  if (closing) ++i;
  const size_t name_start = i;
  while (i < in_.size() && is_name_char(in_[i])) ++i;
  const std::string_view name = in_.substr(name_start, i - name_start);
  if (name.empty()) return fail("tag without a name");
  XmlEvent e;
  e.name = name;
  if (closing) {
    while (i < in_.size() && is_space(in_[i])) ++i;
    if (i >= in_.size() || in_[i] != '>') return fail("malformed end tag");
    // The name must equal the innermost open element byte for byte; a stray or crossed end tag
    // stops the reading.
    if (open_.empty() || open_.back() != name) {
      return fail("end tag </" + std::string(name) + "> does not match " +
                  (open_.empty() ? std::string("any open element") : "<" + std::string(open_.back()) + ">"));
    }
    open_.pop_back();
    at_ = i + 1;
    e.kind = XmlEventKind::End;
    return e;
  }
  for (;;) {
    const size_t before = i;
    while (i < in_.size() && is_space(in_[i])) ++i;
    if (i >= in_.size()) return fail("unterminated tag");
    if (in_[i] == '>') {
      e.kind = XmlEventKind::Start;
      ++i;
      break;
    }
    if (in_[i] == '/') {
      if (i + 1 >= in_.size() || in_[i + 1] != '>') return fail("malformed empty-element tag");
      e.kind = XmlEventKind::Empty;
      i += 2;
      break;
    }
    // Nothing was skipped since the name or the last value, as in a="1"b="2".
    if (i == before) return fail("attributes must be separated by white space");
    const size_t an = i;
    while (i < in_.size() && is_name_char(in_[i])) ++i;
    const std::string_view attr = in_.substr(an, i - an);
    if (attr.empty()) return fail("malformed attribute");
    while (i < in_.size() && is_space(in_[i])) ++i;
    if (i >= in_.size() || in_[i] != '=') return fail("attribute without a value");
    ++i;
    while (i < in_.size() && is_space(in_[i])) ++i;
    if (i >= in_.size() || (in_[i] != '"' && in_[i] != '\'')) return fail("attribute value without quotes");
    const char quote = in_[i];
    // The value runs to the same quote that opened it, so it may hold '>', '/' and the other
    // quote.
    const size_t close = in_.find(quote, i + 1);
    if (close == std::string_view::npos) return fail("unterminated attribute value");
    const std::string_view raw = in_.substr(i + 1, close - i - 1);
    i = close + 1;
    const bool duplicate = std::any_of(e.attributes.begin(), e.attributes.end(),
                                       [&](const auto& a) { return a.first == attr; });
    // Compared with the attributes kept so far: the first readable one of a name wins.
    if (duplicate) continue;
    if (std::optional<std::string> value = attribute_value(raw)) e.attributes.emplace_back(attr, std::move(*value));
  }
  at_ = i;
  if (e.kind == XmlEventKind::Start) {
    // Empty elements are not pushed and so do not count towards the depth.
    if (open_.size() >= kXmlMaxDepth) return fail("elements nested too deeply");
    open_.push_back(name);
  }
  return e;
}

}  // namespace tavrin
