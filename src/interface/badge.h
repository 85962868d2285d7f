// How a person is marked on markers, badges and tiles: one of six colours picked from the name,
// and the name's first character in upper case.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "interface/colours.h"

namespace tavrin {

// The six colours that mark a person, opaque.
inline constexpr std::array<Rgba8, 6> kBadgeColours = {rgb8(231, 76, 60),  rgb8(46, 134, 222), rgb8(39, 174, 96),
                                                       rgb8(155, 89, 182), rgb8(230, 126, 34), rgb8(22, 160, 133)};

// The entry of the first byte of the SHA-256 of the name's UTF-8 bytes, modulo 6.
Rgba8 badge_colour(std::string_view name);

// The name's first character in upper case by the full rules ("ß" gives "SS"); empty for an
// empty name.
std::string badge_initial(std::string_view name);

}  // namespace tavrin
