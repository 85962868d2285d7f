/*
 * Turns the JSON of an Rnote document into notebook pages in two stages. parse_rnote_document
 * checks size and version, reads the page settings and converts each stroke slot into RnoteElement
 * values, still in Rnote's own pixel coordinates and sorted by drawing order. convert_rnote_pages
 * then lays a page grid over the document, picks one page for each element and maps it into page
 * units, storing pictures in the assets folder on the way. What cannot be converted becomes an
 * RnoteSkipped in the first stage and is counted in the second, so one bad stroke does not fail
 * the import. import_rnote runs both stages and hands the pages to finish_import.
 */
#include "import/rnote.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "i18n/i18n.h"
#include "import/builders.h"
#include "import/import_files.h"
#include "import/import_progress.h"
#include "import/svg.h"
#include "model/page.h"
#include "storage/assets.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// The oldest Rnote whose files are read.
constexpr uint64_t kOldestVersion[3] = {0, 5, 10};
// A paged document gives at most this many pages.
constexpr uint32_t kMaxRnotePages = 2000;
// The parsed tree costs about a hundred bytes a value: files of more values are refused before
// parsing, so that a file of bare numbers cannot take more than a few GiB.
constexpr uint64_t kMaxJsonValues = 32'000'000;
// Where Rnote's (0, 0) lands on the endless page: the top left of an A4 sheet at its centre.
constexpr float kEndlessOffsetX = 48950.0f;
// Adding half of an A4 sheet in tenths of a millimetre (1050 and 1485) to the two offsets gives
// 50000 on both axes.
constexpr float kEndlessOffsetY = 48515.0f;

// Every number read from the file goes through here. Whole numbers beyond 2^53 may be rounded by
// the conversion to double.
std::optional<double> number_of(const JsonValue& v) {
  if (v.kind != JsonKind::Number) return std::nullopt;
  double d = 0.0;
  switch (v.number.kind) {
    case JsonNumber::Kind::PosInt:
      d = static_cast<double>(v.number.u);
      break;
    case JsonNumber::Kind::NegInt:
      d = static_cast<double>(v.number.i);
      break;
    case JsonNumber::Kind::Float:
      d = v.number.f;
      break;
  }
  // Keeps infinities and NaN out of the clamping, rounding and division further down.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Accepts null and non-objects, so lookups can be chained: member(member(v, "cuboid"),
// "half_extents") gives null as soon as one step is missing.
const JsonValue* member(const JsonValue* v, std::string_view key) {
  return v != nullptr && v->is_object() ? v->find(key) : nullptr;
}

// Also guards variant_of, whose front() on an empty object would be undefined.
bool non_empty_object(const JsonValue* v) { return v != nullptr && v->is_object() && !v->object.empty(); }

// The variant of one of Rnote's enumerations: an object's first entry.
const JsonMember* variant_of(const JsonValue* v) { return non_empty_object(v) ? &v->object.front() : nullptr; }

// A double to an unsigned count, saturating (negative and NaN give 0).
uint64_t saturate_u64(double v) {
  // Written as a negation because NaN fails every comparison; a plain v <= 0.0 would let it
  // through to the cast.
  if (!(v > 0.0)) return 0;
  // The literal rounds to 2^64 as a double. Casting a value that large to uint64_t is undefined,
  // so it is caught first.
  if (v >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

// Folds only A to Z, independent of the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool ascii_icontains(std::string_view text, std::string_view needle) {
  // The sum on the left avoids the unsigned underflow that text.size() - needle.size() would have
  // with a needle longer than the text.
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (ascii_iequals(text.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

// Major, minor and patch of a semantic version (2.0.0: no leading zeros, optional pre-release
// and build parts), or none when the text is not one.
std::optional<std::array<uint64_t, 3>> parse_semver(std::string_view text) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_ident = [&](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  };
  // One cursor shared by the number loop and the identifiers lambda; the text is valid only if it
  // ends exactly at the end.
  size_t i = 0;
  std::array<uint64_t, 3> out{};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    const size_t start = i;
    uint64_t n = 0;
    while (i < text.size() && is_digit(text[i])) {
      // A number that does not fit 64 bits makes the whole version invalid instead of wrapping to
      // a small one.
      if (__builtin_mul_overflow(n, uint64_t{10}, &n) || __builtin_add_overflow(n, uint64_t(text[i] - '0'), &n)) {
        return std::nullopt;
      }
      ++i;
    }
    // Refuses a missing number and a leading zero: "0" passes, "01" does not.
    if (i == start || (text[start] == '0' && i - start > 1)) return std::nullopt;
    out[static_cast<size_t>(k)] = n;
  }
  // Dot-separated identifiers; numeric ones of a pre-release have no leading zero.
  const auto identifiers = [&](bool prerelease) {
    // Steps over the '-' or '+' that the caller has already seen.
    ++i;
    for (;;) {
      const size_t start = i;
      bool numeric = true;
      for (; i < text.size() && is_ident(text[i]); ++i) numeric = numeric && is_digit(text[i]);
      // An empty identifier is an error, so "1.0.0-" and "1.0.0-a..b" are refused.
      if (i == start) return false;
      if (prerelease && numeric && text[start] == '0' && i - start > 1) return false;
      if (i < text.size() && text[i] == '.') {
        ++i;
        continue;
      }
      return true;
    }
  };
  // The order matters, as a build part may follow a pre-release part but not the reverse. In
  // "0.9.0-rc.1+5" the first call reads "rc.1" and stops at '+', the second reads "5". Neither
  // part is returned, so 0.5.10-rc.1 counts as 0.5.10.
  if (i < text.size() && text[i] == '-' && !identifiers(true)) return std::nullopt;
  if (i < text.size() && text[i] == '+' && !identifiers(false)) return std::nullopt;
  if (i != text.size()) return std::nullopt;
  return out;
}

// At least the number of values in JSON text: one more than its commas and opening brackets
// outside strings.
uint64_t json_values_bound(std::string_view text) {
  // For [1,2] the bracket and the comma raise this to 3: the array and its two numbers. An empty
  // array counts one too many, which is fine for an upper bound.
  uint64_t n = 1;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the character after a backslash, so that an escaped quote does not end the string
      // and let its commas count.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',' || c == '[' || c == '{') {
      ++n;
    }
  }
  return n;
}

std::string not_rnote() { return std::string(tr("Keine Rnote-Datei")); }

// Ink points all of one width.
RnotePolyline constant_width(std::vector<RnoteXY> points, double width, Rgba color, bool highlighter) {
  RnotePolyline line;
  // Must come before the move below, which leaves points without a size to rely on.
  line.widths.assign(points.size(), width);
  line.points = std::move(points);
  line.color = color;
  line.highlighter = highlighter;
  return line;
}

}  // namespace

