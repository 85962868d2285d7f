// The symbol templates of handwritten arithmetic and the point-cloud matching that reads a
// group of strokes against them: 41 built-in templates for the digits, + ( ) / x y a b, each
// prepared once per run into an upright and a slanted 32-point cloud; the geometric tests that
// separate and structure symbols (radical signs, stroke distances, bars resting on strokes).
// Page units, y downwards, 32-bit floats throughout.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace tavrin {

struct InkPoint {
  float x = 0.0f;
  float y = 0.0f;
};

using InkStroke = std::vector<InkPoint>;

struct MathTemplate {
  char32_t ch = 0;
  std::vector<InkStroke> strokes;  // in a unit box, y from 0 at the top to 1 at the bottom
};

inline constexpr size_t kCloudPoints = 32;

struct CloudPoint {
  float x = 0.0f;
  float y = 0.0f;
  float angle = 0.0f;  // turning angle, 0 straight on, 1 a full reversal
};

using CloudFeatures = std::array<CloudPoint, kCloudPoints>;

struct TemplateCloud {
  CloudFeatures cloud;
  size_t strokes = 0;
  char32_t ch = 0;
};

// The prepared templates, built once and then only read.
struct MathTemplateSet {
  std::vector<TemplateCloud> clouds;
};

struct StrokeBox {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
  bool is_bar = false;
};

std::vector<MathTemplate> builtin_math_templates();
MathTemplateSet prepare_math_templates();

float path_length(const InkStroke& s);
StrokeBox stroke_box(const InkStroke& s);

// Nothing for no stroke or more than 32.
std::optional<CloudFeatures> cloud_features(const std::vector<InkStroke>& group);
float cloud_distance(const CloudPoint* a, size_t na, const CloudPoint* b, size_t nb, float bound);
float char_template_distance(const MathTemplateSet& set, const std::vector<InkStroke>& group, size_t n, char32_t ch);
float distance_ratio_to_one(const std::vector<InkStroke>& group, char32_t target, const MathTemplateSet& set);

std::optional<float> detect_radical(const InkStroke& points);
std::optional<InkPoint> radical_vertex(const InkStroke& points, size_t t, float height);

float min_stroke_set_distance(const InkStroke& a, const InkStroke& b);
bool any_strokes_close(const std::vector<size_t>& candidates, size_t i, const std::vector<InkStroke>& strokes, float h);
bool bar_over(const std::vector<StrokeBox>& boxes, size_t count, float x_lo, float y1, float x_hi, float y2, float h);

}  // namespace tavrin
