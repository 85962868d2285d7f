/*
 * Turns pen strokes into text, one text line at a time. grouped sorts the strokes into lines,
 * rasterize_line scales a line into a small grey image, recognise_line runs that through the
 * network, and ctc_decode turns the scores into characters; recognise_strokes drives these steps
 * and joins the results. Lines hold pointers into the caller's stroke vector, so that vector must
 * stay alive and unchanged while they are in use.
 */
#include "ocr/line_recognition.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"
#include "base/text.h"

namespace tavrin {

namespace {

constexpr float kOverlapThreshold = 0.3f;
constexpr float kCentreTolerance = 0.2f;
constexpr float kCentreBonus = 0.5f;
constexpr float kLeastMedianHeight = 10.0f;
constexpr float kSmallLine = 0.45f;
constexpr float kHorizontalReach = 0.6f;
constexpr float kVerticalReach = 0.75f;
constexpr float kTargetInkHeight = 40.0f;
constexpr float kWidestContent = 2040.0f;
constexpr int kMinWidth = 48;
constexpr int kMaxWidth = 2048;
constexpr int kMargin = 4;

// A text line being built: its strokes, not owned, and the box around them. widen must go with
// each added stroke, since matching looks at the box alone.
struct Line {
  std::vector<const Stroke*> strokes;
  float y0, y1, x0, x1;
  float centre() const { return (y0 + y1) / 2.0f; }
  float height() const { return fmax_nan(y1 - y0, 1.0f); }
};

void widen(Line& line, float x0, float y0, float x1, float y1) {
  line.x0 = fmin_nan(line.x0, x0);
  line.y0 = fmin_nan(line.y0, y0);
  line.x1 = fmax_nan(line.x1, x1);
  line.y1 = fmax_nan(line.y1, y1);
}

float box_centre(const Stroke* s) { return (s->bbox[1] + s->bbox[3]) / 2.0f; }

// Works in two passes: each stroke first joins the line it fits best or opens a new one, then
// lines much lower than the middle height, such as a lone dot, are folded into a taller neighbour.
std::vector<Line> grouped(const std::vector<Stroke>& strokes) {
  std::vector<const Stroke*> order;
  for (const Stroke& s : strokes)
    if (is_handwriting_stroke(s)) order.push_back(&s);
  // Strokes are placed from the top down, since each one is compared just with lines opened before
  // it. Equal centres go left to right.
  std::stable_sort(order.begin(), order.end(), [](const Stroke* a, const Stroke* b) {
    const float ca = box_centre(a), cb = box_centre(b);
    if (total_less(ca, cb)) return true;
    if (total_less(cb, ca)) return false;
    return total_less(a->bbox[0], b->bbox[0]);
  });

  std::vector<Line> lines;
  for (const Stroke* s : order) {
    const float sy0 = s->bbox[1], sy1 = s->bbox[3];
    const float hs = fmax_nan(sy1 - sy0, 1.0f), cs = (sy0 + sy1) / 2.0f;
    int best = -1;
    float best_score = 0.0f;
    for (size_t k = 0; k < lines.size(); ++k) {
      const Line& l = lines[k];
      const float hl = l.height();
      // The shared height as a part of the smaller height. A stroke from 10 to 30 against a line
      // from 20 to 60 shares 10 of 20, so 0.5; its centre 20 also lies within 12 to 68, and the
      // score becomes 1.0.
      const float overlap = fmax_nan(fmin_nan(sy1, l.y1) - fmax_nan(sy0, l.y0), 0.0f) / fmax_nan(fmin_nan(hs, hl), 1.0f);
      const bool inside = l.y0 - kCentreTolerance * hl <= cs && cs <= l.y1 + kCentreTolerance * hl;
      // Written as a negated >= so that a NaN overlap counts as no match.
      if (!inside && !(overlap >= kOverlapThreshold)) continue;
      const float score = overlap + (inside ? kCentreBonus : 0.0f);
      if (best < 0 || score > best_score) {
        best = int(k);
        best_score = score;
      }
    }
    if (best < 0) {
      lines.push_back(Line{{s}, sy0, sy1, s->bbox[0], s->bbox[2]});
    } else {
      lines[size_t(best)].strokes.push_back(s);
      widen(lines[size_t(best)], s->bbox[0], sy0, s->bbox[2], sy1);
    }
  }

  if (lines.size() >= 2) {
    std::vector<float> heights;
    for (const Line& l : lines) heights.push_back(l.height());
    std::sort(heights.begin(), heights.end(), [](float a, float b) { return total_less(a, b); });
    // For an even count this takes the upper of the two middle heights. Heights 4, 30 and 40 give
    // h = 30, and lines below 13.5 count as small. h stays fixed while lines merge.
    const float h = fmax_nan(heights[heights.size() / 2], kLeastMedianHeight);
    auto small = [&](const Line& l) { return l.height() < kSmallLine * h; };
    size_t i = 0;
    while (i < lines.size()) {
      const Line& l = lines[i];
      if (!small(l)) {
        ++i;
        continue;
      }
      int chosen = -1;
      float nearest = 0.0f;
      for (size_t k = 0; k < lines.size(); ++k) {
        const Line& m = lines[k];
        if (k == i || small(m)) continue;
        // With h = 30 the boxes may lie up to 18 apart sideways and, below, up to 22.5 apart in
        // height; boxes that overlap vertically have a gap of 0.
        if (!(m.x0 <= l.x1 + kHorizontalReach * h && m.x1 >= l.x0 - kHorizontalReach * h)) continue;
        const float gap = fmax_nan(fmax_nan(l.y0 - m.y1, m.y0 - l.y1), 0.0f);
        if (!(gap <= kVerticalReach * h)) continue;
        const float distance = std::fabs(m.centre() - l.centre());
        if (chosen < 0 || distance < nearest) {
          chosen = int(k);
          nearest = distance;
        }
      }
      if (chosen < 0) {
        ++i;
        continue;
      }
      Line& m = lines[size_t(chosen)];
      // Box and strokes must be copied before the erase, which ends the life of l's line. The
      // erase also moves the next line to index i, so i is not advanced.
      widen(m, l.x0, l.y0, l.x1, l.y1);
      m.strokes.insert(m.strokes.end(), l.strokes.begin(), l.strokes.end());
      lines.erase(lines.begin() + std::ptrdiff_t(i));
    }
  }

  // Merging has widened boxes and appended strokes at the end, so both orders are made anew.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return total_less(a.centre(), b.centre()); });
  for (Line& l : lines)
    std::stable_sort(l.strokes.begin(), l.strokes.end(),
                     [](const Stroke* a, const Stroke* b) { return total_less(a->bbox[0], b->bbox[0]); });
  return lines;
}

Result<std::string, std::string> recognise_line(OcrModel& model, const std::vector<const Stroke*>& strokes) {
  const LineImage image = rasterize_line(strokes);
  const size_t plane = image.pixels.size();
  std::vector<float> data(plane * 3);
  // The network input is three equal planes, one after the other, with values from -1 to 1: paper
  // 1 stays 1, full ink 0 becomes -1, and 0.25 becomes -0.5.
  for (size_t k = 0; k < plane; ++k) data[k] = data[plane + k] = data[2 * plane + k] = 2.0f * image.pixels[k] - 1.0f;
  const onnx::Tensor input = onnx::float_tensor({1, 3, kLineImageHeight, image.width}, std::move(data));
  if (!model.plan.state) return make_error(std::string("ONNX-Inferenz fehlgeschlagen: kein Plan geladen"));
  if (Status<std::string> ran = onnx::run_plan(model.plan, input); !ran)
    return make_error("ONNX-Inferenz fehlgeschlagen: " + ran.error());
  if (onnx::output_count(model.plan) == 0) return make_error(std::string("ONNX-Modell lieferte keine Ausgabe"));
  const onnx::Tensor& out = onnx::plan_output(model.plan, 0);
  if (out.shape.size() != 3 || out.shape[0] != 1) return make_error("Unerwartete ONNX-Ausgabeform: " + onnx::shape_text(out.shape));
  if (!out.is_float())
    return make_error(std::string("ONNX-Ausgabe kein f32-Tensor: ") + "Elementtyp " + onnx::dtype_name(out.type) + ", verlangt f32");
  const int64_t steps = out.shape[1], classes = out.shape[2];
  // Dividing the value count avoids the product steps * classes, which could overflow. Too few
  // values read as an empty line, so ctc_decode stays within the data.
  if (steps == 0 || classes == 0 || int64_t(out.f.size()) / classes < steps) return std::string();
  return ctc_decode(out.f, steps, classes, model.chars);
}

}  // namespace

bool is_handwriting_stroke(const Stroke& stroke) {
  return stroke.tool == StrokeTool::Pen && !stroke.shape && !stroke.image && !stroke.text && !stroke.points.empty();
}

bool is_handwriting_record(const StrokeData& s) {
  return s.tool == StrokeTool::Pen && !s.shape && !s.image && !s.text && !s.samples.empty();
}

std::vector<std::vector<const Stroke*>> group_lines(const std::vector<Stroke>& strokes) {
  std::vector<std::vector<const Stroke*>> out;
  for (Line& l : grouped(strokes)) out.push_back(std::move(l.strokes));
  return out;
}

void rasterize_segment(std::vector<float>& image, int width, float x0, float y0, float x1, float y1, float radius) {
  if (width <= 0 || image.size() < size_t(width) * kLineImageHeight) return;
  // Coverage is already 0 at radius + 0.5, so the extra pixel leaves no soft edge out.
  const float reach = radius + 1.0f;
  // Saturating casts: a far-off or NaN coordinate gives an empty range, never a wild index.
  const int c0 = std::max(saturating_cast<int>(std::floor(fmin_nan(x0, x1) - reach)), 0);
  const int c1 = std::min(saturating_cast<int>(std::ceil(fmax_nan(x0, x1) + reach)), width - 1);
  const int r0 = std::max(saturating_cast<int>(std::floor(fmin_nan(y0, y1) - reach)), 0);
  const int r1 = std::min(saturating_cast<int>(std::ceil(fmax_nan(y0, y1) + reach)), kLineImageHeight - 1);
  const float dx = x1 - x0, dy = y1 - y0;
  const float len2 = dx * dx + dy * dy;
  for (int i = r0; i <= r1; ++i)
    for (int j = c0; j <= c1; ++j) {
      const float px = float(j) + 0.5f, py = float(i) + 0.5f;
      float d;
      // A segment of almost no length is treated as a point, because the projection below divides
      // by len2.
      if (len2 < 0.000001f) {
        d = std::hypot(px - x0, py - y0);
      } else {
        // t is the nearest place on the segment, 0 at its start and 1 at its end; the clamp gives
        // round ends.
        const float t = clamp_f(((px - x0) * dx + (py - y0) * dy) / len2, 0.0f, 1.0f);
        d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
      }
      if (!(d < reach)) continue;
      // With radius 2, a distance of 1.5 gives coverage 1, 2.0 gives 0.5 and 2.5 gives 0.
      const float coverage = std::min(std::max(radius + 0.5f - d, 0.0f), 1.0f);
      float& v = image[size_t(i) * size_t(width) + size_t(j)];
      // Keeping the darker value stops the joints between segments from adding up.
      v = std::min(v, 1.0f - coverage);
    }
}

LineImage rasterize_line(const std::vector<const Stroke*>& line) {
  float minx = NAN, miny = NAN, maxx = NAN, maxy = NAN;
  for (const Stroke* s : line)
    for (const StrokePoint& p : s->points) {
      minx = fmin_nan(minx, p.x);
      miny = fmin_nan(miny, p.y);
      maxx = fmax_nan(maxx, p.x);
      maxy = fmax_nan(maxy, p.y);
    }
  const float wd = fmax_nan(maxx - minx, 1.0f), ht = fmax_nan(maxy - miny, 1.0f);
  float s = kTargetInkHeight / ht;
  const int64_t n = saturating_cast<int64_t>(std::ceil(wd * s)) + 2 * kMargin;
  if (n > kMaxWidth) s = kWidestContent / wd;
  int width = int(std::clamp<int64_t>(n, kMinWidth, kMaxWidth));
  // Rounding up cannot pass kMaxWidth, as 2048 is itself a multiple of 8.
  width = (width + 7) / 8 * 8;
  const float ox = float(kMargin) - minx * s;
  // Centres the ink vertically: 40 pixels of ink in 48 leave 4 above and 4 below.
  const float oy = (float(kLineImageHeight) - ht * s) / 2.0f - miny * s;
  LineImage image{width, std::vector<float>(size_t(width) * kLineImageHeight, 1.0f)};
  for (const Stroke* st : line) {
    const float r = std::min(std::max(st->width * 0.5f * s, 1.0f), 2.2f);
    const std::vector<StrokePoint>& pts = st->points;
    // The loop below starts at the second point and would draw nothing for a lone dot.
    if (pts.size() == 1) {
      const float x = pts[0].x * s + ox, y = pts[0].y * s + oy;
      rasterize_segment(image.pixels, width, x, y, x, y, r);
      continue;
    }
    for (size_t k = 1; k < pts.size(); ++k)
      rasterize_segment(image.pixels, width, pts[k - 1].x * s + ox, pts[k - 1].y * s + oy, pts[k].x * s + ox,
                        pts[k].y * s + oy, r);
  }
  return image;
}

std::string ctc_decode(std::span<const float> scores, int64_t steps, int64_t classes, const std::vector<std::string>& chars) {
  std::string raw;
  int64_t previous = 0;
  for (int64_t t = 0; t < steps; ++t) {
    const float* row = scores.data() + t * classes;
    int64_t c = 0;
    float top = -INFINITY;
    for (int64_t k = 0; k < classes; ++k)
      if (row[k] > top) {
        top = row[k];
        c = k;
      }
    // Class 0 is the blank. Repeats collapse unless a blank parts them: classes 5, 5, 0, 5 add
    // chars[5] twice. Classes past the end of chars add nothing.
    if (c != 0 && c != previous && c < int64_t(chars.size())) raw += chars[size_t(c)];
    previous = c;
  }
  // One space between words, none at the ends.
  std::string out;
  bool pending_space = false;
  for (size_t i = 0; i < raw.size();) {
    char32_t cp = 0;
    size_t len = utf8_decode(raw, i, cp);
    // An undecodable byte counts as one character that is no space, so the loop still moves on.
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    if (is_unicode_space(cp)) {
      // A space is just noted here and written before the next character, so leading and trailing
      // ones drop out.
      pending_space = !out.empty();
    } else {
      if (pending_space) out += ' ';
      pending_space = false;
      out.append(raw, i, len);
    }
    i += len;
  }
  return out;
}

Result<std::string, std::string> recognise_strokes(OcrModel& model, const std::vector<Stroke>& strokes) {
  std::string text;
  for (const Line& line : grouped(strokes)) {
    Result<std::string, std::string> read = recognise_line(model, line.strokes);
    if (!read) return make_error(std::move(read).error());
    // Lines without text leave no blank line in the result.
    if (read->empty()) continue;
    if (!text.empty()) text += '\n';
    text += *read;
  }
  return text;
}

}  // namespace tavrin
