// Shortest round-trip decimal forms of floats, written without an exponent.
#pragma once

#include <string>

namespace tavrin {

// The shortest digits that read back to the same value, in plain positional notation:
// 0.5 -> "0.5", 3.0 -> "3", 1e20 -> "100000000000000000000", 1e-7 -> "0.0000001".
// Non-finite values are "inf", "-inf" and "NaN".
std::string format_float_plain(float v);
std::string format_float_plain(double v);

// As above, but an integral value keeps a decimal point: 10.0 -> "10.0", 0.5 -> "0.5".
std::string format_float_with_point(double v);

}  // namespace tavrin
