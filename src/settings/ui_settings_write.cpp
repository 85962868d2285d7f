// Writing ui.json: the whole record as one compact line, after every change of a setting.

#include <cmath>

#include "base/text.h"
#include "i18n/i18n.h"
#include "json/writer.h"
#include "format/page_file.h"
#include "storage/atomic_write.h"
#include "settings/ui_settings.h"

namespace tavrin {
namespace {

// JSON has no form for an infinity or NaN, and the reader refuses null for a number (the whole
// member would fall back to its default). A number beyond the 32-bit range is what the reader
// takes as infinite, so a non-finite value is written as one: an infinity reads back as itself,
// a NaN as an infinity, and the reader's rules for non-finite values then hold as before.
constexpr double kBeyondF32 = 1e39;

void write_float(JsonWriter& w, float v) {
  if (std::isfinite(v)) {
    w.write_f32(v);
  } else {
    // A NaN can carry a sign bit too, so the sign counts only for a true infinity: minus infinity
    // gives -1e39, plus infinity and a NaN of either sign give 1e39.
    w.write_f64(std::signbit(v) && !std::isnan(v) ? -kBeyondF32 : kBeyondF32);
  }
}

// The length comes from the argument, so four-part colours with alpha and the three-part saved
// colours share this code.
template <size_t N>
void write_floats(JsonWriter& w, const std::array<float, N>& values) {
  w.begin_array();
  for (float v : values) write_float(w, v);
  w.end_array();
}

void write_pen(JsonWriter& w, const PenPreset& pen) {
  w.begin_object();
  w.key("color");
  write_floats(w, pen.color);
  w.key("width_mm");
  write_float(w, pen.width_mm);
  w.end_object();
}

// The enumerator's number is the index into its name table, so PaperTheme::DarkGray, number 3,
// gives "darkgray". Enum and table must keep the same order and length, and the value must be a
// declared enumerator, because the index is not checked.
template <class E, size_t N>
void write_enum(JsonWriter& w, const std::string_view (&names)[N], E value) {
  w.write_string(names[static_cast<size_t>(value)]);
}

}  // namespace

// Writes the record as it stands and does not normalise it. Every key call must be followed by
// exactly one value, which is why the optional members have a null branch.
Result<std::string, StorageError> ui_settings_json(const UiSettings& s) {
  // Tested before the writer exists, so a refused path leaves no half-built text behind.
  if (s.storage_dir && !is_valid_utf8(s.storage_dir->native())) {
    return make_error(StorageError(JsonError{"path contains invalid UTF-8 characters", 0, 0}));
  }
  JsonWriter w(JsonWriter::Layout::Compact);
  w.begin_object();
  w.key("sidebar_side");
  write_enum(w, kSidebarSideNames, s.sidebar_side);
  w.key("paper_theme");
  write_enum(w, kPaperThemeNames, s.paper_theme);
  w.key("adapt_ink_colors");
  w.write_bool(s.adapt_ink_colors);
  w.key("pattern_color");
  write_enum(w, kPatternColourNames, s.pattern_color);
  w.key("pressure_curve");
  w.begin_object();
  w.key("exponent");
  write_float(w, s.pressure_curve.exponent);
  w.key("threshold");
  write_float(w, s.pressure_curve.threshold);
  w.end_object();
  w.key("continuous_scroll");
  w.write_bool(s.continuous_scroll);
  w.key("pen_presets");
  w.begin_array();
  for (const PenPreset& pen : s.pen_presets) write_pen(w, pen);
  w.end_array();
  w.key("more_pen_presets");
  w.begin_array();
  for (const PenPreset& pen : s.more_pen_presets) write_pen(w, pen);
  w.end_array();
  w.key("active_pen");
  // One index covers both pen lists: 5 means more_pen_presets[1], since the first four numbers
  // belong to pen_presets.
  w.write_u64(s.active_pen);
  w.key("highlighter_colors");
  w.begin_array();
  for (const Rgba& c : s.highlighter_colors) write_floats(w, c);
  w.end_array();
  w.key("active_highlighter");
  w.write_u64(s.active_highlighter);
  w.key("text_colors");
  w.begin_array();
  for (const Rgba& c : s.text_colors) write_floats(w, c);
  w.end_array();
  w.key("active_text_color");
  w.write_u64(s.active_text_color);
  w.key("stylus_buttons");
  w.begin_array();
  for (const StylusButton& b : s.stylus_buttons) {
    w.begin_object();
    w.key("id");
    w.write_u64(b.id);
    w.key("action");
    write_enum(w, kStylusActionNames, b.action);
    w.end_object();
  }
  w.end_array();
  w.key("language");
  if (s.language) {
    write_enum(w, kLanguageNames, *s.language);
  } else {
    w.write_null();
  }
  w.key("eraser_radius_mm");
  write_float(w, s.eraser_radius_mm);
  w.key("storage_dir");
  if (s.storage_dir) {
    w.write_string(s.storage_dir->native());
  } else {
    w.write_null();
  }
  w.key("math_assist");
  w.write_bool(s.math_assist);
  w.key("touch_draw");
  w.write_bool(s.touch_draw);
  w.key("saved_colors");
  w.begin_array();
  for (const Rgb& c : s.saved_colors) write_floats(w, c);
  w.end_array();
  w.key("page_background");
  if (s.page_background) {
    w.write_string(background_name(*s.page_background));
  } else {
    w.write_null();
  }
  w.key("open_tabs");
  w.begin_array();
  for (const std::string& tab : s.open_tabs) w.write_string(tab);
  w.end_array();
  w.end_object();
  return w.take();
}

// The text is complete before the file is touched, so a record that cannot be serialised leaves
// the file at the path as it was.
Status<StorageError> write_ui_settings(const UiSettings& settings, const std::filesystem::path& path) {
  auto text = ui_settings_json(settings);
  if (!text) return make_error(std::move(text).error());
  if (auto written = write_atomic(path, *text); !written) return make_error(StorageError(std::move(written).error()));
  return Unit{};
}

// An empty result means either that the record was saved or that there was no path; a caller
// cannot tell the two apart. The stream is used only after a failure and must then be open.
std::optional<std::string> save_ui_settings(const UiSettings& settings,
                                            const std::optional<std::filesystem::path>& path, std::FILE* diagnostics) {
  if (!path) return std::nullopt;
  auto saved = write_ui_settings(settings, *path);
  if (saved) return std::nullopt;
  const std::string shown = saved.error().display();
  std::fprintf(diagnostics, "[Einstellungen] Konnte '%s' nicht speichern: %s\n", path->string().c_str(), shown.c_str());
  // The German sentence is looked up first and the error filled in afterwards, so the lookup key
  // stays constant and a translation has to keep the {err} placeholder.
  return format_named(tr("Einstellung nicht gespeichert: {err}"), {{"err", shown}});
}

}  // namespace tavrin
