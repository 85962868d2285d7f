// Reading and normalising ui.json.

#include "settings/ui_settings.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "json/document.h"
#include "json/record.h"
#include "format/page_record_fields.h"
#include "storage/read_file.h"

namespace tavrin {
namespace {

template <class Src>
bool read_rgba(Src& src, Rgba& out) {
  return json::read_f32_array(src, out, "an array of length 4");
}

template <class Src>
bool read_rgb(Src& src, Rgb& out) {
  return json::read_f32_array(src, out, "an array of length 3");
}

// N is both the size of `out` and the length asked of the array, so the running index `i` stays in
// bounds as long as the callback runs once per expected element.
template <class Src, size_t N>
bool read_colours(Src& src, std::array<Rgba, N>& out, std::string_view expecting) {
  size_t i = 0;
  return src.read_fixed(N, expecting, [&out, &i](Src& s) { return read_rgba(s, out[i++]); });
}

}  // namespace
}  // namespace tavrin

namespace tavrin::json {

// The `field` passed to read_field is the position in kFields, so the case numbers must follow the
// order of that table. The same holds for the other records below.
template <>
struct Record<PenPreset> {
  static constexpr std::string_view kExpecting = "struct PenPreset";
  static constexpr Field kFields[] = {{"color", Need::Required}, {"width_mm", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, PenPreset& out) {
    switch (field) {
      case 0: return read_rgba(src, out.color);
      case 1: return src.read_f32(out.width_mm);
    }
    return false;
  }
};

// Both members may be absent: a curve that gives only "exponent" keeps the threshold `out` already
// had.
template <>
struct Record<PressureCurve> {
  static constexpr std::string_view kExpecting = "struct PressureCurve";
  static constexpr Field kFields[] = {{"exponent", Need::Default}, {"threshold", Need::Default}};
  template <class Src>
  static bool read_field(Src& src, int field, PressureCurve& out) {
    switch (field) {
      case 0: return src.read_f32(out.exponent);
      case 1: return src.read_f32(out.threshold);
    }
    return false;
  }
};

template <>
struct Record<StylusButton> {
  static constexpr std::string_view kExpecting = "struct StylusButton";
  static constexpr Field kFields[] = {{"id", Need::Required}, {"action", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, StylusButton& out) {
    switch (field) {
      case 0: return src.read_u64(out.id);
      case 1: return read_enum(src, kStylusActionNames, out.action);
    }
    return false;
  }
};

template <>
struct Record<UiSettings> {
  static constexpr std::string_view kExpecting = "struct UiSettings";
  // No member may become Need::Required: read_ui_settings_text rebuilds a damaged file from
  // partial objects, starting with a single member, and each of these must be readable by itself.
  // With a required member, every key tried before it would be rejected.
  static constexpr Field kFields[] = {
      {"sidebar_side", Need::Default},      {"paper_theme", Need::Default},
      {"adapt_ink_colors", Need::Default},  {"pattern_color", Need::Default},
      {"pressure_curve", Need::Default},    {"continuous_scroll", Need::Default},
      {"pen_presets", Need::Default},       {"more_pen_presets", Need::Default},
      {"active_pen", Need::Default},        {"highlighter_colors", Need::Default},
      {"active_highlighter", Need::Default}, {"text_colors", Need::Default},
      {"active_text_color", Need::Default}, {"stylus_buttons", Need::Default},
      {"language", Need::Optional},         {"eraser_radius_mm", Need::Default},
      {"storage_dir", Need::Optional},      {"math_assist", Need::Default},
      {"touch_draw", Need::Default},        {"saved_colors", Need::Default},
      {"page_background", Need::Optional},  {"open_tabs", Need::Default},
  };
  // Catches a row added or removed without a look at the switch below, but not two rows swapped:
  // the order still has to be kept by hand.
  static_assert(std::size(kFields) == 22);

