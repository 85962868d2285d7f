// SHA-256 of a byte string: the digest that names picture assets, tells the program's own
// file writes from others' and keys whatever else needs a collision-resistant fingerprint.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrin {

std::array<uint8_t, 32> sha256(std::string_view bytes);

}  // namespace tavrin
