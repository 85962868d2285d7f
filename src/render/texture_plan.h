// The decisions of the frame's texture work, without a GPU: the texture keys of PDF pages and
// their renditions, the zoom bucket of text textures, when PDF pages are taken in their large
// rendition, which textures are missing or still awaited, which ones the memory budget lets go, and how large the
// picture vertex buffer is made. The GL side (gpu/frame_textures.h) carries them out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "render/page_render_data.h"

namespace tavrin {

inline constexpr uint64_t kTextureBudgetBytes = 402653184;  // 384 MiB
inline constexpr uint32_t kHiresPdfSize = 5120;              // the large rendition of a PDF page
inline constexpr float kHiresPdfThresholdPx = 3200.0f;       // shown larger than this takes it
inline constexpr uint32_t kPdfPreviewSize = 256;             // a preview for the interface
inline constexpr uint64_t kMinPictureBufferBytes = 1024;
inline constexpr size_t kMaxPdfPreviews = 300;
inline constexpr std::string_view kTextKeyPrefix = "text:";
inline constexpr uint64_t kPlaceholderBytes = 4;


// A PDF page key taken apart: "{asset}#{page}", optionally followed by "@{size}".
struct PdfKey {
  std::string asset;
  uint64_t page = 0;
  std::optional<uint32_t> size;
  friend bool operator==(const PdfKey&, const PdfKey&) = default;
};

// None unless the page and the size are decimal numbers without sign that fit their types (a
// size of 0 is refused). The asset name is not checked here.
std::optional<PdfKey> parse_pdf_key(std::string_view key);

// The zoom s = zoom × user zoom taken up to the next quarter octave, within 0.125 .. 8.
float text_zoom_bucket(float s);

// Whether the current page is shown larger than 3200 px on its longer side (a NaN side is
// ignored).
bool wants_hires_pdf(float page_width, float page_height, float s);

bool is_text_key(std::string_view key);

// No texture is waited for.
struct NoneAwaited {
  bool operator()(const std::string&) const { return false; }
};

// The texture key of every quad of every list whose texture is not in `textures`, or is only a
// stand-in while `awaited` says its picture is still being decoded; in order, duplicates kept
// (the maker skips a key made earlier in the same pass).
template <typename Map, typename Awaited = NoneAwaited>
std::vector<std::string> missing_texture_keys(const PictureLists& lists, const Map& textures, Awaited awaited = {}) {
  std::vector<std::string> missing;
  for (const auto& list : lists.layers) {
    for (const TexturedQuad& q : list) {
      std::string key = texture_key(lists, q.key);
      if (!textures.contains(key) || awaited(key)) missing.push_back(std::move(key));
    }
  }
  return missing;
}

// The keys the frame shows: every quad's key and its texture key.
std::unordered_set<std::string> keys_in_use(const PictureLists& lists);

// The cache keys the budget lets go: none while `texture_bytes` is within `budget`, otherwise
// every key not in use (shown textures stay even when they alone exceed the budget). `keys` are
// the cache's keys in any order; the result keeps their order.
std::vector<std::string> keys_to_evict(const PictureLists& lists, const std::vector<std::string>& keys,
                                       uint64_t texture_bytes, uint64_t budget = kTextureBudgetBytes);

// The "text:" keys among `keys`, dropped when the zoom bucket changes.
std::vector<std::string> text_keys(const std::vector<std::string>& keys);

// The requests no quad shows any more.
std::vector<std::string> unshown_text_requests(const PictureLists& lists, const TextRequests& requests);

// The size of a new picture vertex buffer for `needed` bytes: twice the need, at least 1 KiB.
uint64_t picture_buffer_size(uint64_t needed);

// Whether a buffer of `current` bytes (none: no buffer) must be replaced to hold `needed`.
bool picture_buffer_too_small(std::optional<uint64_t> current, uint64_t needed);

// Whether the preview map is cleared before one more state is stored, so it never holds more
// than 300.
inline bool preview_map_full(size_t entries) { return entries >= kMaxPdfPreviews; }

// 8-bit pixels of 1 to 4 channels (grey, grey and alpha, RGB, RGBA) as RGBA.
std::vector<uint8_t> expand_to_rgba(const std::vector<uint8_t>& pixels, uint8_t channels, uint32_t width,
                                    uint32_t height);

}  // namespace tavrin