std::optional<double> rnote_finite_number(const JsonValue& value, std::string_view key) {
  const JsonValue* v = member(&value, key);
  return v != nullptr ? number_of(*v) : std::nullopt;
}

// Takes both spellings of a point, {"x": 1, "y": 2} and [1, 2]. Both coordinates must be finite
// numbers, and an array must have exactly two entries.
std::optional<RnoteXY> parse_rnote_point(const JsonValue& value) {
  if (value.is_object()) {
    const std::optional<double> x = rnote_finite_number(value, "x"), y = rnote_finite_number(value, "y");
    if (x && y) return RnoteXY{*x, *y};
  } else if (value.is_array() && value.array.size() == 2) {
    const std::optional<double> x = number_of(value.array[0]), y = number_of(value.array[1]);
    if (x && y) return RnoteXY{*x, *y};
  }
  return std::nullopt;
}

// Entries that are not points are dropped and the rest keep their order, so the result can be
// shorter than the array.
std::vector<RnoteXY> collect_rnote_points(const JsonValue& array) {
  std::vector<RnoteXY> out;
  if (!array.is_array()) return out;
  for (const JsonValue& v : array.array) {
    if (std::optional<RnoteXY> p = parse_rnote_point(v)) out.push_back(*p);
  }
  return out;
}

// Only a missing value or a non-object gives none. An object without channels is opaque black,
// since r, g and b default to 0 and a to 1; values outside 0 to 1 are clamped.
std::optional<Rgba> parse_rnote_color(const JsonValue* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  const auto channel = [&](std::string_view key, double missing) {
    return static_cast<float>(std::clamp(rnote_finite_number(*value, key).value_or(missing), 0.0, 1.0));
  };
  return Rgba{channel("r", 0.0), channel("g", 0.0), channel("b", 0.0), channel("a", 1.0)};
}

// Reads a 2D transform stored column by column, either as 6 numbers or as a 3x3 matrix of 9. The
// result holds the two columns of the linear part, then the translation in e and f.
std::optional<RnoteAffine> parse_rnote_affine(const JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  const JsonValue* matrix = value.find("affine");
  // The matrix may sit directly in the object or one level down under "transform", so callers can
  // pass a shape, a rectangle or a whole text stroke.
  if (matrix == nullptr) matrix = member(value.find("transform"), "affine");
  if (matrix == nullptr || !matrix->is_array()) return std::nullopt;
  std::vector<double> m;
  for (const JsonValue& v : matrix->array) {
    const std::optional<double> n = number_of(v);
    if (!n) continue;
    // A tenth number settles that this is no such matrix, so a huge array is not copied first.
    // Entries that are not numbers are skipped without being counted.
    if (m.size() == 9) return std::nullopt;
    m.push_back(*n);
  }
  if (m.size() == 6) return RnoteAffine{m[0], m[1], m[2], m[3], m[4], m[5]};
  // Leaves out indices 2, 5 and 8, the bottom row of the matrix. [1,0,0, 0,1,0, 50,60,1] becomes
  // {1,0,0,1,50,60}, a move by (50, 60).
  if (m.size() == 9) return RnoteAffine{m[0], m[1], m[3], m[4], m[6], m[7]};
  return std::nullopt;
}

// Reads the style from the enumeration's first entry, whatever its name. Missing colours stay
// empty, which the callers use to choose a fallback or to skip the stroke.
std::optional<RnoteStyle> convert_rnote_style(const JsonValue* value) {
  const JsonMember* variant = variant_of(value);
  if (variant == nullptr) return std::nullopt;
  const JsonValue& v = variant->value;
  RnoteStyle style;
  // This style gets an even width whatever curve its object may name.
  if (variant->key == "rough") {
    style.pressure_curve = "const";
  } else if (const JsonValue* curve = member(&v, "pressure_curve");
             curve != nullptr && curve->kind == JsonKind::String) {
    style.pressure_curve = curve->string;
  }
  // Widths below 0.1, negative ones included, are raised to 0.1; without a readable width the
  // default of RnoteStyle stays.
  if (std::optional<double> w = rnote_finite_number(v, "stroke_width")) style.stroke_width = std::max(*w, 0.1);
  style.stroke_color = parse_rnote_color(member(&v, "stroke_color"));
  style.fill_color = parse_rnote_color(member(&v, "fill_color"));
  return style;
}

// Returns points along a line, a quadratic or a cubic Bezier curve, depending on whether there are
// 0, 1 or 2 controls. The start is left out because callers already hold it, and the last point is
// the end.
std::vector<RnoteXY> sample_rnote_segment(std::span<const RnoteXY> controls, RnoteXY from, RnoteXY to) {
  if (controls.empty()) return {to};
  // Measures the polygon through the controls, which is at least as long as the curve itself.
  double length = 0.0;
  RnoteXY prev = from;
  for (const RnoteXY& c : controls) {
    length += std::hypot(c.x - prev.x, c.y - prev.y);
    prev = c;
  }
  length += std::hypot(to.x - prev.x, to.y - prev.y);
  // About one sample for every two units of length, from 1 to 32. From (0,0) over the control
  // (10,0) to (10,10) the polygon is 20 long and gives 10 samples.
  const uint64_t n = std::clamp<uint64_t>(saturate_u64(std::ceil(length * 0.5)), 1, 32);
  std::vector<RnoteXY> out;
  out.reserve(n);
  for (uint64_t k = 1; k <= n; ++k) {
    // At k = n, t is exactly 1 and u exactly 0, so the curve ends on its end point without a gap.
    const double t = static_cast<double>(k) / static_cast<double>(n), u = 1.0 - t;
    if (controls.size() == 1) {
      const RnoteXY c = controls[0];
      out.push_back({u * u * from.x + 2 * u * t * c.x + t * t * to.x, u * u * from.y + 2 * u * t * c.y + t * t * to.y});
    } else if (controls.size() == 2) {
      const RnoteXY c1 = controls[0], c2 = controls[1];
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      out.push_back({w0 * from.x + w1 * c1.x + w2 * c2.x + w3 * to.x, w0 * from.y + w1 * c1.y + w2 * c2.y + w3 * to.y});
    } else {
      // Three or more controls fit neither formula and give evenly spaced points on the straight
      // line.
      out.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
    }
  }
  return out;
}

