// A small XML pull reader over UTF-8 text: start, empty-element and end tags (end tags must
// match the open start tag), text, CDATA sections, and references inside text handed out by
// name. Comments, declarations, processing instructions and document types are skipped.
// Attribute values come unescaped and normalised (character references and the five
// predefined entities resolved; tab, line feed and carriage return turned into spaces); an
// attribute that cannot be read, or repeats a name, is left out. It holds no more than the
// stack of open element names besides the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

enum class XmlEventKind : uint8_t { Start, Empty, End, Text, CData, Reference, Eof, Error };

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Eof;
  std::string_view name;  // tag name, or the reference's name (between '&' and ';')
  std::string_view text;  // text and CDATA content; the error's description
  std::vector<std::pair<std::string_view, std::string>> attributes;
};

// Deeper nesting than this is refused as an error.
inline constexpr size_t kXmlMaxDepth = 4096;

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : in_(text) {}
  // A piece of a longer document that begins between two tags, inside the elements `open`
  // (outermost first). Unless the piece `ends_document`, elements still open at its end are no
  // error; whatever would run on past its end (a tag, a comment, a reference) is one.
  XmlReader(std::string_view piece, std::vector<std::string_view> open, bool ends_document)
      : in_(piece), open_(std::move(open)), piece_(!ends_document) {}
  // The next event; after Eof or Error the same kind comes again.
  XmlEvent next();
  // The elements open now, outermost first.
  const std::vector<std::string_view>& open_elements() const { return open_; }

 private:
  XmlEvent fail(std::string_view message);
  XmlEvent read_tag();
  bool skip_until(std::string_view end);

  std::string_view in_;
  size_t at_ = 0;
  std::vector<std::string_view> open_;
  bool pending_ref_ = false;  // the '&' at at_ starts a reference
  bool piece_ = false;
  std::optional<XmlEvent> done_;
  std::string error_;
};

// The character a reference like "#65" or "#x41" names, as UTF-8; none for anything else, a
// surrogate or a value beyond U+10FFFF.
std::optional<std::string> resolve_char_reference(std::string_view name);

// The text of one of the five predefined entities ("lt", "gt", "amp", "apos", "quot").
std::optional<std::string_view> predefined_entity(std::string_view name);

}  // namespace tavrin