  template <class Src>
  static bool read_field(Src& src, int field, UiSettings& out) {
    switch (field) {
      case 0: return read_enum(src, kSidebarSideNames, out.sidebar_side);
      case 1: return read_enum(src, kPaperThemeNames, out.paper_theme);
      case 2: return src.read_bool(out.adapt_ink_colors);
      case 3: return read_enum(src, kPatternColourNames, out.pattern_color);
      case 4: return src.read_record(out.pressure_curve);
      case 5: return src.read_bool(out.continuous_scroll);
      // Exactly four presets are read into the fixed slots 0 ... 3. `i` lives outside the callback
      // because it has to carry on from one element to the next.
      case 6: {
        size_t i = 0;
        return src.read_fixed(4, "an array of length 4",
                              [&out, &i](Src& s) { return s.read_record(out.pen_presets[i++]); });
      }
      // Any length is accepted here; normalize_ui_settings brings the list to exactly three.
      case 7: return read_record_list(src, out.more_pen_presets);
      // The index is not checked against the slots while reading, so a too large one does not make
      // the file unreadable; it is lowered afterwards.
      case 8: return src.read_u64(out.active_pen);
      case 9: return read_colours(src, out.highlighter_colors, "an array of length 4");
      case 10: return src.read_u64(out.active_highlighter);
      case 11: return read_colours(src, out.text_colors, "an array of length 5");
      case 12: return src.read_u64(out.active_text_color);
      case 13: return read_record_list(src, out.stylus_buttons);
      case 14:
        return read_optional(src, out.language, [](Src& s, Language& v) { return read_enum(s, kLanguageNames, v); });
      case 15: return src.read_f32(out.eraser_radius_mm);
      case 16:
        return read_optional(src, out.storage_dir, [](Src& s, std::filesystem::path& v) {
          std::string text;
          if (!s.read_string(text)) return false;
          v = std::filesystem::path(std::move(text));
          return true;
        });
      case 17: return src.read_bool(out.math_assist);
      case 18: return src.read_bool(out.touch_draw);
      case 19:
        // Elements are appended, so the list is emptied first; otherwise colours already in `out`
        // would stay in front of the file's.
        out.saved_colors.clear();
        return src.read_list([&out](Src& s) {
          out.saved_colors.emplace_back();
          return read_rgb(s, out.saved_colors.back());
        });
      case 20:
        return read_optional(src, out.page_background, [](Src& s, Background& v) { return read_background(s, v); });
      case 21:
        out.open_tabs.clear();
        return src.read_list([&out](Src& s) {
          out.open_tabs.emplace_back();
          return s.read_string(out.open_tabs.back());
        });
    }
    return false;
  }
};

}  // namespace tavrin::json

namespace tavrin {
namespace {

// Has to be asked before clamping: NaN fails every comparison, so std::clamp would hand it back
// unchanged.
bool all_finite(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// One non-finite component, alpha included, turns the whole colour black; `fallback` only supplies
// the width. Pens are always opaque, whatever alpha the file gives. A width of 9 becomes 5, one of
// 0.1 becomes 0.15, and NaN becomes the fallback's width.
void normalize_pen(PenPreset& pen, const PenPreset& fallback) {
  if (!all_finite(pen.color.data(), 4)) {
    pen.color = {0.0f, 0.0f, 0.0f, 1.0f};
  } else {
    for (int c = 0; c < 3; ++c) pen.color[c] = clamp01(pen.color[c]);
  }
  pen.color[3] = 1.0f;
  pen.width_mm = std::isfinite(pen.width_mm) ? std::clamp(pen.width_mm, 0.15f, 5.0f) : fallback.width_mm;
}

// Unlike a pen, a colour with a non-finite component takes the fallback's red, green and blue. The
// alpha read is never kept: the caller sets it for the kind of colour, 0.35 for highlighters and 1
// for text.
void normalize_colour(Rgba& c, const Rgba& fallback, float alpha) {
  if (!all_finite(c.data(), 4)) {
    for (int i = 0; i < 3; ++i) c[i] = fallback[i];
  } else {
    for (int i = 0; i < 3; ++i) c[i] = clamp01(c[i]);
  }
  c[3] = alpha;
}

// The file's bytes when it is a regular file that can be read whole as UTF-8 text.
std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  Result<std::string, IoError> bytes = read_regular_file(path, kMaxSettingsFileBytes);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace

// Brings every value into the range the rest of the code may rely on, and gives more_pen_presets
// the three entries pen_slot needs. Both read functions below end with it; settings obtained from
// parse_ui_settings alone have not been through it.
void normalize_ui_settings(UiSettings& s) {
  PressureCurve& curve = s.pressure_curve;
  curve.exponent = std::isfinite(curve.exponent) ? std::clamp(curve.exponent, 0.3f, 3.0f) : 1.0f;
  curve.threshold = std::isfinite(curve.threshold) ? std::clamp(curve.threshold, 0.0f, 0.5f) : 0.0f;

  for (size_t i = 0; i < 4; ++i) normalize_pen(s.pen_presets[i], kDefaultPenSlots[i]);
  // Built in a separate list, as the old one is still being read. Slots 4 ... 6 map to entries 0
  // ... 2: with one entry in the file, slots 5 and 6 take kDefaultPenSlots[5] and [6]; with five
  // entries, the last two are dropped.
  std::vector<PenPreset> more;
  for (size_t i = 0; i < 3; ++i) {
    PenPreset pen = i < s.more_pen_presets.size() ? s.more_pen_presets[i] : kDefaultPenSlots[4 + i];
    normalize_pen(pen, kDefaultPenSlots[4 + i]);
    more.push_back(pen);
  }
  s.more_pen_presets = std::move(more);
  // Unsigned, so only the upper end needs a limit: seven slots make 6 the last index, and a stored
  // 9 selects slot 6.
  s.active_pen = std::min<uint64_t>(s.active_pen, 6);

  for (size_t i = 0; i < 4; ++i) normalize_colour(s.highlighter_colors[i], kDefaultHighlighterColours[i], 0.35f);
  s.active_highlighter = std::min<uint64_t>(s.active_highlighter, 3);
  for (size_t i = 0; i < 5; ++i) normalize_colour(s.text_colors[i], kDefaultTextColours[i], 1.0f);
  s.active_text_color = std::min<uint64_t>(s.active_text_color, 4);

  // Keeps the first entries. The size test matters, since resize alone would pad a shorter list
  // with default entries.
  if (s.stylus_buttons.size() > kMaxStylusButtons) s.stylus_buttons.resize(kMaxStylusButtons);
  if (s.saved_colors.size() > kMaxSavedColours) s.saved_colors.resize(kMaxSavedColours);
  for (Rgb& c : s.saved_colors) {
    if (!all_finite(c.data(), 3)) {
      c = {0.0f, 0.0f, 0.0f};
    } else {
      for (float& v : c) v = clamp01(v);
    }
  }
}

// Joins the two lists into one row of slots 0 ... 6, so slot 5 is more_pen_presets[1]. There is no
// bounds check: the settings must be normalised and `i` at most 6, which holds for active_pen
// after normalising.
const PenPreset& pen_slot(const UiSettings& settings, size_t i) {
  return i < 4 ? settings.pen_presets[i] : settings.more_pen_presets[i - 4];
}

PenPreset& pen_slot(UiSettings& settings, size_t i) {
  return i < 4 ? settings.pen_presets[i] : settings.more_pen_presets[i - 4];
}

// Strict: one unreadable member fails the whole text. Values come back as written, without range
// limits.
Result<UiSettings, JsonError> parse_ui_settings(std::string_view text) {
  return json::read_json_text<UiSettings>(text, false, json::ReadRecord{});
}

// The same record read from a parsed tree, which lets the repair below test a set of members
// without writing it back to text.
Result<UiSettings, JsonError> ui_settings_from_value(const JsonValue& value) {
  return json::read_json_value<UiSettings>(value, json::ReadRecord{});
}

// Never fails. `path` serves only the messages, and `diagnostics` is written to only when the
// strict read fails. Text that is not JSON, or whose top level is not an object, gives the
// defaults. With "active_pen": 9 and "touch_draw": "yes", the first is accepted, the second is
// reported and left out, and normalising then lowers the pen to 6.
UiSettings read_ui_settings_text(std::string_view text, const std::filesystem::path& path, std::FILE* diagnostics) {
  UiSettings settings;
  auto whole = parse_ui_settings(text);
  if (whole) {
    settings = std::move(whole).value();
  } else {
    std::fprintf(diagnostics, "[Einstellungen] '%s' ist ungültig (%s), unlesbare Werte werden ersetzt.\n",
                 path.string().c_str(), whole.error().display().c_str());
    auto tree = parse_json_value(text);
    if (tree && tree->is_object()) {
      // One member at a time, in the tree's (ascending) key order: a member that makes the
      // record unreadable is reported and left out, so it takes its default.
      JsonValue accepted = JsonValue::make_object({});
      for (const JsonMember& member : tree->object) {
        accepted.set(member.key, member.value);
        // Everything accepted earlier is known to read, so a failure here can only come from the
        // member just added.
        if (!ui_settings_from_value(accepted)) {
          std::fprintf(diagnostics, "[Einstellungen] '%s' ist ungültig, verwende Standardwert.\n", member.key.c_str());
          // Taken out again at once, as it would otherwise make every later member fail too. It is
          // looked up by key, so nothing depends on where `set` placed it.
          accepted.object.erase(std::find_if(accepted.object.begin(), accepted.object.end(),
                                             [&](const JsonMember& m) { return m.key == member.key; }));
        }
      }
      auto read = ui_settings_from_value(accepted);
      if (read) settings = std::move(read).value();
    }
  }
  // Reached on every path, including the one where `settings` still holds plain defaults.
  normalize_ui_settings(settings);
  return settings;
}

// A missing, oversized or non-UTF-8 file gives normalised defaults without a message; only text
// that was read but does not parse is reported.
UiSettings read_ui_settings(const std::filesystem::path& path, std::FILE* diagnostics) {
  auto text = read_text_file(path);
  if (!text) {
    UiSettings settings;
    normalize_ui_settings(settings);
    return settings;
  }
  return read_ui_settings_text(*text, path, diagnostics);
}

}  // namespace tavrin
