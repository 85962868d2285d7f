/*
 * Text shaping and bidirectional order, built on FriBidi and HarfBuzz. paragraph_levels resolves
 * embedding levels over a whole paragraph, and line_visual_order then uses that result to order
 * the characters of one line, so levels must be computed before lines are ordered. shape_run works
 * separately, turning one run of a single face and direction into positioned glyphs. Its fonts and
 * buffer are kept per thread, so calls on different threads share no HarfBuzz objects.
 */
#include "text/shaping.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "media/system_faces.h"

namespace tavrin {

bool needs_shaping(char32_t ch) {
  // Quick exit for Latin, Greek and Cyrillic text.
  if (ch < 0x0590) return false;
  return ch <= 0x08FF                      // Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic
         || (ch >= 0x0900 && ch <= 0x0DFF)  // the Indic scripts
         || (ch >= 0x0F00 && ch <= 0x109F)  // Tibetan, Myanmar
         || (ch >= 0x1780 && ch <= 0x17FF)  // Khmer
         || ch == 0x200E || ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069) ||
         (ch >= 0xFB1D && ch <= 0xFDFF)     // Hebrew and Arabic presentation forms
         || (ch >= 0xFE70 && ch <= 0xFEFC)  // Arabic presentation forms B
         || (ch >= 0x10800 && ch <= 0x10FFF) || (ch >= 0x1E800 && ch <= 0x1EFFF);
}

ParagraphLevels paragraph_levels(std::span<const char32_t> text) {
  ParagraphLevels out;
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  // Filled with left-to-right defaults first, so an early return still yields one entry per
  // character.
  out.levels.assign(text.size(), 0);
  out.types.assign(text.size(), FRIBIDI_TYPE_LTR);
  if (text.empty()) return out;
  const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size(), 0);
  fribidi_get_bidi_types(chars, n, types.data());
  fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
  // Asks FriBidi to take the direction from the text itself; the call below overwrites `base` with
  // the resolved one.
  FriBidiParType base = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) {
    return out;  // out of memory: left to right, as if unshaped
  }
  out.base = FRIBIDI_IS_RTL(base) ? 1 : 0;
  for (size_t i = 0; i < text.size(); ++i) {
    out.levels[i] = static_cast<uint8_t>(levels[i]);
    out.types[i] = static_cast<uint32_t>(types[i]);
  }
  return out;
}

// Finds just the base direction from the character types, without resolving levels. Text with no
// strongly directional character is not right to left.
bool paragraph_rtl(std::span<const char32_t> text) {
  if (text.empty()) return false;
  std::vector<FriBidiCharType> types(text.size());
  fribidi_get_bidi_types(reinterpret_cast<const FriBidiChar*>(text.data()), static_cast<FriBidiStrIndex>(text.size()),
                         types.data());
  return FRIBIDI_IS_RTL(fribidi_get_par_direction(types.data(), static_cast<FriBidiStrIndex>(text.size())));
}

// Returns paragraph indices in left-to-right display order. `start` and `length` must lie within
// the paragraph the levels were computed for.
std::vector<uint32_t> line_visual_order(const ParagraphLevels& p, size_t start, size_t length) {
  std::vector<uint32_t> order(length);
  std::iota(order.begin(), order.end(), static_cast<uint32_t>(start));
  if (length == 0) return order;
  // A copy, because the levels are adjusted for this line and then permuted.
  std::vector<uint8_t> levels(p.levels.begin() + static_cast<ptrdiff_t>(start),
                              p.levels.begin() + static_cast<ptrdiff_t>(start + length));
  // Segment separators and the white space (and invisible formatting) before them or at the
  // line's end take the paragraph's level.
  bool trailing = true;
  for (size_t k = length; k-- > 0;) {
    const auto type = static_cast<FriBidiCharType>(p.types[start + k]);
    if (type == FRIBIDI_TYPE_SS || type == FRIBIDI_TYPE_BS) {
      levels[k] = p.base;
      trailing = true;
    } else if (trailing && (FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(type) || FRIBIDI_IS_ISOLATE(type))) {
      levels[k] = p.base;
    } else {
      trailing = false;
    }
  }
  // With no odd level, lowest_odd stays 255 and the loop below does not run, so a pure
  // left-to-right line keeps its order.
  uint8_t highest = 0, lowest_odd = 255;
  for (uint8_t l : levels) {
    highest = std::max(highest, l);
    if (l % 2 == 1) lowest_odd = std::min(lowest_odd, l);
  }
  // From the highest level down to the lowest odd one, each run at that level or higher is
  // reversed.
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (size_t k = 0; k < length;) {
      if (levels[k] < level) {
        ++k;
        continue;
      }
      size_t end = k;
      while (end < length && levels[end] >= level) ++end;
      std::reverse(order.begin() + static_cast<ptrdiff_t>(k), order.begin() + static_cast<ptrdiff_t>(end));
      // Levels move along with the indices, so the next lower level still finds its runs. Levels 0
      // 1 1 2 2 0 give 0 1 2 4 3 5 after level 2 and 0 3 4 2 1 5 after level 1.
      std::reverse(levels.begin() + static_cast<ptrdiff_t>(k), levels.begin() + static_cast<ptrdiff_t>(end));
      k = end;
    }
  }
  return order;
}