// Gives one width for each pressure, in the same order. With a width of 4 and a pressure of 0.25,
// "sqrt" gives 2 and "pow2" gives 0.25; a curve name not listed here is linear and gives 1.
std::vector<double> apply_pressure_curve(std::span<const double> pressures, double width, std::string_view curve) {
  std::vector<double> out;
  out.reserve(pressures.size());
  for (const double p : pressures) {
    const double q = std::min(1.0, std::max(0.0, p));
    double f = q;
    if (curve == "sqrt")
      f = std::sqrt(q);
    else if (curve == "cbrt")
      f = std::cbrt(q);
    else if (curve == "pow2")
      f = q * q;
    else if (curve == "pow3")
      f = q * q * q;
    else if (curve == "const")
      f = 1.0;
    out.push_back(width * f);
  }
  return out;
}

// Corners of a rectangle given as half extents around its own centre and a transform. They run
// around the outline from (-hx, -hy). Callers rely on this order: 0 and 2 are opposite, 0 to 1 is
// the width and 0 to 3 the height.
std::optional<std::array<RnoteXY, 4>> rnote_rectangle_corners(const JsonValue& value) {
  const std::optional<RnoteXY> half = [&]() -> std::optional<RnoteXY> {
    const JsonValue* extents = member(member(&value, "cuboid"), "half_extents");
    return extents != nullptr ? parse_rnote_point(*extents) : std::nullopt;
  }();
  const std::optional<RnoteAffine> m = parse_rnote_affine(value);
  if (!half || !m) return std::nullopt;
  const double hx = half->x, hy = half->y;
  return std::array<RnoteXY, 4>{m->apply(-hx, -hy), m->apply(hx, -hy), m->apply(hx, hy), m->apply(-hx, hy)};
}

// Divides the colour channels by alpha with rounding, in place: 64 at alpha 128 becomes (64 * 255
// + 64) / 128 = 128. The cap at 255 catches channels larger than their alpha, which would not fit
// a byte.
void unpremultiply_rgba(std::span<uint8_t> bytes) {
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const unsigned a = bytes[i + 3];
    // Alpha 0 would divide by zero, and at 255 the division would change nothing.
    if (a == 0 || a == 255) continue;
    for (size_t k = 0; k < 3; ++k)
      bytes[i + k] = static_cast<uint8_t>(std::min((bytes[i + k] * 255u + a / 2) / a, 255u));
  }
}

// Flattens a pen stroke into one polyline with a width at each point. It gives none without a
// stroke colour, a start point or a segment array; an empty segment array still gives a single
// dot.
std::optional<RnoteElement> convert_rnote_brushstroke(const JsonValue& payload, bool highlighter_layer) {
  const std::optional<RnoteStyle> style = convert_rnote_style(member(&payload, "style"));
  if (!style || !style->stroke_color) return std::nullopt;
  const JsonValue* path = member(&payload, "path");
  const JsonValue* start = member(path, "start");
  const JsonValue* start_pos = member(start, "pos");
  const std::optional<RnoteXY> first = start_pos != nullptr ? parse_rnote_point(*start_pos) : std::nullopt;
  if (!first) return std::nullopt;
  std::vector<RnoteXY> points{*first};
  // start can be dereferenced here, since a readable first point means that the object holding it
  // exists. A missing pressure counts as 0.5.
  std::vector<double> pressures{rnote_finite_number(*start, "pressure").value_or(0.5)};
  RnoteXY prev = *first;
  double p_prev = pressures.back();
  const JsonValue* segments = member(path, "segments");
  if (segments == nullptr || !segments->is_array()) return std::nullopt;
  for (const JsonValue& segment : segments->array) {
    const JsonMember* kind = variant_of(&segment);
    if (kind == nullptr) continue;
    const JsonValue* end = member(&kind->value, "end");
    const JsonValue* end_pos = member(end, "pos");
    const std::optional<RnoteXY> to = end_pos != nullptr ? parse_rnote_point(*end_pos) : std::nullopt;
    // A segment without a readable end is left out, and the next one starts from the last good
    // point.
    if (!to) continue;
    const double p_end = rnote_finite_number(*end, "pressure").value_or(0.5);
    std::vector<RnoteXY> controls;
    // A control that cannot be read is not added, so a cubic with only one good control is sampled
    // as a quadratic, and one with none as a straight line.
    const auto control = [&](std::string_view key) {
      const JsonValue* c = member(&kind->value, key);
      if (c == nullptr) return;
      if (std::optional<RnoteXY> p = parse_rnote_point(*c)) controls.push_back(*p);
    };
    if (kind->key == "cubbez" || kind->key == "cubbezto") {
      control("cp1");
      control("cp2");
    } else if (kind->key == "quadbez" || kind->key == "quadbezto") {
      control("cp");
    }
    const std::vector<RnoteXY> samples = sample_rnote_segment(controls, prev, *to);
    const double n = static_cast<double>(samples.size());
    for (size_t k = 0; k < samples.size(); ++k) {
      points.push_back(samples[k]);
      // Pressure runs evenly from the last end to this one. From 0.2 to 0.6 over 4 samples it
      // takes 0.3, 0.4, 0.5 and 0.6.
      pressures.push_back(p_prev + (static_cast<double>(k + 1) / n) * (p_end - p_prev));
    }
    // The end itself, not its last sample, carries on to the next segment.
    prev = *to;
    p_prev = p_end;
  }
  RnotePolyline line;
  // Points and pressures were pushed in pairs, so the widths match the points one to one.
  line.widths = apply_pressure_curve(pressures, style->stroke_width, style->pressure_curve);
  line.points = std::move(points);
  line.color = *style->stroke_color;
  // Translucent ink counts as highlighter even when it lies on another layer.
  line.highlighter = line.color[3] < 0.99f || highlighter_layer;
  return line;
}

