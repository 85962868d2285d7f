/*
 * Turns the outline of a PDF in memory into a flat list of page indexes, titles and levels. The
 * reader first gathers the named destinations, because the walk looks names up in that table; the
 * walk then records raw titles with the object key of the target page. After the walk, the page
 * keys are mapped to indexes, the qpdf data is released, and the titles are decoded and
 * normalised. One failure flag spans the whole walk and discards everything, while an entry that
 * merely leads nowhere is dropped alone.
 */
#include "import/pdf_outline.h"

#include <qpdf/qpdf-c.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/text.h"
#include "model/page_title.h"

namespace tavrin {
namespace {

constexpr int kMaxOutlineDepth = 100;
// A bound on the walk besides the visited set: a damaged file cannot make it run for long.
constexpr size_t kMaxOutlineEntries = 100000;
// How many names may lead to further names before a destination is given up, so that a name
// defined as itself ends.
constexpr int kMaxNamedHops = 8;

using ObjectKey = std::pair<int, int>;

// Characters 0x18..0x1F and 0x80..0xA0 of PDFDocEncoding; 0 marks an undefined code.
constexpr char32_t kDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by the code minus 0x80: byte 0x8D is entry 13, U+201C. Entry 31, for 0x9F, is the
// undefined one.
constexpr char32_t kDocHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                   0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                   0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                   0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

// Expects the byte-order mark to be removed already. An odd number of bytes gives none, whereas a
// lone surrogate only becomes U+FFFD and decoding goes on.
std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 2 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the extra step of i
        // skips the low half.
        utf8_append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    utf8_append(out, u >= 0xD800 && u < 0xE000 ? char32_t(0xFFFD) : u);
  }
  return out;
}

std::string decode_doc_encoding(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    char32_t cp = c;
    // Control codes are dropped except tab, line feed and carriage return; the soft hyphen 0xAD
    // goes too.
    if (c < 0x09 || c == 0x0B || c == 0x0C || (c >= 0x0E && c < 0x18) || c == 0x7F || c == 0xAD) continue;
    if (c >= 0x18 && c <= 0x1F) cp = kDocLow[c - 0x18];
    if (c >= 0x80 && c <= 0xA0) cp = kDocHigh[c - 0x80];
    if (cp == 0) continue;
    utf8_append(out, cp);
  }
  return out;
}

// The outline walk over one loaded document. Handles belong to the qpdf_data and are released
// with it.
class OutlineReader {
 public:
  explicit OutlineReader(qpdf_data q) : q_(q) {}

  // Joins the reader's own verdict with errors qpdf has recorded, so it should be asked after the
  // last qpdf call that matters.
  bool failed() const { return failed_ || qpdf_has_error(q_); }

  // Fills named_ from both places a catalog can hold destinations: the /Dests dictionary and the
  // name tree under /Names. emplace keeps the first value, so the dictionary wins over the tree
  // for an equal name.
  void collect_named_destinations(qpdf_oh root) {
    const qpdf_oh dests = qpdf_oh_get_key(q_, root, "/Dests");
    if (qpdf_oh_is_dictionary(q_, dests)) {
      qpdf_oh_begin_dict_key_iter(q_, dests);
      while (qpdf_oh_dict_more_keys(q_)) {
        const std::string key = qpdf_oh_dict_next_key(q_);
        // Dictionary keys come with their leading slash, which name tree strings lack; without it
        // both kinds share one table.
        named_.emplace(key.substr(1), qpdf_oh_get_key(q_, dests, key.c_str()));
      }
    }
    const qpdf_oh names = qpdf_oh_get_key(q_, root, "/Names");
    if (qpdf_oh_is_dictionary(q_, names)) {
      std::set<ObjectKey> seen;
      collect_name_tree(qpdf_oh_get_key(q_, names, "/Dests"), 0, seen);
    }
  }

