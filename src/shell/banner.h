// The start-up banner on standard output: always German, printed last in start-up.
#pragma once

#include <array>
#include <string_view>

namespace tavrin {

inline constexpr size_t kBannerLines = 30;

// The lines without their line feeds.
const std::array<std::string_view, kBannerLines>& startup_banner_lines();

// Writes every line with a line feed to standard output and flushes it.
void print_startup_banner();

}  // namespace tavrin
