// Reads a line of handwritten arithmetic: strokes are measured, sorted into kinds (bars, dots,
// radical signs), grouped into symbols, matched against the prepared templates where no rule
// decides, and structured (brackets, "=" and ":", fractions, radicals, superscripts) into a
// text that `parse_expression` reads. Pure; what cannot be read becomes "?".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "math/ink_templates.h"

namespace tavrin {

struct MathSymbol {
  std::vector<size_t> strokes;  // indices into the input
  float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
  char32_t ch = 0;
};

struct MathRecognition {
  std::string text;
  std::vector<MathSymbol> symbols;  // sorted by min_x
};

// Nothing for an empty list or a stroke without points.
std::optional<MathRecognition> recognize_math(const MathTemplateSet& templates, const std::vector<InkStroke>& strokes);

}  // namespace tavrin