// Turns a geometric shape into polylines of constant width. The list is never empty: a shape that
// cannot be read gives a single RnoteSkipped, so it is still counted later.
std::vector<RnoteElement> convert_rnote_shape(const JsonValue& payload, bool highlighter_layer) {
  std::vector<RnoteElement> skipped{RnoteSkipped{}};
  const std::optional<RnoteStyle> style = convert_rnote_style(member(&payload, "style"));
  if (!style) return skipped;
  // A shape with a fill but no outline colour is drawn with an outline in the fill colour.
  const std::optional<Rgba> color = style->stroke_color ? style->stroke_color : style->fill_color;
  if (!color) return skipped;
  const JsonMember* shape = variant_of(member(&payload, "shape"));
  if (shape == nullptr) return skipped;
  const JsonValue& v = shape->value;
  const auto point = [&](std::string_view key) -> std::optional<RnoteXY> {
    const JsonValue* p = member(&v, key);
    return p != nullptr ? parse_rnote_point(*p) : std::nullopt;
  };
  std::vector<std::vector<RnoteXY>> lines;
  const std::string_view kind = shape->key;
  if (kind == "line") {
    const auto start = point("start"), end = point("end");
    if (!start || !end) return skipped;
    lines.push_back({*start, *end});
  } else if (kind == "rect") {
    const std::optional<std::array<RnoteXY, 4>> c = rnote_rectangle_corners(v);
    if (!c) return skipped;
    // The first corner is repeated to close the outline.
    lines.push_back({(*c)[0], (*c)[1], (*c)[2], (*c)[3], (*c)[0]});
  } else if (kind == "arrow") {
    const auto s = point("start"), t = point("tip");
    if (!s || !t) return skipped;
    const double dx = s->x - t->x, dy = s->y - t->y, len = std::hypot(dx, dy);
    // Infinite when start and tip coincide. The direction is then set to zero below, so both barbs
    // fall on the tip instead of becoming NaN.
    const double inv = 1.0 / len;
    const double ux = std::isfinite(inv) && inv > 0.0 ? dx * inv : 0.0,
                 uy = std::isfinite(inv) && inv > 0.0 ? dy * inv : 0.0;
    // The barbs are 40 % of the shaft, at most 20 units. An arrow from (0,0) to (100,0) has h =
    // 20, and head(0.5) lands near (82.4, -9.6).
    const double h = std::min(0.4 * len, 20.0);
    const auto head = [&](double phi) {
      return RnoteXY{t->x + h * (ux * std::cos(phi) - uy * std::sin(phi)),
                     t->y + h * (ux * std::sin(phi) + uy * std::cos(phi))};
    };
    lines.push_back({*s, *t});
    // Going barb, tip, barb makes the head one stroke, so an arrow gives two elements.
    lines.push_back({head(0.5), *t, head(-0.5)});
  } else if (kind == "ellipse") {
    const auto radii = point("radii");
    const std::optional<RnoteAffine> m = parse_rnote_affine(v);
    if (!radii || !m) return skipped;
    std::vector<RnoteXY> ring;
    ring.reserve(65);
    // 64 steps need 65 points, the last one back at the first to close the ring.
    for (int i = 0; i <= 64; ++i) {
      const double theta = i * 2.0 * M_PI / 64.0;
      ring.push_back(m->apply(radii->x * std::cos(theta), radii->y * std::sin(theta)));
    }
    lines.push_back(std::move(ring));
  } else if (kind == "quadbez" || kind == "cubbez") {
    const auto start = point("start"), end = point("end");
    if (!start || !end) return skipped;
    std::vector<RnoteXY> controls;
    // Collects whichever of the keys are present, in this order. Their number, not the name of the
    // shape, decides which curve is sampled.
    for (std::string_view key : {"cp", "cp1", "cp2"}) {
      if (auto c = point(key)) controls.push_back(*c);
    }
    // The sampler leaves out the start, so it is put in first.
    std::vector<RnoteXY> curve{*start};
    for (const RnoteXY& p : sample_rnote_segment(controls, *start, *end)) curve.push_back(p);
    lines.push_back(std::move(curve));
  } else if (kind == "polyline" || kind == "polygon") {
    const auto start = point("start");
    const JsonValue* path = member(&v, "path");
    if (!start || path == nullptr || !path->is_array()) return skipped;
    std::vector<RnoteXY> pts{*start};
    for (const RnoteXY& p : collect_rnote_points(*path)) pts.push_back(p);
    if (kind == "polygon") pts.push_back(*start);
    lines.push_back(std::move(pts));
  } else {
    return skipped;
  }
  const bool highlighter = (*color)[3] < 0.99f || highlighter_layer;
  // Only these kinds can take a fill. A fill colour on a line, an arrow, a curve or a polyline is
  // ignored, as is one with alpha 0.
  const bool closed = kind == "rect" || kind == "ellipse" || kind == "polygon";
  std::vector<RnoteElement> out;
  out.reserve(lines.size());
  for (std::vector<RnoteXY>& pts : lines) {
    RnotePolyline line = constant_width(std::move(pts), style->stroke_width, *color, highlighter);
    if (closed && style->fill_color && (*style->fill_color)[3] > 0.0f) line.fill = style->fill_color;
    out.push_back(std::move(line));
  }
  return out;
}

// Needs a style object, a text string and a transform, and gives none without them. Everything
// else has a fallback.
std::optional<RnoteElement> convert_rnote_textstroke(const JsonValue& payload) {
  const JsonValue* style = member(&payload, "text_style");
  const JsonValue* text = member(&payload, "text");
  if (style == nullptr || text == nullptr || text->kind != JsonKind::String) return std::nullopt;
  const std::optional<RnoteAffine> transform = parse_rnote_affine(payload);
  if (!transform) return std::nullopt;
  RnoteText out;
  out.text = text->string;
  out.transform = *transform;
  if (std::optional<double> size = rnote_finite_number(*style, "font_size")) out.font_size = std::max(*size, 1.0);
  const JsonValue* family = member(style, "font_family");
  // Only two families are told apart: a name that contains "mono" in any case, such as "DejaVu
  // Sans Mono", is fixed-width and the rest are not.
  out.mono = family != nullptr && family->kind == JsonKind::String && ascii_icontains(family->string, "mono");
  // A width of zero or less means no wrapping, the same as a missing one.
  if (std::optional<double> w = rnote_finite_number(*style, "max_width"); w && *w > 0.0) out.max_width = *w;
  out.color = parse_rnote_color(member(style, "color")).value_or(Rgba{0.0f, 0.0f, 0.0f, 1.0f});
  return out;
}

