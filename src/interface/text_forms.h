// Small text forms of the interface: shortened titles, trimmed numbers and the clean-up of
// text before the toolkit draws it.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// The first n characters (Unicode scalar values) followed by "…" when more remain.
std::string shorten_text(std::string_view text, size_t n);

// Two decimals, then trailing zeros and a trailing point removed: 3.0 → "3", 2.5 → "2.5".
std::string format_trimmed(float value);
// Eraser and size labels use the same form.
inline std::string size_label(float value) { return format_trimmed(value); }
// Exactly two decimals: 0.5 → "0.50".
std::string format_two_decimals(float value);
// The shortest decimal form: 12 → "12", 10.5 → "10.5".
std::string format_shortest(float value);

// The text without variation selector 16 (U+FE0F), which the symbol face has no glyph for.
std::string strip_emoji_presentation(std::string_view text);

}  // namespace tavrin
