// Synthetic handwritten arithmetic for the math-ink tests: symbols drawn from the built-in
// templates (or, for bars, dots and radical signs, from their shapes), scaled into boxes on a
// line, each point jittered by a seeded generator so that runs repeat exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "math/ink_templates.h"
#include "support/synthetic_strokes.h"

namespace tavrin::test {

class MathHand {
 public:
  // Symbols `height` tall with their tops at `top`, written from `x` rightwards.
  MathHand(float x, float top, float height, uint64_t seed, float jitter = 0.015f)
      : x_(x), top_(top), h_(height), rng_(seed), jitter_(jitter), templates_(builtin_math_templates()) {}

  // One of the template characters (the first template of that character, or the n-th).
  void glyph(char32_t ch, int variant = 0, float scale = 1.0f, float raise = 0.0f) {
    int seen = 0;
    for (const MathTemplate& t : templates_) {
      if (t.ch != ch || seen++ != variant) continue;
      const float k = (ch >= '0' && ch <= '9') || ch == 'b' || ch == 'y' ? 0.65f : (ch == '/' ? 0.8f : 1.0f);
      const float size = h_ * scale;
      const float y0 = top_ + (h_ - size) - raise * h_;
      for (const InkStroke& s : t.strokes) {
        InkStroke out;
        for (const InkPoint& p : s) out.push_back(jittered(x_ + k * p.x * size, y0 + p.y * size, size));
        strokes.push_back(densify(out));
      }
      x_ += (k + 0.35f) * size;
      return;
    }
  }
  void text(const std::string& ascii) {
    for (const char c : ascii) {
      if (c == '=') equals();
      else if (c == '-') bar(0.5f);
      else if (c == ',') comma();
      else if (c == ':') colon();
      else if (c == '*') dot(0.5f);
      else if (c == ' ') x_ += 0.3f * h_;
      else glyph(static_cast<char32_t>(c));
    }
  }
  void bar(float at, float width = 0.6f) {
    line(x_, top_ + at * h_, x_ + width * h_, top_ + at * h_);
    x_ += (width + 0.35f) * h_;
  }
  void equals() {
    line(x_, top_ + 0.35f * h_, x_ + 0.6f * h_, top_ + 0.35f * h_);
    line(x_, top_ + 0.65f * h_, x_ + 0.6f * h_, top_ + 0.65f * h_);
    x_ += 0.95f * h_;
  }
  void dot(float at) {
    strokes.push_back({{x_, top_ + at * h_}});
    x_ += 0.3f * h_;
  }
  void comma() {
    strokes.push_back({{x_ - 0.1f * h_, top_ + 0.97f * h_}});
    x_ += 0.2f * h_;
  }
  void colon() {
    strokes.push_back({{x_, top_ + 0.3f * h_}});
    strokes.push_back({{x_, top_ + 0.7f * h_}});
    x_ += 0.35f * h_;
  }
  // A fraction of two single digits over a bar.
  void fraction(char32_t over, char32_t under) {
    const float x0 = x_, top = top_, h = h_;
    h_ = 0.7f * h;
    top_ = top - 0.45f * h;
    glyph(over);
    x_ = x0;
    top_ = top + 0.75f * h;
    glyph(under);
    top_ = top;
    h_ = h;
    line(x0 - 0.1f * h, top + 0.5f * h, x0 + 0.65f * h, top + 0.5f * h);
    x_ = x0 + 0.95f * h;
  }
  // A one-stroke radical sign whose overline spans `width` symbol heights.
  void radical(float width) {
    InkStroke s{jittered(x_, top_ + 0.6f * h_, h_), jittered(x_ + 0.15f * h_, top_ + 0.5f * h_, h_),
                jittered(x_ + 0.3f * h_, top_ + 1.05f * h_, h_), jittered(x_ + 0.5f * h_, top_ - 0.1f * h_, h_),
                jittered(x_ + (0.55f + width) * h_, top_ - 0.1f * h_, h_)};
    strokes.push_back(densify(s));
    x_ += 0.7f * h_;
  }
  float x() const { return x_; }

  std::vector<InkStroke> strokes;

 private:
  InkPoint jittered(float x, float y, float size) {
    return {x + jitter_ * size * rng_.symmetric(), y + jitter_ * size * rng_.symmetric()};
  }
  void line(float x0, float y0, float x1, float y1) {
    strokes.push_back(densify({jittered(x0, y0, 0.2f * h_), jittered(x1, y1, 0.2f * h_)}));
  }
  // Points at most a twentieth of the symbol height apart, as a pen reports them.
  InkStroke densify(const InkStroke& s) const {
    InkStroke out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (i > 0) {
        const float dx = s[i].x - s[i - 1].x, dy = s[i].y - s[i - 1].y;
        const int n = static_cast<int>(std::sqrt(dx * dx + dy * dy) / (0.05f * h_));
        for (int k = 1; k < n; ++k) {
          const float t = static_cast<float>(k) / static_cast<float>(n);
          out.push_back({s[i - 1].x + dx * t, s[i - 1].y + dy * t});
        }
      }
      out.push_back(s[i]);
    }
    return out;
  }

  float x_, top_, h_;
  synth::Rng rng_;
  float jitter_;
  std::vector<MathTemplate> templates_;
};

}  // namespace tavrin::test