// Decodes a raw picture of four bytes a pixel. The byte count must match the stated size exactly,
// as convert_rnote_pages passes both on to the PNG writer.
std::optional<RnoteElement> convert_rnote_bitmapimage(const JsonValue& payload) {
  const JsonValue* image = member(&payload, "image");
  if (image == nullptr || !image->is_object()) return std::nullopt;
  const auto side = [&](std::string_view key) -> std::optional<uint32_t> {
    const std::optional<double> v = rnote_finite_number(*image, key);
    if (!v) return std::nullopt;
    // Clamped before the cast, which would be undefined for negative or too large doubles.
    // Fractions are cut off.
    return static_cast<uint32_t>(std::clamp(*v, 0.0, 4294967295.0));
  };
  const std::optional<uint32_t> width = side("pixel_width"), height = side("pixel_height");
  const JsonValue* data = image->find("data");
  if (!width || !height || data == nullptr || data->kind != JsonKind::String) return std::nullopt;
  // Base64 decodes to fewer bytes than its text: a larger picture cannot match, and is not decoded.
  const uint64_t need = uint64_t{*width} * uint64_t{*height} * 4;
  // Two 32-bit sides multiply without overflow in 64 bits, but the factor 4 can wrap. At
  // 2147483648 x 2147483648 need becomes 0, and dividing it back shows the mismatch.
  if (need / 4 != uint64_t{*width} * uint64_t{*height} || need > data->string.size()) return std::nullopt;
  std::optional<std::string> pixels = decode_base64(data->string);
  if (!pixels || pixels->size() != need) return std::nullopt;
  // PNG keeps colours not multiplied by alpha, so this comes before the pixels are stored.
  unpremultiply_rgba({reinterpret_cast<uint8_t*>(pixels->data()), pixels->size()});
  const JsonValue* rectangle = payload.find("rectangle");
  const std::optional<std::array<RnoteXY, 4>> corners =
      rectangle != nullptr ? rnote_rectangle_corners(*rectangle) : std::nullopt;
  if (!corners) return std::nullopt;
  return RnoteBitmap{std::move(*pixels), *corners, *width, *height};
}

// Only carries the SVG text along. Drawing waits for convert_rnote_pages, which knows how large
// the picture is on its page.
std::optional<RnoteElement> convert_rnote_vectorimage(const JsonValue& payload) {
  const JsonValue* svg = member(&payload, "svg_data");
  const JsonValue* rectangle = member(&payload, "rectangle");
  if (svg == nullptr || svg->kind != JsonKind::String || rectangle == nullptr) return std::nullopt;
  const std::optional<std::array<RnoteXY, 4>> corners = rnote_rectangle_corners(*rectangle);
  if (!corners) return std::nullopt;
  return RnoteVector{svg->string, *corners};
}

// Builds the whole document in memory without touching the disk. Errors are returned only for the
// file as a whole; a stroke that fails becomes an RnoteSkipped in its place in the order.
Result<RnoteDocument, std::string> parse_rnote_document(std::string_view json) {
  RnoteDocument doc;
  if (json_values_bound(json) > kMaxJsonValues) return make_error(std::string(tr("Die Datei ist zu groß")));
  Result<JsonValue, JsonError> parsed = parse_json_value(json);
  if (!parsed || !non_empty_object(&*parsed)) return make_error(not_rnote());
  const JsonValue& top = *parsed;
  const JsonValue* version = top.find("version");
  if (version == nullptr || version->kind != JsonKind::String) return make_error(not_rnote());
  const std::optional<std::array<uint64_t, 3>> v = parse_semver(version->string);
  // Compares number by number, not as text: 0.5.9 is older than 0.5.10, while 0.5.10 itself and
  // 0.13.0 are accepted.
  if (!v || std::lexicographical_compare(v->begin(), v->end(), std::begin(kOldestVersion), std::end(kOldestVersion))) {
    return make_error(
        format_named(tr("Rnote-Datei zu alt ({version}): bitte in einem aktuellen Rnote öffnen und neu speichern"),
                     {{"version", version->string}}));
  }
  const JsonValue* data = top.find("data");
  const JsonValue* snapshot = non_empty_object(data) ? data->find("engine_snapshot") : nullptr;
  const JsonValue* document = non_empty_object(snapshot) ? snapshot->find("document") : nullptr;
  if (document == nullptr) return make_error(not_rnote());

  // Settings: those of "config", or the document's own.
  const JsonValue* config = member(document, "config");
  if (config == nullptr || !config->is_object()) config = document;
  const JsonValue* format = member(config, "format");
  const auto setting = [](const JsonValue* object, std::string_view key) {
    return object != nullptr ? rnote_finite_number(*object, key) : std::nullopt;
  };
  // Read before the format, whose A4 fallback depends on it. A dpi of zero or less is ignored,
  // since later steps divide by it.
  if (std::optional<double> dpi = setting(format, "dpi"); dpi && *dpi > 0.0) doc.dpi = *dpi;
  // Falls back to A4 in pixels, about 793.7 x 1122.5 at 96 dpi. The minimum of 1 keeps the
  // divisions in rnote_page_grid away from zero.
  doc.format_width = std::max(setting(format, "width").value_or(210.0 * doc.dpi / 25.4), 1.0);
  doc.format_height = std::max(setting(format, "height").value_or(297.0 * doc.dpi / 25.4), 1.0);
  if (const JsonValue* pattern = member(member(config, "background"), "pattern");
      pattern != nullptr && pattern->kind == JsonKind::String) {
    const std::string& p = pattern->string;
    if (p == "grid" || p == "isometric_grid")
      doc.background = Background::Grid5mm;
    else if (p == "lines")
      doc.background = Background::Lined;
    else if (p == "dots" || p == "isometric_dots")
      doc.background = Background::DotGrid;
  }
  if (const JsonValue* layout = member(config, "layout"); layout != nullptr && layout->kind == JsonKind::String) {
    // Any other layout name is treated as paged.
    doc.endless = layout->string == "infinite" || layout->string == "semi_infinite";
  }
  if (std::optional<Rgba> paper = parse_rnote_color(member(member(config, "background"), "color"))) {
    // Weighted brightness of the paper: a grey of 0.2 gives 0.2 and counts as dark. Paper less
    // than half opaque does not, and what counts as dark is kept fully opaque.
    const float luminance = 0.2126f * (*paper)[0] + 0.7152f * (*paper)[1] + 0.0722f * (*paper)[2];
    if ((*paper)[3] >= 0.5f && luminance < 0.5f) doc.dark_paper = Rgba{(*paper)[0], (*paper)[1], (*paper)[2], 1.0f};
  }
  // Position and extent come from the document object itself, even when the other settings were
  // found in "config".
  doc.x = setting(document, "x").value_or(0.0);
  doc.y = setting(document, "y").value_or(0.0);
  doc.width = setting(document, "width").value_or(doc.format_width);
  doc.height = setting(document, "height").value_or(doc.format_height);

  const JsonValue* slots = snapshot->find("stroke_components");
  if (slots == nullptr || !slots->is_array()) return make_error(not_rnote());
  const JsonValue* chrono = snapshot->find("chrono_components");
  // The drawing order is optional: without it the strokes keep the order of their slots and none
  // is on the highlighter layer.
  if (chrono != nullptr && !chrono->is_array()) chrono = nullptr;

  // All elements of one stroke share a key, so an arrow's shaft and head stay next to each other
  // after sorting.
  struct Group {
    uint64_t key = 0;
    std::vector<RnoteElement> elements;
  };
  std::vector<Group> groups;
  for (size_t i = 0; i < slots->array.size(); ++i) {
    const JsonValue* value = member(&slots->array[i], "value");
    // Empty slots hold no stroke and are passed over without being counted as skipped.
    if (value == nullptr || value->is_null()) continue;
    // The slot index is the sort key unless a "t" replaces it below.
    Group group{i, {}};
    bool highlighter = false;
    // Entry i of the chrono list belongs to stroke slot i; the list may be shorter.
    if (chrono != nullptr && i < chrono->array.size()) {
      if (const JsonValue* c = member(&chrono->array[i], "value"); c != nullptr && c->is_object()) {
        if (const JsonValue* t = c->find("t");
            t != nullptr && t->kind == JsonKind::Number && t->number.kind == JsonNumber::Kind::PosInt) {
          group.key = t->number.u;
        }
        const JsonValue* layer = c->find("layer");
        highlighter =
            layer != nullptr && layer->kind == JsonKind::String && ascii_iequals(layer->string, "highlighter");
      }
    }
    const JsonMember* kind = variant_of(value);
    std::optional<RnoteElement> one;
    if (kind == nullptr) {
    } else if (kind->key == "brushstroke") {
      one = convert_rnote_brushstroke(kind->value, highlighter);
    } else if (kind->key == "shapestroke") {
      group.elements = convert_rnote_shape(kind->value, highlighter);
    } else if (kind->key == "textstroke") {
      one = convert_rnote_textstroke(kind->value);
    } else if (kind->key == "bitmapimage") {
      one = convert_rnote_bitmapimage(kind->value);
    } else if (kind->key == "vectorimage") {
      one = convert_rnote_vectorimage(kind->value);
    }
    // Reached with an empty list by every kind but shapes. A stroke of an unknown kind, or one
    // that failed to convert, gets its placeholder here.
    if (group.elements.empty()) group.elements.push_back(one ? std::move(*one) : RnoteElement{RnoteSkipped{}});
    groups.push_back(std::move(group));
  }
  // Later strokes cover earlier ones, so the order must be kept; being stable, the sort leaves
  // strokes with equal keys in slot order.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.key < b.key; });
  for (Group& g : groups) {
    for (RnoteElement& e : g.elements) doc.elements.push_back(std::move(e));
  }
  return doc;
}

