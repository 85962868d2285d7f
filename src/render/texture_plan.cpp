/*
 * Turns keys, picture lists and byte counts into decisions, without state of its own, so the calls
 * need no order. Keys and sizes pass through one strict number reader, zoom is rounded to a step,
 * and keys_in_use feeds keys_to_evict so that a shown texture is not let go. The remaining
 * functions size the vertex buffer and widen pixels to RGBA.
 */
#include "render/texture_plan.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/floats.h"

namespace tavrin {
namespace {

template <typename T>
std::optional<T> parse_decimal(std::string_view s) {
  // One leading "+" is allowed; at least one digit must follow.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // from_chars would stop quietly after the digits of "12x"; this test refuses such input first.
  // What can still fail below is a number too large for T, such as 4294967296 for uint32_t.
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace


std::optional<PdfKey> parse_pdf_key(std::string_view key) {
  const size_t hash = key.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  PdfKey out;
  out.asset = std::string(key.substr(0, hash));
  std::string_view rest = key.substr(hash + 1);
  // "a.pdf#3@512" gives asset "a.pdf", page 3 and size 512. Without an "@" the npos makes substr
  // take the whole rest as the page; with one, an empty size as in "a.pdf#3@" refuses the key.
  const size_t at = rest.find('@');
  const auto page = parse_decimal<uint64_t>(rest.substr(0, at));
  if (!page) return std::nullopt;
  out.page = *page;
  if (at != std::string_view::npos) {
    const auto size = parse_decimal<uint32_t>(rest.substr(at + 1));
    if (!size) return std::nullopt;
    out.size = *size;
  }
  return out;
}

float text_zoom_bucket(float s) {
  // Rounds up in steps of a quarter octave: 1.1 gives ceil(0.55) = 1 and so 2^0.25, about 1.19.
  // The floor of 0.001 keeps zero, negative and NaN zooms out of the logarithm; they end at 0.125.
  const double steps = std::ceil(4.0 * std::log2(static_cast<double>(fmax_nan(s, 0.001f))));
  return clamp_f(static_cast<float>(std::exp2(steps / 4.0)), 0.125f, 8.0f);
}

bool wants_hires_pdf(float page_width, float page_height, float s) {
  return fmax_nan(page_width, page_height) * s > kHiresPdfThresholdPx;
}

bool is_text_key(std::string_view key) { return key.starts_with(kTextKeyPrefix); }

std::unordered_set<std::string> keys_in_use(const PictureLists& lists) {
  std::unordered_set<std::string> used;
  for (const auto& list : lists.layers) {
    for (const TexturedQuad& q : list) {
      used.insert(q.key);
      used.insert(texture_key(lists, q.key));
    }
  }
  return used;
}

std::vector<std::string> keys_to_evict(const PictureLists& lists, const std::vector<std::string>& keys,
                                       uint64_t texture_bytes, uint64_t budget) {
  if (texture_bytes <= budget) return {};
  const std::unordered_set<std::string> used = keys_in_use(lists);
  std::vector<std::string> out;
  for (const std::string& k : keys) {
    if (!used.contains(k)) out.push_back(k);
  }
  return out;
}

std::vector<std::string> text_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  for (const std::string& k : keys) {
    if (is_text_key(k)) out.push_back(k);
  }
  return out;
}

std::vector<std::string> unshown_text_requests(const PictureLists& lists, const TextRequests& requests) {
  // The views point into the keys of `lists`, which outlives this set, so no strings are copied.
  std::unordered_set<std::string_view> shown;
  for (const auto& list : lists.layers) {
    for (const TexturedQuad& q : list) shown.insert(q.key);
  }
  std::vector<std::string> out;
  for (const auto& [key, request] : requests) {
    if (!shown.contains(key)) out.push_back(key);
  }
  return out;
}

uint64_t picture_buffer_size(uint64_t needed) {
  // Doubling saturates instead of wrapping round to a small size. A need of 300 gives 600, raised
  // to 1024; a need of 600 gives 1200.
  const uint64_t twice = needed > std::numeric_limits<uint64_t>::max() / 2 ? std::numeric_limits<uint64_t>::max()
                                                                            : 2 * needed;
  return std::max(twice, kMinPictureBufferBytes);
}

bool picture_buffer_too_small(std::optional<uint64_t> current, uint64_t needed) {
  return !current || *current < needed;
}

std::vector<uint8_t> expand_to_rgba(const std::vector<uint8_t>& pixels, uint8_t channels, uint32_t width,
                                    uint32_t height) {
  const size_t n = size_t{width} * height;
  if (channels == 4) return std::vector<uint8_t>(pixels.begin(), pixels.begin() + std::min(pixels.size(), n * 4));
  // Filling with 255 first makes grey and RGB pixels opaque, as the loop writes alpha only for two
  // channels. It also makes the early return below an opaque white picture.
  std::vector<uint8_t> out(n * 4, 255);
  if (channels < 1 || channels > 4 || pixels.size() < n * channels) return out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &pixels[i * channels];
    uint8_t* o = &out[i * 4];
    if (channels <= 2) {
      o[0] = o[1] = o[2] = p[0];
      if (channels == 2) o[3] = p[1];
    } else {
      o[0] = p[0];
      o[1] = p[1];
      o[2] = p[2];
    }
  }
  return out;
}

}  // namespace tavrin
