// The user's settings in ui.json: pen slots, highlighter and text colours, paper and pattern
// colours, pressure curve, learned stylus buttons, language, storage location, open tabs, the
// user's own colours and a few switches.
//
// Read once at start-up and never again: the record in memory is the authority, and every
// change writes it whole. The reader never fails: a file that cannot be read gives the
// defaults, a bad member takes its default (with a line on standard error) and the others are
// kept, and every record read is brought into its allowed ranges.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "model/page_records.h"
#include "storage/error.h"

namespace tavrin {

struct JsonValue;

// Numbered in their written order; other modules rely on the numbers.
enum class SidebarSide : uint8_t { Left, Right };
enum class PaperTheme : uint8_t { White, Cream, Pink, DarkGray, Black };
enum class PatternColor : uint8_t { Light, Medium, Strong, Blue, Green };
enum class Language : uint8_t { German, English };
enum class StylusAction : uint8_t { Erase, Select, Highlighter, Pen, Nothing };

inline constexpr std::string_view kSidebarSideNames[] = {"Left", "Right"};
inline constexpr std::string_view kPaperThemeNames[] = {"white", "cream", "pink", "darkgray", "black"};
inline constexpr std::string_view kPatternColourNames[] = {"light", "medium", "strong", "blue", "green"};
inline constexpr std::string_view kLanguageNames[] = {"German", "English"};
inline constexpr std::string_view kStylusActionNames[] = {"Erase", "Select", "Highlighter", "Pen", "Nothing"};

using Rgb = std::array<float, 3>;

struct PenPreset {
  Rgba color{};
  float width_mm = 0.0f;
  friend bool operator==(const PenPreset&, const PenPreset&) = default;
};

struct PressureCurve {
  float exponent = 1.0f;   // hardness of the curve
  float threshold = 0.0f;  // pressure below it counts as none
  friend bool operator==(const PressureCurve&, const PressureCurve&) = default;
};

struct StylusButton {
  uint64_t id = 0;  // from the button code, as the tablet input computes it
  StylusAction action = StylusAction::Erase;
  friend bool operator==(const StylusButton&, const StylusButton&) = default;
};

// The seven default pen slots: 0-3 the main ones, 4-6 the further ones.
inline constexpr std::array<PenPreset, 7> kDefaultPenSlots = {{
    {{0.12f, 0.12f, 0.14f, 1.0f}, 0.5f},
    {{0.15f, 0.35f, 0.85f, 1.0f}, 0.5f},
    {{0.85f, 0.2f, 0.2f, 1.0f}, 0.5f},
    {{0.18f, 0.65f, 0.35f, 1.0f}, 0.8f},
    {{0.55f, 0.25f, 0.75f, 1.0f}, 0.5f},
    {{0.95f, 0.55f, 0.1f, 1.0f}, 0.5f},
    {{0.45f, 0.45f, 0.48f, 1.0f}, 0.5f},
}};
inline constexpr std::array<Rgba, 4> kDefaultHighlighterColours = {{
    {1.0f, 0.95f, 0.1f, 0.35f},
    {0.2f, 0.9f, 0.3f, 0.35f},
    {0.25f, 0.7f, 1.0f, 0.35f},
    {1.0f, 0.3f, 0.65f, 0.35f},
}};
inline constexpr std::array<Rgba, 5> kDefaultTextColours = {{
    {0.12f, 0.12f, 0.14f, 1.0f},
    {0.15f, 0.35f, 0.85f, 1.0f},
    {0.85f, 0.2f, 0.2f, 1.0f},
    {0.18f, 0.65f, 0.35f, 1.0f},
    {0.45f, 0.45f, 0.48f, 1.0f},
}};

// The 22 members in declaration order, which is the written order of the keys and the order
// of the array form. Members compare as numbers (a NaN differs from everything).
struct UiSettings {
  SidebarSide sidebar_side = SidebarSide::Left;
  PaperTheme paper_theme = PaperTheme::White;
  bool adapt_ink_colors = true;
  PatternColor pattern_color = PatternColor::Light;
  PressureCurve pressure_curve;
  bool continuous_scroll = true;
  std::array<PenPreset, 4> pen_presets = {kDefaultPenSlots[0], kDefaultPenSlots[1], kDefaultPenSlots[2],
                                          kDefaultPenSlots[3]};
  std::vector<PenPreset> more_pen_presets = {kDefaultPenSlots[4], kDefaultPenSlots[5], kDefaultPenSlots[6]};
  uint64_t active_pen = 0;  // 0-3 pen_presets, 4-6 more_pen_presets
  std::array<Rgba, 4> highlighter_colors = kDefaultHighlighterColours;
  uint64_t active_highlighter = 0;
  std::array<Rgba, 5> text_colors = kDefaultTextColours;
  uint64_t active_text_color = 0;
  std::vector<StylusButton> stylus_buttons;
  std::optional<Language> language;  // none: the system locale decides
  float eraser_radius_mm = 3.0f;
  std::optional<std::filesystem::path> storage_dir;  // none: the default location
  bool math_assist = false;
  bool touch_draw = false;
  std::vector<Rgb> saved_colors;
  std::optional<Background> page_background;  // for new pages; none until one is chosen
  std::vector<std::string> open_tabs;
  friend bool operator==(const UiSettings&, const UiSettings&) = default;
};

// The seven pen slots in the tool bar's order: 0-3 pen_presets, 4-6 more_pen_presets (a
// normalised record holds three further ones). `i` < kPenSlotCount.
inline constexpr size_t kPenSlotCount = 7;
const PenPreset& pen_slot(const UiSettings& settings, size_t i);
PenPreset& pen_slot(UiSettings& settings, size_t i);

inline constexpr size_t kMaxStylusButtons = 4;
inline constexpr size_t kMaxSavedColours = 12;
// A settings file larger than this is not read (the defaults are taken).
inline constexpr uint64_t kMaxSettingsFileBytes = 4ull * 1024 * 1024;

// Brings a record into its allowed ranges: curve, pen slots (exactly three further ones),
// highlighter and text colours, the active indices, the list lengths.
void normalize_ui_settings(UiSettings& settings);

// The whole-text read: one record (object or array form), white space around it and nothing
// else; unknown keys skipped, each key once, missing members at their defaults. Not normalised.
Result<UiSettings, JsonError> parse_ui_settings(std::string_view text);
// The same rules over a parsed tree.
Result<UiSettings, JsonError> ui_settings_from_value(const JsonValue& value);

// Reads settings from the text of `path`: the whole-text read, else (after the first reading
// line) the member-by-member fallback in ascending key order, each bad member reported and
// left at its default; then normalised. `diagnostics` gets the reading lines.
UiSettings read_ui_settings_text(std::string_view text, const std::filesystem::path& path,
                                 std::FILE* diagnostics = stderr);

// read_ui_settings: the file at `path`; unreadable (missing, no permission, not UTF-8, a
// directory, not a regular file such as a FIFO, larger than kMaxSettingsFileBytes) gives the
// normalised defaults without a message.
UiSettings read_ui_settings(const std::filesystem::path& path, std::FILE* diagnostics = stderr);

// The record as one compact JSON line without a line break: all 22 keys in declaration order,
// absent optionals as null, a non-finite float as ±1e39 (beyond the 32-bit range, which the
// reader takes as infinite; a NaN as +1e39), so that everything written reads back. A storage_dir that is not valid UTF-8
// cannot be written: a Serialization error.
Result<std::string, StorageError> ui_settings_json(const UiSettings& settings);

// Serialises and writes through write_atomic.
Status<StorageError> write_ui_settings(const UiSettings& settings, const std::filesystem::path& path);

// save_ui_settings: nothing without a path. A failure is written on `diagnostics` and returned
// as the failure message "Einstellung nicht gespeichert: {err}" (translated); the record in
// memory stays as it is.
std::optional<std::string> save_ui_settings(const UiSettings& settings,
                                            const std::optional<std::filesystem::path>& path,
                                            std::FILE* diagnostics = stderr);

}  // namespace tavrin