// Works out the page size, the scale from Rnote pixels to page units, and how many format pages
// the document covers.
RnotePageGrid rnote_page_grid(const RnoteDocument& doc) {
  RnotePageGrid grid;
  if (doc.endless) {
    grid.width = kEndlessPageSize[0];
    grid.height = kEndlessPageSize[1];
    grid.offset_x = kEndlessOffsetX;
    grid.offset_y = kEndlessOffsetY;
    // 254 units to the inch makes a unit a tenth of a millimetre; at 96 dpi a pixel is about 2.65
    // units. Columns, rows, origin and step keep their defaults on this path.
    grid.scale = static_cast<float>(254.0 / doc.dpi);
    return grid;
  }
  // Pixels to points at 72 to the inch: 793.7 pixels at 96 dpi are about 595.3 points.
  const float px = static_cast<float>(doc.format_width / doc.dpi * 72.0);
  const float py = static_cast<float>(doc.format_height / doc.dpi * 72.0);
  const float pcx = std::fmax(px, 1.0f), pcy = std::fmax(py, 1.0f);
  const PageFrame frame = fit_page(pcx, pcy);
  grid.width = frame.width;
  grid.height = frame.height;
  grid.offset_x = frame.offset_x;
  // Pixels to points, then points to page units. The two ratios differ only when a side was raised
  // to 1 point above, and the smaller one keeps both sides within the page.
  grid.scale = static_cast<float>(72.0 / doc.dpi) * std::fmin(pcx * frame.scale / px, pcy * frame.scale / py);
  // The 0.01 forgives rounding in the file: an extent of 2.0001 pages gives 2 columns, not a
  // nearly empty third.
  const uint64_t cols =
      std::clamp<uint64_t>(saturate_u64(std::ceil(doc.width / doc.format_width - 0.01)), 1, kMaxRnotePages);
  // Columns are settled first and rows get what is left of the limit. With 3 columns at most 666
  // rows fit, 1998 pages. As cols is at most 2000, the upper bound stays at 1 or more.
  const uint64_t rows =
      std::clamp<uint64_t>(saturate_u64(std::ceil(doc.height / doc.format_height - 0.01)), 1, kMaxRnotePages / cols);
  grid.cols = static_cast<uint32_t>(cols);
  grid.rows = static_cast<uint32_t>(rows);
  grid.origin = {doc.x, doc.y};
  grid.step = {doc.format_width, doc.format_height};
  return grid;
}

// Page index, counted row by row. With 2 columns, a point in the third row and second column is on
// page 2 * 2 + 1 = 5.
uint32_t rnote_page_of(const RnotePageGrid& grid, RnoteXY point) {
  if (grid.cols * grid.rows <= 1) return 0;
  const auto cell = [](double at, double origin, double step, uint32_t count) {
    // Points left of or above the document saturate to cell 0 and those beyond it go to the last
    // cell, so each element gets an existing page.
    const uint64_t i = saturate_u64(std::floor((at - origin) / step));
    return static_cast<uint32_t>(std::min<uint64_t>(i, count - 1));
  };
  return cell(point.y, grid.origin.y, grid.step.y, grid.rows) * grid.cols +
         cell(point.x, grid.origin.x, grid.step.x, grid.cols);
}

