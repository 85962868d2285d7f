// Small UTF-8 helpers shared by the modules.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

bool is_valid_utf8(std::string_view s);

// Decodes the code point at s[i] when s[i..] starts a valid UTF-8 sequence; returns its length
// in bytes, or 0 for an invalid sequence.
size_t utf8_decode(std::string_view s, size_t i, char32_t& out);

// Replaces every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view s);

// The code points of `s`, an invalid byte counting as one.
size_t utf8_code_points(std::string_view s);

// Appends the UTF-8 form of a code point.
void utf8_append(std::string& out, char32_t cp);

// Unicode White_Space, as used when trimming values of the environment and host-name files.
bool is_unicode_space(char32_t cp);

// Trims Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view s);

// Trims ASCII white space (space, tab, line feed, carriage return, form feed, vertical tab).
std::string_view trim_ascii_space(std::string_view s);

}  // namespace tavrin
