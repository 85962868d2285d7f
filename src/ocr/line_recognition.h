// Handwriting to text: strokes grouped into text lines, each line drawn as a grey image 48
// pixels high, run through the recognition network and decoded greedily (CTC) into characters.
// Runs on the recognition worker; uses nothing but its arguments.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/stroke.h"
#include "ocr/ocr_model.h"

namespace tavrin {

inline constexpr int kLineImageHeight = 48;

// Drawn with the pen, no recognised shape, picture or text box, at least one point.
bool is_handwriting_stroke(const Stroke& stroke);
// The same rule for a stroke record of a page file.
bool is_handwriting_record(const StrokeData& stroke);

// The handwriting strokes as text lines, top to bottom, each line's strokes left to right.
std::vector<std::vector<const Stroke*>> group_lines(const std::vector<Stroke>& strokes);

// W x 48 values row by row, 1 paper and 0 full ink; W from 48 to 2048, a multiple of 8.
struct LineImage {
  int width = 0;
  std::vector<float> pixels;
};

LineImage rasterize_line(const std::vector<const Stroke*>& line);

// Darkens the pixels within `radius` (+ half a pixel of soft edge) of the segment; never
// lightens a pixel.
void rasterize_segment(std::vector<float>& image, int width, float x0, float y0, float x1, float y1, float radius);

// Greedy CTC decoding of T rows of K class scores, white space runs made single spaces and
// trimmed at the ends.
std::string ctc_decode(std::span<const float> scores, int64_t steps, int64_t classes, const std::vector<std::string>& chars);

// The recognised lines joined with "\n" (empty when nothing was read), or the first line's
// error (German).
Result<std::string, std::string> recognise_strokes(OcrModel& model, const std::vector<Stroke>& strokes);

}  // namespace tavrin