// Bounds of what is drawn, in Rnote pixels. Lines are widened by half their largest finite width.
// Texts give none, as their size is not known before layout.
std::optional<RnoteBox> rnote_element_box(const RnoteElement& element) {
  // Starts inside out, so the first point sets all four sides, and a box that took no point fails
  // the test at the end.
  RnoteBox box{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  const auto take = [&](const RnoteXY& p, double margin) {
    box.min.x = std::fmin(box.min.x, p.x - margin), box.min.y = std::fmin(box.min.y, p.y - margin);
    box.max.x = std::fmax(box.max.x, p.x + margin), box.max.y = std::fmax(box.max.y, p.y + margin);
  };
  if (const auto* line = std::get_if<RnotePolyline>(&element)) {
    double widest = 0.0;
    for (const double w : line->widths) {
      if (std::isfinite(w)) widest = std::fmax(widest, w);
    }
    for (const RnoteXY& p : line->points) take(p, widest * 0.5);
  } else if (const auto* bitmap = std::get_if<RnoteBitmap>(&element)) {
    for (const RnoteXY& p : bitmap->corners) take(p, 0.0);
  } else if (const auto* vector = std::get_if<RnoteVector>(&element)) {
    for (const RnoteXY& p : vector->corners) take(p, 0.0);
  }
  if (!(box.min.x <= box.max.x) || !(box.min.y <= box.max.y)) return std::nullopt;
  return box;
}

// The move that brings a box into a page, each axis on its own. On a page from 0 to 100, a box
// from 95 to 105 gives -5 and one from -3 to 10 gives 3. Since the box fits, mending one side
// cannot push it over the other.
RnoteXY rnote_shift_into(const RnoteBox& box, RnoteXY origin, RnoteXY size) {
  const auto along = [](double lo, double hi, double start, double length) {
    if (!(hi - lo <= length)) return 0.0;  // too large for the page (or not a number): left as it is
    if (hi > start + length) return start + length - hi;
    if (lo < start) return start - lo;
    return 0.0;
  };
  return {along(box.min.x, box.max.x, origin.x, size.x), along(box.min.y, box.max.y, origin.y, size.y)};
}

// Runs in a fixed order: empty pages, then the dark paper, then the elements, because later
// strokes lie on top. It has no error result; what fails is left out and shows up in the notes or
// the counts.
ConvertedPages convert_rnote_pages(const RnoteDocument& doc, const fs::path& assets, const TextLayouter& layouter) {
  const RnotePageGrid grid = rnote_page_grid(doc);
  const uint32_t count = grid.cols * grid.rows;
  ConvertedPages out;
  out.pages.resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    PageData& page = out.pages[k];
    page.format_version = 9;
    page.id = k + 1;
    page.background = doc.background;
    // A size is recorded only when it differs from A4.
    if (grid.width != kA4PageSize[0] || grid.height != kA4PageSize[1]) page.size = PageSize{grid.width, grid.height};
  }
  if (doc.endless) out.layout = Layout::Endless;
  // Runs on across all pages, so a stroke id is unique in the whole notebook.
  uint64_t next_id = 1;
  if (doc.dark_paper) {
    // The paper as the document had it, as a picture of its colour below everything else of
    // the page (the format page of a paged document, the document's extent on an endless one):
    // the canvas and the exports draw pictures, so the light ink stays visible everywhere.
    const Rgba& c = *doc.dark_paper;
    const uint8_t pixel[4] = {static_cast<uint8_t>(std::lround(c[0] * 255.0f)),
                              static_cast<uint8_t>(std::lround(c[1] * 255.0f)),
                              static_cast<uint8_t>(std::lround(c[2] * 255.0f)), 255};
    // A single pixel is enough, as it is stretched to the corners given below. It is stored once
    // and all pages refer to the same asset.
    Result<StoredPicture, AssetImageError> paper = store_rgba_as_png(assets, 1, 1, {pixel, 4});
    if (!paper) out.notes.push_back("Dark paper left out: " + paper.error().display());
    for (uint32_t k = 0; paper && k < count; ++k) {
      // Top left of page k in Rnote pixels, using the same row-by-row order as rnote_page_of.
      const RnoteXY origin{grid.origin.x + (k % grid.cols) * grid.step.x, grid.origin.y + (k / grid.cols) * grid.step.y};
      const RnoteXY from = doc.endless ? RnoteXY{doc.x, doc.y} : origin;
      const RnoteXY to = doc.endless ? RnoteXY{doc.x + doc.width, doc.y + doc.height}
                                     : RnoteXY{origin.x + doc.format_width, origin.y + doc.format_height};
      const auto map = [&](double x, double y) {
        return Vec2{grid.offset_x + static_cast<float>(x - origin.x) * grid.scale,
                    grid.offset_y + static_cast<float>(y - origin.y) * grid.scale};
      };
      out.pages[k].strokes.push_back(picture_stroke(
          next_id++, paper->name, {map(from.x, from.y), map(to.x, from.y), map(to.x, to.y), map(from.x, to.y)}));
    }
  }
  uint64_t svg_left_out = 0;
  for (const RnoteElement& element : doc.elements) {
    // Ends the loop early and returns the pages as far as they are filled.
    if (import_cancelled()) break;
    // Every element goes whole to the page that holds its reference point (the middle of its
    // points or of its picture; a text's origin).
    std::optional<RnoteXY> reference;
    if (const auto* line = std::get_if<RnotePolyline>(&element)) {
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (const RnoteXY& p : line->points) {
        x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y), x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
      }
      if (!line->points.empty()) reference = RnoteXY{(x0 + x1) * 0.5, (y0 + y1) * 0.5};
    } else if (const auto* text = std::get_if<RnoteText>(&element)) {
      reference = RnoteXY{text->transform.e, text->transform.f};
    } else if (const auto* bitmap = std::get_if<RnoteBitmap>(&element)) {
      // Opposite corners, so their midpoint is the centre even when the picture is rotated.
      reference = RnoteXY{(bitmap->corners[0].x + bitmap->corners[2].x) * 0.5,
                          (bitmap->corners[0].y + bitmap->corners[2].y) * 0.5};
    } else if (const auto* vector = std::get_if<RnoteVector>(&element)) {
      reference = RnoteXY{(vector->corners[0].x + vector->corners[2].x) * 0.5,
                          (vector->corners[0].y + vector->corners[2].y) * 0.5};
    }
    // Catches the RnoteSkipped placeholders of the parser as well as lines without points.
    if (!reference) {
      ++out.skipped;
      continue;
    }
    const uint32_t k = rnote_page_of(grid, *reference);
    RnoteXY origin{grid.origin.x + (k % grid.cols) * grid.step.x, grid.origin.y + (k / grid.cols) * grid.step.y};
    if (!doc.endless) {
      // The page holds the element's middle, so most of it; what hangs over an edge is moved
      // in, so that nothing that fits on a page is cut off.
      if (const std::optional<RnoteBox> box = rnote_element_box(element)) {
        const RnoteXY shift = rnote_shift_into(*box, origin, grid.step);
        // The element itself is not changed; moving the origin the other way has the same effect.
        // A shift of -5 raises the origin by 5, and map then gives positions 5 pixels further
        // left.
        origin.x -= shift.x;
        origin.y -= shift.y;
      }
    }
    const float s = grid.scale;
    const auto map = [&](RnoteXY p) {
      return Vec2{grid.offset_x + static_cast<float>(p.x - origin.x) * s,
                  grid.offset_y + static_cast<float>(p.y - origin.y) * s};
    };
    const auto map_corners = [&](const std::array<RnoteXY, 4>& c) {
      return std::array<Vec2, 4>{map(c[0]), map(c[1]), map(c[2]), map(c[3])};
    };
    // Taken before a picture is stored, so one that fails leaves a gap in the ids but no
    // duplicate.
    const uint64_t id = next_id++;
    std::vector<StrokeData>& strokes = out.pages[k].strokes;
    if (const auto* line = std::get_if<RnotePolyline>(&element)) {
      std::vector<Vec2> points;
      std::vector<float> widths;
      points.reserve(line->points.size());
      widths.reserve(line->widths.size());
      for (const RnoteXY& p : line->points) points.push_back(map(p));
      for (const double w : line->widths) widths.push_back(static_cast<float>(w) * s);
      const WidthPressures wp = pressures_from_widths(widths);
      if (line->fill) {
        // Filled outlines come from constant_width, where all widths are equal, so the first
        // stands for the whole line.
        const float width = widths.empty() ? 0.0f : widths.front();
        strokes.push_back(build_import_filled_stroke(id, line->color, line->highlighter, points, width, *line->fill));
      } else {
        strokes.push_back(build_import_stroke(id, line->color, line->highlighter, points, wp.width, wp.pressures));
      }
    } else if (const auto* text = std::get_if<RnoteText>(&element)) {
      const RnoteAffine& t = text->transform;
      const Vec2 at = map({t.e, t.f});
      // The translation is already in the mapped position, so only the linear part goes along,
      // without the page scale. That scale is applied to the font size and the wrap width instead.
      strokes.push_back(build_import_text_stroke(
          layouter, id, text->text, text->mono ? FontFamily::Mono : FontFamily::Sans,
          {static_cast<float>(t.a), static_cast<float>(t.b), static_cast<float>(t.c), static_cast<float>(t.d)},
          static_cast<float>(text->font_size) * s, at.x, at.y, static_cast<float>(text->max_width.value_or(0.0)) * s,
          text->max_width.has_value(), text->color));
    } else if (const auto* bitmap = std::get_if<RnoteBitmap>(&element)) {
      // Pictures wider or higher than the asset limit are scaled down as they are stored.
      const auto* bytes = reinterpret_cast<const uint8_t*>(bitmap->pixels.data());
      Result<StoredPicture, AssetImageError> stored =
          store_rgba_as_png(assets, bitmap->width, bitmap->height, {bytes, bitmap->pixels.size()});
      if (!stored) {
        out.notes.push_back("Picture left out: " + stored.error().display());
        count_skipped(out, SkippedKind::Picture);
        continue;
      }
      strokes.push_back(picture_stroke(id, stored->name, map_corners(bitmap->corners)));
    } else if (const auto* vector = std::get_if<RnoteVector>(&element)) {
      // Drawn at the size its box has on the page, then stored like any picture.
      const std::array<Vec2, 4> corners = map_corners(vector->corners);
      // Edge lengths rather than differences of coordinates, so a rotated picture is drawn at its
      // full size.
      const float w = std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y);
      const float h = std::hypot(corners[3].x - corners[0].x, corners[3].y - corners[0].y);
      std::optional<SvgPicture> picture = render_svg_picture(vector->svg, w, h);
      std::optional<std::string> stored;
      if (picture) {
        auto png = store_rgba_as_png(assets, picture->width, picture->height, {picture->rgba.data(), picture->rgba.size()});
        if (png) stored = png->name;
      }
      // Covers both an SVG that could not be drawn and a PNG that could not be stored. They share
      // one note at the end instead of one each.
      if (!stored) {
        ++svg_left_out;
        count_skipped(out, SkippedKind::Picture);
        continue;
      }
      strokes.push_back(picture_stroke(id, *stored, corners));
    }
  }
  if (svg_left_out > 0) out.notes.push_back(std::to_string(svg_left_out) + " SVG picture(s) left out: not drawable");
  // The first id not yet used.
  out.next_stroke_id = next_id;
  return out;
}