  // Walks the siblings from `first` at `level` (1 for the top), children after their parent.
  void walk(qpdf_oh first, int level) {
    if (level - 1 >= kMaxOutlineDepth) {
      failed_ = true;
      return;
    }
    // Siblings are followed in a loop and only children by recursion, so a long flat outline does
    // not deepen the stack.
    for (qpdf_oh item = first; !failed_ && qpdf_oh_is_dictionary(q_, item);
         item = qpdf_oh_get_key(q_, item, "/Next")) {
      // A repeated object ends this chain, which breaks cycles through /Next or /First. Direct
      // objects have no number of their own to remember, so the entry count is what bounds them.
      if (qpdf_oh_is_indirect(q_, item) && !visited_.insert(key_of(item)).second) return;
      // Reaching the bound is no failure: the callers stop at the same test, and the entries found
      // so far are kept.
      if (++count_ > kMaxOutlineEntries) return;
      visit(item, level);
      walk(qpdf_oh_get_key(q_, item, "/First"), level + 1);
    }
  }

  struct RawEntry {
    std::string title;
    ObjectKey page;
    int level = 1;
  };
  const std::vector<RawEntry>& entries() const { return entries_; }

 private:
  static constexpr ObjectKey kNoPage{-1, -1};

  ObjectKey key_of(qpdf_oh oh) const { return {qpdf_oh_get_object_id(q_, oh), qpdf_oh_get_generation(q_, oh)}; }

  // Reads the pairs of this node and then descends into its /Kids. The depth limit and the seen
  // set stop a tree that contains itself, without marking the outline as failed.
  void collect_name_tree(qpdf_oh node, int depth, std::set<ObjectKey>& seen) {
    if (!qpdf_oh_is_dictionary(q_, node) || depth > kMaxOutlineDepth) return;
    if (qpdf_oh_is_indirect(q_, node) && !seen.insert(key_of(node)).second) return;
    const qpdf_oh pairs = qpdf_oh_get_key(q_, node, "/Names");
    if (qpdf_oh_is_array(q_, pairs)) {
      const int n = qpdf_oh_get_array_n_items(q_, pairs);
      // The array alternates key and value; the bound i + 1 < n leaves out a last key that has no
      // value.
      for (int i = 0; i + 1 < n; i += 2) {
        const qpdf_oh key = qpdf_oh_get_array_item(q_, pairs, i);
        if (!qpdf_oh_is_string(q_, key)) continue;
        size_t length = 0;
        const char* text = qpdf_oh_get_binary_string_value(q_, key, &length);
        named_.emplace(std::string(text, length), qpdf_oh_get_array_item(q_, pairs, i + 1));
      }
    }
    const qpdf_oh kids = qpdf_oh_get_key(q_, node, "/Kids");
    if (qpdf_oh_is_array(q_, kids)) {
      const int n = qpdf_oh_get_array_n_items(q_, kids);
      for (int i = 0; i < n; ++i) collect_name_tree(qpdf_oh_get_array_item(q_, kids, i), depth + 1, seen);
    }
  }

  // The page a destination points at; kNoPage when it names nothing usable.
  ObjectKey page_of(qpdf_oh dest, int hops) {
    if (qpdf_oh_is_array(q_, dest)) {
      if (qpdf_oh_get_array_n_items(q_, dest) < 2) return kNoPage;
      const qpdf_oh page = qpdf_oh_get_array_item(q_, dest, 0);
      // A page given as a plain number, not as a reference, has no object key to match and fails
      // the whole outline.
      if (!qpdf_oh_is_indirect(q_, page)) {
        failed_ = true;
        return kNoPage;
      }
      return key_of(page);
    }
    if (qpdf_oh_is_string(q_, dest) || qpdf_oh_is_name(q_, dest)) {
      std::string name;
      if (qpdf_oh_is_string(q_, dest)) {
        size_t length = 0;
        const char* text = qpdf_oh_get_binary_string_value(q_, dest, &length);
        name.assign(text, length);
      } else {
        name = std::string(qpdf_oh_get_name(q_, dest)).substr(1);
      }
      const auto found = named_.find(name);
      // An unknown name or too long a chain costs only this entry; failed_ stays unset.
      if (found == named_.end() || hops >= kMaxNamedHops) return kNoPage;
      return page_of(found->second, hops + 1);
    }
    // A named destination may be stored as a dictionary holding it under D.
    if (hops > 0 && qpdf_oh_is_dictionary(q_, dest) && qpdf_oh_has_key(q_, dest, "/D")) {
      return page_of(qpdf_oh_get_key(q_, dest, "/D"), hops);
    }
    failed_ = true;
    return kNoPage;
  }

