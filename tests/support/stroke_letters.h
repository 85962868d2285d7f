// Block capitals as pen paths, the way a hand writes them with a few straight strokes (and a
// round O): a word becomes a list of polylines in a box of the given height, for the
// recognition tests that write with the program's own strokes or with the mouse.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

namespace tavrin::test {

struct LetterPoint {
  float x = 0.0f;
  float y = 0.0f;
};
using LetterStroke = std::vector<LetterPoint>;

// The strokes of `word` (capitals A E F H I K L N O T V and space), `height` units tall with
// the top left corner at (x, y); letters `height` × 0.6 wide, `height` × 0.25 apart.
inline std::vector<LetterStroke> letter_strokes(std::string_view word, float x, float y, float height) {
  std::vector<LetterStroke> out;
  const float w = height * 0.6f;
  float left = x;
  // One stroke through unit points (0..1 across, 0..1 down) of the letter's box.
  const auto add = [&](std::initializer_list<LetterPoint> unit) {
    LetterStroke s;
    for (const LetterPoint& p : unit) s.push_back({left + p.x * w, y + p.y * height});
    out.push_back(std::move(s));
  };
  for (char c : word) {
    switch (c) {
      case 'A': add({{0, 1}, {0.5f, 0}, {1, 1}}); add({{0.2f, 0.62f}, {0.8f, 0.62f}}); break;
      case 'E': add({{1, 0}, {0, 0}, {0, 1}, {1, 1}}); add({{0, 0.5f}, {0.8f, 0.5f}}); break;
      case 'F': add({{1, 0}, {0, 0}, {0, 1}}); add({{0, 0.5f}, {0.8f, 0.5f}}); break;
      case 'H': add({{0, 0}, {0, 1}}); add({{1, 0}, {1, 1}}); add({{0, 0.5f}, {1, 0.5f}}); break;
      case 'I': add({{0.5f, 0}, {0.5f, 1}}); break;
      case 'K': add({{0, 0}, {0, 1}}); add({{1, 0}, {0, 0.55f}, {1, 1}}); break;
      case 'L': add({{0, 0}, {0, 1}, {1, 1}}); break;
      case 'N': add({{0, 1}, {0, 0}, {1, 1}, {1, 0}}); break;
      case 'T': add({{0, 0}, {1, 0}}); add({{0.5f, 0}, {0.5f, 1}}); break;
      case 'V': add({{0, 0}, {0.5f, 1}, {1, 0}}); break;
      case 'O': {
        LetterStroke s;
        for (int i = 0; i <= 24; ++i) {
          const float a = static_cast<float>(i) / 24.0f * 6.2831853f;
          s.push_back({left + w * (0.5f + 0.5f * std::sin(a)), y + height * (0.5f - 0.5f * std::cos(a))});
        }
        out.push_back(std::move(s));
        break;
      }
      default: break;  // a space only moves on
    }
    left += w + height * 0.25f;
  }
  return out;
}

}  // namespace tavrin::test