// Reads, parses and converts one file. Errors in reading or parsing are returned before
// finish_import runs, so a file that is no Rnote document stops here.
Result<ImportedNotebook, std::string> import_rnote(const fs::path& root, std::string_view title, const fs::path& path,
                                                   const TextLayouter& layouter) {
  // Declared outside the block so that the parsed document outlives the file text it came from.
  std::optional<RnoteDocument> doc;
  {
    // The file's bytes and its JSON tree go before the folder is made.
    Result<std::string, std::string> file = read_whole_import_file(path);
    if (!file) return make_error(std::move(file).error());
    Result<std::string, std::string> json = read_import_file(*file);
    if (!json) return make_error(std::move(json).error());
    // Swapping with an empty string gives the memory back, which clear() need not do. The raw file
    // is thus gone before parsing builds its tree.
    std::string().swap(*file);
    Result<RnoteDocument, std::string> parsed = parse_rnote_document(*json);
    if (!parsed) return make_error(std::move(parsed).error());
    doc = std::move(*parsed);
  }
  // The conversion runs inside the callback because it needs the assets folder for its pictures.
  return finish_import(root, title, layouter, [&](const fs::path& assets) -> Result<ConvertedPages, std::string> {
    return convert_rnote_pages(*doc, assets, layouter);
  });
}

}  // namespace tavrin
