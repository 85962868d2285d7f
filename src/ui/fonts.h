// The font atlas of the interface: the built-in DejaVu faces at the sizes the interface uses,
// regular and bold (strong texts), each merged with the symbol face for pictographs, rasterised
// for the window's scale. Half-point sizes are true sizes, not the whole size below them.
//
// An atlas comes in two coverages. The interface's own coverage holds the glyphs of every text
// the program itself shows (the translation table, the symbols, Latin) and is quick to build,
// so the first frame does not wait for it; the complete coverage adds the scripts and symbols
// that notebook titles and typed text may hold. Both have every size, so replacing the one by
// the other changes no layout. A complete atlas can be built on any thread into an atlas of its
// own and then handed to the toolkit between frames.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <chrono>
#include <vector>

#include "base/channel.h"
#include "base/text.h"

struct ImFont;
struct ImFontAtlas;
struct ImGuiIO;

namespace tavrin::ui {

inline constexpr std::array<float, 12> kUiSansSizes = {10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f,
                                                       13.0f, 14.0f, 15.0f, 16.0f, 18.0f, 19.0f};
inline constexpr std::array<float, 9> kUiBoldSizes = {10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f};
inline constexpr std::array<float, 2> kUiMonoSizes = {13.0f, 14.0f};
inline constexpr float kUiDefaultSize = 14.0f;

enum class GlyphCoverage : uint8_t { Interface, Complete };

// The faces of one atlas.
struct UiFontSet {
  std::array<ImFont*, kUiSansSizes.size()> sans{};
  std::array<ImFont*, kUiBoldSizes.size()> bold{};
  std::array<ImFont*, kUiMonoSizes.size()> mono{};
  ImFont* default_font = nullptr;  // the 14-point proportional face
  GlyphCoverage coverage = GlyphCoverage::Interface;
  std::vector<char32_t> extra;  // the characters beyond the coverage it was built with
};

// The white square (U+25A1) every face of the atlas draws for a character no face has.
inline constexpr unsigned int kMissingGlyphBox = 0x25A1;

// Fills `atlas` (cleared first) with every size at the given coverage and builds it.
// `pixels_per_point` is the window's scale factor: glyphs are rasterised that much finer. Any
// thread may build an atlas that the toolkit does not use meanwhile.
//
// `extra` are characters beyond the coverage that the notebooks' and library's texts hold
// (Hebrew, Arabic, Chinese, ...): only these, not whole scripts, so the atlas stays small. Each
// is drawn from the text faces where they have it, else from the system face that has it
// (media/system_faces.h), else as the white square.
UiFontSet build_ui_font_atlas(ImFontAtlas& atlas, float pixels_per_point, GlyphCoverage coverage,
                              std::span<const char32_t> extra = {});

// Whether the complete coverage lacks `ch`, so that a text holding it needs it as an extra
// character.
bool atlas_lacks(char32_t ch);

// Calls `f` with each character of `text` beyond ASCII (every atlas holds ASCII); invalid bytes
// are skipped.
template <class F>
void for_each_non_ascii(std::string_view text, F&& f) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t ch = 0;
    const size_t n = utf8_decode(text, i, ch);
    i += n == 0 ? 1 : n;
    if (n != 0) f(ch);
  }
}

// Every text the interface draws passes here (drawable() does it): its characters that the
// complete coverage lacks are kept, each once, until taken. The window's interface takes them
// after each pass and brings them into its atlas, so a toast or a tab that holds them (a file
// name in Chinese, Hebrew, Arabic) is drawn with them, not as boxes. UI thread.
void note_drawn_text(std::string_view text);
std::vector<char32_t> take_drawn_extra_chars();

// Whether `text`, in the form drawn (drawable's), holds a character that the atlas in use lacks and one still to come will hold
// (the complete atlas after the first frames, or the next one with the noted characters). A toast
// or a new tab holding it is held back until that atlas is in use, so it never shows boxes where
// its characters come a moment later; each character holds a text back for `kGlyphWait` at most.
// A character the atlas was built with but no face has is not waited for. Notes the characters
// it waits for. UI thread.
inline constexpr std::chrono::milliseconds kGlyphWait{5000};
bool glyphs_pending(std::string_view text, std::chrono::steady_clock::time_point now);
// Whether a text waited so since the last call: the atlas it waits for is then built at the
// normal priority, not in the background's low one.
bool take_glyphs_awaited();

// The faces ui_font and ui_mono_font return from now on; the default face of the current
// toolkit context, if there is one. UI thread.
void use_ui_fonts(const UiFontSet& set);

// Builds the complete coverage into the atlas and uses its faces (a changed scale factor).
void build_ui_fonts(ImFontAtlas& atlas, float pixels_per_point, std::span<const char32_t> extra = {});

// An atlas built apart from the toolkit, with its faces.
struct BuiltUiFonts {
  std::unique_ptr<ImFontAtlas, void (*)(ImFontAtlas*)> atlas{nullptr, nullptr};
  UiFontSet fonts;
  float pixels_per_point = 1.0f;
  std::vector<char32_t> extra;  // the extra characters it holds
};

// An atlas built on a thread of its own ("ui-fonts") at a low priority, so that frames and the
// pen come first. Dropped while it still builds it does not wait: on a busy machine such a
// build can take long, and the drop comes with quitting. The thread then finishes with what it
// owns and throws its atlas away; the faces it reads are never destroyed.
inline constexpr int kFontsBuildNiceness = 10;
class BackgroundFontsBuild {
 public:
  BackgroundFontsBuild() = default;
  // Starts `build` on the thread; `built` is called there once the atlas waits to be taken.
  // Throws std::system_error when no thread can be started.
  BackgroundFontsBuild(std::function<BuiltUiFonts()> build, std::function<void()> built,
                       int niceness = kFontsBuildNiceness);
  BackgroundFontsBuild(BackgroundFontsBuild&& other) noexcept = default;
  BackgroundFontsBuild& operator=(BackgroundFontsBuild&& other) noexcept;
  ~BackgroundFontsBuild();

  // The atlas once it is built; none before, and none once taken.
  std::optional<BuiltUiFonts> take();
  // Whether the thread is still at work: dropping the build now would leave it running.
  bool building() const;

 private:
  void drop();

  Receiver<BuiltUiFonts> result_;
  std::shared_ptr<std::atomic<bool>> finished_;
  std::thread thread_;
};

// A new atlas of its own, built at the given coverage (any thread).
BuiltUiFonts build_separate_ui_fonts(float pixels_per_point, GlyphCoverage coverage,
                                     std::vector<char32_t> extra = {});

// Puts `built` in the place of the context's atlas and uses its faces; the old atlas is
// deleted. Between frames only; the renderer's font texture must then be made anew.
void adopt_ui_fonts(ImGuiIO& io, BuiltUiFonts built);

// The proportional face nearest to `size` points (among the built sizes); the current face
// before the atlas is built.
ImFont* ui_font(float size);
// The bold proportional face nearest to `size` points, for strong texts.
ImFont* ui_bold_font(float size);
// The monospace face nearest to `size` points.
ImFont* ui_mono_font(float size);

}  // namespace tavrin::ui
