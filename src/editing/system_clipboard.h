// The desktop's clipboard as the copy and paste see it: a port the window layer fills (X11
// selections, or a fake in tests), the safe reading of what other programs put there, and the
// paste's choice between a foreign picture, a foreign text and the program's own copy.
//
// Content from other programs is untrusted: the bytes are capped before anything decodes them,
// a picture goes through the decoder's own limits, and a text must be valid UTF-8 within a
// length cap. The program puts only one PNG picture on the clipboard and knows it again by the
// fingerprint of what it read back right after the copy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "editing/clipboard.h"
#include "geometry/vocabulary.h"
#include "media/image_codec.h"
#include "editing/text_boxes.h"
#include "model/page.h"
#include "model/text_layout.h"

namespace tavrin {

// The kinds of content the program asks the clipboard for.
enum class ClipboardKind : uint8_t { Png, Text };

// The clipboard service. `get` gives the content of that kind, or none when the clipboard holds
// none or more than `byte_cap` bytes (the service refuses before it reads further).
class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  // Replaces the clipboard's content with this PNG as its only item ("image/png").
  virtual Status<std::string> set_png(std::string png) = 0;
  virtual std::optional<std::string> get(ClipboardKind kind, uint64_t byte_cap) = 0;
};

// The most PNG bytes read from the clipboard, and the most its picture may take decoded.
inline constexpr uint64_t kClipboardPngByteCap = 64ull * 1024 * 1024;
inline constexpr uint64_t kClipboardImageByteLimit = 512ull * 1024 * 1024;
// The most text bytes a paste takes.
inline constexpr uint64_t kClipboardTextByteCap = 1024ull * 1024;

// The clipboard's picture as 8-bit RGBA, or none: no PNG there, too many bytes, or a picture
// the decoder refuses.
std::optional<Image> clipboard_get_image(SystemClipboard& clipboard);

// The clipboard's text, whole and untrimmed; none when there is none, it is not valid UTF-8,
// longer than the cap, or only whitespace.
std::optional<std::string> clipboard_get(SystemClipboard& clipboard);

// SHA-256 over width and height (8 bytes little-endian each) and the RGBA bytes.
std::array<uint8_t, 32> image_fingerprint(const Image& rgba);

// Reads back what the clipboard holds right after a copy, so a paste knows it as its own.
void remember_clipboard_state(ClipboardState& state, SystemClipboard* clipboard, const std::filesystem::path& notebook);

// Where a paste takes its content from.
enum class PasteSource : uint8_t { Picture, Text, Own };

struct PasteChoice {
  PasteSource source = PasteSource::Own;
  std::optional<Image> picture;  // Picture
  std::string text;              // Text
};

// The paste's order of tests: a foreign picture, then a foreign text, then the own copy buffer.
// A picture or text is the program's own when the buffer is not empty and it equals what was
// read back after the copy.
PasteChoice choose_paste(SystemClipboard* clipboard, const ClipboardState& state, bool buffer_empty);

// CR LF and lone CR become LF.
std::string normalise_line_breaks(std::string_view text);

// Where a pasted text box starts and how wide it wraps, given the point asked for (or the view
// centre, then moved left), the page size and the box's line height.
struct TextPastePlace {
  Vec2 origin;
  float wrap_width = 0.0f;
};
TextPastePlace text_paste_place(std::optional<Vec2> at, Vec2 view_centre, PageSize page_size, float line_height);

// The text box a pasted text becomes, with the text tool's size, font and colour and the given
// id; none for blank text.
std::optional<Stroke> pasted_text_box(std::string_view text, std::optional<Vec2> at, Vec2 view_centre,
                                      PageSize page_size, const TextToolSettings& tool, const TextLayouter& layouter,
                                      uint64_t id);

}  // namespace tavrin
