/*
 * Decides what a paste inserts and turns pasted text into a text box stroke. clipboard_get_image
 * and clipboard_get do the reading here, so the size, format and UTF-8 checks sit in them.
 * remember_clipboard_state has to run once the program's own copy is on the clipboard: it stores
 * the picture's hash and the text in ClipboardState, and choose_paste later compares the clipboard
 * with those. For a text, pasted_text_box asks text_paste_place for the position and has the
 * layouter measure the box.
 */
#include "editing/system_clipboard.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "storage/assets.h"

namespace tavrin {
namespace {

// Grey is spread over the three colour channels, and a picture without alpha becomes opaque: a
// one-channel pixel 7 turns into 7, 7, 7, 255.
Image to_rgba(Image image) {
  if (image.channels == 4) return image;
  Image out{image.width, image.height, 4, {}};
  const size_t n = size_t{image.width} * image.height;
  out.pixels.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &image.pixels[i * image.channels];
    uint8_t* q = &out.pixels[i * 4];
    switch (image.channels) {
      case 1: q[0] = q[1] = q[2] = p[0]; q[3] = 255; break;
      case 2: q[0] = q[1] = q[2] = p[0]; q[3] = p[1]; break;
      default: q[0] = p[0]; q[1] = p[1]; q[2] = p[2]; q[3] = 255; break;
    }
  }
  return out;
}

// Shifting fixes the byte order whatever the machine's own is: 258 is appended as 02 01 and six
// zero bytes.
void append_le64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

std::optional<Image> clipboard_get_image(SystemClipboard& clipboard) {
  std::optional<std::string> bytes = clipboard.get(ClipboardKind::Png, kClipboardPngByteCap);
  // The port was given the cap, but the size is tested again, so that a port returning more still
  // gets nothing decoded.
  if (!bytes || bytes->size() > kClipboardPngByteCap) return std::nullopt;
  // Only PNG is asked for; anything else under that name is not decoded.
  if (detect_image_format(*bytes) != ImageFormat::Png) return std::nullopt;
  Result<Image, std::string> decoded = decode_image(*bytes, kClipboardImageByteLimit);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return std::nullopt;
  return to_rgba(std::move(*decoded));
}

std::optional<std::string> clipboard_get(SystemClipboard& clipboard) {
  std::optional<std::string> text = clipboard.get(ClipboardKind::Text, kClipboardTextByteCap);
  if (!text || text->size() > kClipboardTextByteCap || !is_valid_utf8(*text)) return std::nullopt;
  if (trim_unicode_space(*text).empty()) return std::nullopt;
  return text;
}

// With the dimensions in the hash, a 2x3 and a 3x2 picture of equal bytes differ. The channel
// count is not hashed, so pass four-channel pictures only, as clipboard_get_image returns them.
std::array<uint8_t, 32> image_fingerprint(const Image& rgba) {
  std::string bytes;
  bytes.reserve(16 + rgba.pixels.size());
  append_le64(bytes, rgba.width);
  append_le64(bytes, rgba.height);
  bytes.append(reinterpret_cast<const char*>(rgba.pixels.data()), rgba.pixels.size());
  return sha256(bytes);
}

void remember_clipboard_state(ClipboardState& state, SystemClipboard* clipboard, const std::filesystem::path& notebook) {
  // Cleared first, so that without a clipboard or a readable item no older copy is remembered and
  // later content counts as foreign.
  state.image_fingerprint.reset();
  state.read_back_text.reset();
  if (clipboard != nullptr) {
    if (std::optional<Image> image = clipboard_get_image(*clipboard)) state.image_fingerprint = image_fingerprint(*image);
    state.read_back_text = clipboard_get(*clipboard);
  }
  state.source_dir = notebook;
}

PasteChoice choose_paste(SystemClipboard* clipboard, const ClipboardState& state, bool buffer_empty) {
  PasteChoice choice;
  if (clipboard == nullptr) return choice;
  if (std::optional<Image> image = clipboard_get_image(*clipboard)) {
    // With an empty buffer there is no own copy to paste, so even matching content is taken from
    // the clipboard. An own picture does not end the search; the text is still tested.
    const bool own = !buffer_empty && state.image_fingerprint && *state.image_fingerprint == image_fingerprint(*image);
    if (!own) {
      choice.source = PasteSource::Picture;
      choice.picture = std::move(image);
      return choice;
    }
  }
  if (std::optional<std::string> text = clipboard_get(*clipboard)) {
    const bool own = !buffer_empty && state.read_back_text && *state.read_back_text == *text;
    if (!own) {
      choice.source = PasteSource::Text;
      choice.text = std::move(*text);
    }
  }
  return choice;
}

std::string normalise_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    // Skips the LF of a CR LF pair, so the pair yields one break: CR LF CR CR becomes three LFs.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

TextPastePlace text_paste_place(std::optional<Vec2> at, Vec2 view_centre, PageSize page_size, float line_height) {
  // On a page 2100 wide, a point at x 1950 gives right 2000, x 1700 and wrap 300. Without a point,
  // a view centre at x 900 starts the box at 300, and one at 500 starts it at 150.
  Vec2 start = at ? *at : Vec2{std::max(view_centre.x - 600.0f, 150.0f), view_centre.y};
  const bool endless = page_size == kEndlessPageSize;
  const float right = (endless ? start.x + 2100.0f : page_size[0]) - 100.0f;
  const float x = std::max(std::min(start.x, right - 300.0f), 0.0f);
  const float wrap = std::max(right - x, 300.0f);
  const float y = std::max(start.y - 0.5f * line_height, 0.0f);
  return TextPastePlace{Vec2{x, y}, wrap};
}

std::optional<Stroke> pasted_text_box(std::string_view text, std::optional<Vec2> at, Vec2 view_centre,
                                      PageSize page_size, const TextToolSettings& tool, const TextLayouter& layouter,
                                      uint64_t id) {
  OpenTextBox o;
  o.text = TextBox{std::string(), tool.size_pt * kPageUnitsPerPoint, tool.font, 0.0f};
  // The line height comes from a layout, which needs a wrap width first. That width does not
  // depend on the line height, so 0 will do here; only the origin's y waits for the real value.
  const float provisional_wrap = text_paste_place(at, view_centre, page_size, 0.0f).wrap_width;
  o.text.wrap_width = provisional_wrap;
  const float line_height = layout_for_display(layouter, o.text).line_height;
  const TextPastePlace place = text_paste_place(at, view_centre, page_size, line_height);
  o.text.content = normalise_line_breaks(text);
  o.text.wrap_width = place.wrap_width;
  o.origin = place.origin;
  o.color = tool.color;
  return measure_text_box(o, id, layouter);
}

}  // namespace tavrin