namespace {

// HarfBuzz fonts over the faces' constant bytes, made on first use by each thread and kept for
// its life (the faces are never destroyed either).
struct ShapingFonts {
  std::array<hb_font_t*, kFirstSystemFace + kMaxSystemFaces> fonts{};
  ~ShapingFonts() {
    for (hb_font_t* f : fonts) {
      if (f != nullptr) hb_font_destroy(f);
    }
  }
  hb_font_t* get(uint8_t key) {
    // An out-of-range key falls back to face 0 and shares its slot.
    if (key >= fonts.size()) key = 0;
    if (fonts[key] != nullptr) return fonts[key];
    const FaceSource src = face_source(key);
    // HarfBuzz reads the bytes in place here, so they must outlive the font.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(src.bytes.data()),
                                     static_cast<unsigned>(src.bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(src.index));
    // Drops just this function's reference: the face holds on to the blob and the font to the
    // face, so destroying the font releases the chain.
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    // In font units, the unit the parsed faces measure in.
    const int upem = static_cast<int>(hb_face_get_upem(hb_font_get_face(font)));
    hb_font_set_scale(font, upem, upem);
    hb_font_make_immutable(font);
    return fonts[key] = font;
  }
};

// One buffer per thread, reused between runs to avoid allocating it anew.
struct ShapingBuffer {
  hb_buffer_t* buffer = hb_buffer_create();
  ~ShapingBuffer() { hb_buffer_destroy(buffer); }
};

}  // namespace

// Appends to `out` without clearing it.
void shape_run(uint8_t face_key, std::span<const char32_t> text, size_t start, size_t length, bool rtl,
               std::vector<ShapedGlyph>& out) {
  if (length == 0) return;
  thread_local ShapingFonts fonts;
  thread_local ShapingBuffer shaping;
  hb_buffer_t* buf = shaping.buffer;
  hb_buffer_clear_contents(buf);
  // The whole text is passed with the run marked inside it, so letters at the run's edges can join
  // according to their neighbours. Clusters are therefore indices into `text`, not into the run.
  hb_buffer_add_codepoints(buf, reinterpret_cast<const hb_codepoint_t*>(text.data()), static_cast<int>(text.size()),
                           static_cast<unsigned>(start), static_cast<int>(length));
  hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  uint32_t script = HB_SCRIPT_COMMON;
  // Takes the first character with a script of its own, so leading digits or punctuation do not
  // decide for the run.
  for (size_t i = start; i < start + length && script_is_common(script); ++i) script = script_of(text[i]);
  hb_buffer_set_script(buf, static_cast<hb_script_t>(script));
  // Fills in just what is still unset, such as the language; direction and script must be set
  // before it.
  hb_buffer_guess_segment_properties(buf);
  hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
  hb_shape(fonts.get(face_key), buf, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  for (unsigned i = 0; i < count; ++i) {
    // Glyphs and characters need not match one to one; the cluster ties a glyph back to its text.
    // Right-to-left runs come out in visual order, with clusters descending.
    out.push_back(ShapedGlyph{info[i].cluster, static_cast<uint16_t>(info[i].codepoint), pos[i].x_advance,
                              pos[i].x_offset, pos[i].y_offset});
  }
}

uint32_t script_of(char32_t ch) {
  return static_cast<uint32_t>(hb_unicode_script(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(ch)));
}

// Scripts that do not identify a writing system by themselves, as with punctuation, combining
// marks and unassigned characters.
bool script_is_common(uint32_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

}  // namespace tavrin