  void visit(qpdf_oh item, int level) {
    qpdf_oh dest = qpdf_oh_get_key(q_, item, "/Dest");
    const qpdf_oh action = qpdf_oh_get_key(q_, item, "/A");
    // /Dest takes precedence; the action is consulted only when there is none.
    if (qpdf_oh_is_null(q_, dest) && qpdf_oh_is_dictionary(q_, action)) {
      const qpdf_oh kind = qpdf_oh_get_key(q_, action, "/S");
      if (!qpdf_oh_is_name_and_equals(q_, kind, "/GoTo") && !qpdf_oh_is_name_and_equals(q_, kind, "/GoToR")) {
        failed_ = true;
        return;
      }
      dest = qpdf_oh_get_key(q_, action, "/D");
    }
    // An entry without a destination only groups its children.
    if (qpdf_oh_is_null(q_, dest)) return;
    const ObjectKey page = page_of(dest, 0);
    if (failed_ || page == kNoPage) return;
    const qpdf_oh title = qpdf_oh_get_key(q_, item, "/Title");
    if (!qpdf_oh_is_string(q_, title)) {
      failed_ = true;
      return;
    }
    size_t length = 0;
    // The length is taken separately because a UTF-16 title normally contains zero bytes.
    const char* text = qpdf_oh_get_binary_string_value(q_, title, &length);
    entries_.push_back({std::string(text, length), page, level});
  }

  qpdf_data q_;
  bool failed_ = false;
  size_t count_ = 0;
  std::map<std::string, qpdf_oh> named_;
  std::set<ObjectKey> visited_;
  std::vector<RawEntry> entries_;
};

}  // namespace

// The marks are tested first, then plain UTF-8, which includes ASCII. PDFDocEncoding accepts
// whatever bytes are left, so none comes only from a marked string that is malformed.
std::optional<std::string> decode_pdf_text_string(std::string_view bytes) {
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    if (!is_valid_utf8(bytes.substr(3))) return std::nullopt;
    return std::string(bytes.substr(3));
  }
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return decode_doc_encoding(bytes);
}

std::vector<PdfOutlineTitle> read_pdf_outline_titles(std::string_view pdf_bytes) {
  qpdf_data q = qpdf_init();
  qpdf_silence_errors(q);
  qpdf_set_suppress_warnings(q, QPDF_TRUE);
  std::vector<PdfOutlineTitle> out;
  std::map<ObjectKey, size_t> page_numbers;
  std::vector<OutlineReader::RawEntry> raw;
  bool usable = false;
  if ((qpdf_read_memory(q, "outline", pdf_bytes.data(), pdf_bytes.size(), nullptr) & QPDF_ERRORS) == 0) {
    OutlineReader reader(q);
    const qpdf_oh root = qpdf_get_root(q);
    const qpdf_oh outlines = qpdf_oh_get_key(q, root, "/Outlines");
    if (qpdf_oh_is_dictionary(q, outlines)) {
      reader.collect_named_destinations(root);
      reader.walk(qpdf_oh_get_key(q, outlines, "/First"), 1);
      const int pages = qpdf_get_num_pages(q);
      for (int i = 0; i < pages; ++i) {
        const qpdf_oh page = qpdf_get_page_n(q, static_cast<size_t>(i));
        // Keyed by object and generation number, the same pair the walk stored for each
        // destination.
        page_numbers[{qpdf_oh_get_object_id(q, page), qpdf_oh_get_generation(q, page)}] = static_cast<size_t>(i);
      }
      // Asked after the page loop, so errors met while reading the pages count as well; qpdf
      // reports a failed page count as a negative number.
      usable = !reader.failed() && pages >= 0;
      raw = reader.entries();
    }
  }
  // Handles end here. What is used below, raw and page_numbers, holds plain strings and numbers.
  qpdf_cleanup(&q);
  if (!usable) return out;
  for (const OutlineReader::RawEntry& entry : raw) {
    const auto page = page_numbers.find(entry.page);
    if (page == page_numbers.end()) continue;
    const std::optional<std::string> text = decode_pdf_text_string(entry.title);
    if (!text) continue;
    std::optional<std::string> title = normalize_title(*text);
    if (!title) continue;
    // Walk levels start at 1: level 1 becomes 0, and level 7 becomes 6, then 4.
    out.push_back({page->second, std::move(*title), static_cast<uint8_t>(std::clamp(entry.level - 1, 0, 4))});
  }
  return out;
}

}  // namespace tavrin
