#include "ui/fonts.h"
#include "ui/font_tables.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "media/builtin_faces.h"
#include "media/system_faces.h"
#include "i18n/i18n.h"
#include "ui/symbols.h"

namespace tavrin::ui {
namespace {

UiFontSet used_fonts;

// The complete text ranges: Latin, Greek, Cyrillic, punctuation, arrows, mathematics, box
// drawing, geometric shapes, symbols; notebook titles and typed text may hold any of them.
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x2070, 0x209F, 0x20A0, 0x20CF,
    0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF, 0x2500, 0x257F, 0x25A0, 0x25FF,
    0x2600, 0x26FF, 0x2700, 0x27BF, 0x27F0, 0x27FF, 0xFFFD, 0xFFFD, 0,
};

// Latin of the interface's coverage: what file names, numbers and most titles are written in;
// and the white square, drawn for a character that no face has.
constexpr ImWchar kLatinRanges[] = {0x0020, 0x017F, kMissingGlyphBox, kMissingGlyphBox, 0xFFFD, 0xFFFD, 0};

void add_table_texts(ImFontGlyphRangesBuilder& b) {
  for (const TranslationRow& row : translation_table()) {
    b.AddText(row.german.data(), row.german.data() + row.german.size());
    b.AddText(row.english.data(), row.english.data() + row.english.size());
  }
  b.AddText(interface_symbol_text());
}

ImVector<ImWchar> built_ranges(ImFontGlyphRangesBuilder& b) {
  ImVector<ImWchar> ranges;
  b.BuildRanges(&ranges);
  return ranges;
}

// The symbol face gives what the interface's texts hold beyond the text faces. Built once, by
// whichever thread asks first.
const ImVector<ImWchar>& symbol_ranges() {
  // Never destroyed: a build left running at the exit still reads it.
  static const ImVector<ImWchar>& ranges = *new ImVector<ImWchar>([] {
    ImFontGlyphRangesBuilder b;
    add_table_texts(b);
    return built_ranges(b);
  }());
  return ranges;
}

// The text faces' glyphs for the interface's own texts: those of the complete ranges, so that
// every character comes from the same face in both atlases.
const ImVector<ImWchar>& interface_text_ranges() {
  // Never destroyed, as symbol_ranges.
  static const ImVector<ImWchar>& ranges = *new ImVector<ImWchar>([] {
    ImFontGlyphRangesBuilder wanted;
    wanted.AddRanges(kLatinRanges);
    add_table_texts(wanted);
    ImFontGlyphRangesBuilder b;
    for (const ImWchar* r = kTextRanges; r[0] != 0; r += 2) {
      for (ImWchar c = r[0]; c <= r[1]; ++c) {
        if (wanted.GetBit(c)) b.AddChar(c);
      }
    }
    return built_ranges(b);
  }());
  return ranges;
}

// The toolkit rasterises whole pixel sizes only. A face of a fractional size is built twice as
// large at half the density (the same pixels on screen) and halved after the build.
bool is_whole(float size) { return std::floor(size) == size; }

const char* face_name(BuiltinFace face) {
  switch (face) {
    case BuiltinFace::Sans: return "DejaVu Sans";
    case BuiltinFace::SansBold: return "DejaVu Sans Bold";
    case BuiltinFace::Mono: return "DejaVu Sans Mono";
    case BuiltinFace::Symbols: return "Symbola";
  }
  return "";
}

// A face of the atlas: a built-in one, or a system face (by its key) merged for characters the
// built-in faces lack.
struct AtlasFace {
  BuiltinFace builtin = BuiltinFace::Sans;
  std::optional<uint8_t> system;
};

ImFont* add_face(ImFontAtlas& atlas, AtlasFace face, float size, float density, const ImWchar* ranges, bool merge) {
  FaceSource source;
  if (face.system) {
    source = face_source(*face.system);
  } else {
    source.bytes = builtin_face_bytes(face.builtin);
  }
  const std::span<const uint8_t> bytes = source.bytes;
  if (bytes.empty() || bytes.size() > INT32_MAX) return nullptr;
  const float factor = is_whole(size) ? 1.0f : 2.0f;
  ImFontConfig cfg;
  // Not owned, the toolkit would copy the bytes for every face and size (40 MB for the set);
  // marked owned, it reads the binary's own bytes and let_go_of_face_bytes keeps it from
  // freeing them.
  cfg.FontDataOwnedByAtlas = true;
  cfg.MergeMode = merge;
  cfg.RasterizerDensity = density / factor;
  cfg.OversampleH = 1;
  cfg.OversampleV = 1;
  cfg.PixelSnapH = is_whole(size);
  cfg.FontNo = static_cast<unsigned int>(source.index);
  std::snprintf(cfg.Name, sizeof cfg.Name, "%s %.1f", face.system ? source.name.c_str() : face_name(face.builtin),
                static_cast<double>(size));
  return atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                    size * factor, &cfg, ranges);
}

// A face built at twice its size, brought to its size: every measure halved.
void halve_face(ImFont& font) {
  font.FontSize *= 0.5f;
  font.Ascent *= 0.5f;
  font.Descent *= 0.5f;
  font.FallbackAdvanceX *= 0.5f;
  font.EllipsisWidth *= 0.5f;
  font.EllipsisCharStep *= 0.5f;
  for (float& a : font.IndexAdvanceX) a *= 0.5f;
  for (ImFontGlyph& g : font.Glyphs) {
    g.X0 *= 0.5f;
    g.Y0 *= 0.5f;
    g.X1 *= 0.5f;
    g.Y1 *= 0.5f;
    g.AdvanceX *= 0.5f;
  }
}

template <size_t N>
ImFont* nearest(const std::array<float, N>& sizes, const std::array<ImFont*, N>& fonts, float size) {
  size_t best = 0;
  for (size_t i = 1; i < N; ++i) {
    if (std::fabs(sizes[i] - size) < std::fabs(sizes[best] - size)) best = i;
  }
  if (fonts[best] != nullptr) return fonts[best];
  return ImGui::GetCurrentContext() != nullptr ? ImGui::GetFont() : nullptr;
}

void delete_atlas(ImFontAtlas* atlas) { IM_DELETE(atlas); }

// Shared lookup tables (ui/font_tables.h): the toolkit's allocator frees one with the last font
// holding it.
struct SharedTables {
  std::mutex mutex;
  std::vector<std::pair<void*, int>> holders;  // table, fonts holding it
  std::atomic<size_t> count{0};
};

SharedTables& shared_tables() {
  // Never destroyed: fonts of an atlas left building at the exit still free through it.
  static SharedTables& tables = *new SharedTables();
  return tables;
}

void* toolkit_alloc(size_t size, void*) { return std::malloc(size); }

void toolkit_free(void* block, void*) {
  if (block == nullptr) return;
  SharedTables& t = shared_tables();
  if (t.count.load(std::memory_order_acquire) > 0) {
    const std::lock_guard<std::mutex> lock(t.mutex);
    for (auto it = t.holders.begin(); it != t.holders.end(); ++it) {
      if (it->first != block) continue;
      if (--it->second > 0) return;
      t.holders.erase(it);
      t.count.store(t.holders.size(), std::memory_order_release);
      break;
    }
  }
  std::free(block);
}

// Set before any thread uses the toolkit: a block it allocated is freed through the same pair.
[[maybe_unused]] const bool kToolkitAllocatorSet = (ImGui::SetAllocatorFunctions(toolkit_alloc, toolkit_free), true);

// Lets `fonts` (built, of one face) hold the first one's lookup table where theirs is the same.
void share_lookup_tables(std::span<ImFont* const> fonts) {
  ImFont* first = fonts.empty() ? nullptr : fonts.front();
  if (first == nullptr || first->IndexLookup.Size == 0) return;
  ImVector<ImWchar>& table = first->IndexLookup;
  const size_t bytes = static_cast<size_t>(table.Size) * sizeof(ImWchar);
  int sharing = 0;
  for (ImFont* font : fonts.subspan(1)) {
    if (font == nullptr) continue;
    ImVector<ImWchar>& own = font->IndexLookup;
    if (own.Data == table.Data || own.Size != table.Size || std::memcmp(own.Data, table.Data, bytes) != 0) continue;
    IM_FREE(own.Data);
    own.Data = table.Data;
    own.Capacity = table.Size;
    ++sharing;
  }
  if (sharing == 0) return;
  SharedTables& t = shared_tables();
  const std::lock_guard<std::mutex> lock(t.mutex);
  for (auto& [block, holders] : t.holders) {
    if (block == table.Data) {
      holders += sharing;
      return;
    }
  }
  t.holders.emplace_back(table.Data, sharing + 1);
  t.count.store(t.holders.size(), std::memory_order_release);
}

// A built atlas no longer needs the faces: its glyphs are rasterised and measured. The pointers
// to the binary's bytes go before the toolkit clears its input, so it frees nothing of ours;
// the atlas cannot be built again afterwards (it is cleared and filled anew instead).
void let_go_of_face_bytes(ImFontAtlas& atlas) {
  for (ImFontConfig& cfg : atlas.ConfigData) cfg.FontData = nullptr;
  atlas.ClearInputData();
}

}  // namespace

const char* interface_symbol_text() {
  // Never destroyed, as the ranges built from it.
  static const std::string& text = *new std::string([] {
    std::string s;
    for (const char* p :
         {sym::kBooks, sym::kEye, sym::kPencil, sym::kPen, sym::kTriangleRuler, sym::kUpDown, sym::kPin, sym::kUndo,
          sym::kRedo, sym::kUp, sym::kDown, sym::kPlus, sym::kMenu, sym::kClose, sym::kPalette, sym::kBin,
          sym::kCheck, sym::kWarning, sym::kLocked, sym::kUnlocked, sym::kClipboard, sym::kInbox, sym::kRotate,
          sym::kScissors, sym::kWriting, sym::kTimes, sym::kSearch, sym::kMinus, sym::kLineSolid, sym::kLineDashed,
          sym::kLineDotted, sym::kPicture, sym::kDocument, sym::kFolder, sym::kGear, sym::kEllipsis, sym::kStar,
          sym::kStarOutline, sym::kLeft, sym::kRight, sym::kDuplicate, sym::kMediumStar}) {
      s += p;
    }
    return s;
  }());
  return text.c_str();
}

namespace {

// The ranges of the text faces with the extra characters, and for each system face the extra
// characters it draws (the text faces' ranges come first, so they keep every glyph they have).
struct ExtraRanges {
  ImVector<ImWchar> text;
  std::vector<std::pair<uint8_t, ImVector<ImWchar>>> system;
};

ExtraRanges extra_ranges(const ImWchar* text, std::span<const char32_t> extra) {
  ExtraRanges out;
  ImFontGlyphRangesBuilder b;
  b.AddRanges(text);
  std::map<uint8_t, ImFontGlyphRangesBuilder> systems;
  for (char32_t ch : extra) {
    if (ch == 0 || ch > IM_UNICODE_CODEPOINT_MAX) continue;
    b.AddChar(static_cast<ImWchar>(ch));
    const std::optional<FaceGlyph> fg = face_glyph_for(FontFamily::Sans, ch);
    if (fg && fg->face >= kFirstSystemFace) systems[fg->face].AddChar(static_cast<ImWchar>(ch));
  }
  b.BuildRanges(&out.text);
  for (auto& [key, builder] : systems) {
    ImVector<ImWchar> r;
    builder.BuildRanges(&r);
    out.system.emplace_back(key, std::move(r));
  }
  return out;
}

}  // namespace

UiFontSet build_ui_font_atlas(ImFontAtlas& atlas, float pixels_per_point, GlyphCoverage coverage,
                              std::span<const char32_t> extra) {
  atlas.Clear();
  // The builder's record is written on each call to GetBuilderForFreeType: take it once, as
  // atlases may be built on two threads.
  static const ImFontBuilderIO* const builder = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderIO = builder;
  atlas.FontBuilderFlags = 0;
  const float density = pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
  const ImWchar* base = coverage == GlyphCoverage::Complete ? kTextRanges : interface_text_ranges().Data;
  // The toolkit keeps pointers to the ranges until the build: they live until this returns.
  const ExtraRanges ranges = extra.empty() ? ExtraRanges{} : extra_ranges(base, extra);
  const ImWchar* text = extra.empty() ? base : ranges.text.Data;
  const ImWchar* symbols = symbol_ranges().Data;
  UiFontSet set;
  set.coverage = coverage;
  set.extra.assign(extra.begin(), extra.end());
  std::vector<ImFont*> fractional;
  const auto add = [&](BuiltinFace face, float size) {
    ImFont* font = add_face(atlas, AtlasFace{face, std::nullopt}, size, density, text, false);
    add_face(atlas, AtlasFace{BuiltinFace::Symbols, std::nullopt}, size, density, symbols, true);
    // What the bold or monospace face lacks of the extra characters (Mono has no Hebrew) the
    // regular one may have.
    if (!extra.empty() && face != BuiltinFace::Sans) {
      add_face(atlas, AtlasFace{BuiltinFace::Sans, std::nullopt}, size, density, ranges.text.Data, true);
    }
    for (const auto& [key, chars] : ranges.system) add_face(atlas, AtlasFace{face, key}, size, density, chars.Data, true);
    if (font != nullptr && !is_whole(size)) fractional.push_back(font);
    return font;
  };
  for (size_t i = 0; i < kUiSansSizes.size(); ++i) {
    set.sans[i] = add(BuiltinFace::Sans, kUiSansSizes[i]);
    if (kUiSansSizes[i] == kUiDefaultSize) set.default_font = set.sans[i];
  }
  for (size_t i = 0; i < kUiBoldSizes.size(); ++i) set.bold[i] = add(BuiltinFace::SansBold, kUiBoldSizes[i]);
  for (size_t i = 0; i < kUiMonoSizes.size(); ++i) set.mono[i] = add(BuiltinFace::Mono, kUiMonoSizes[i]);
  atlas.Build();
  // A character that no face has is drawn as the white square rather than the replacement
  // character, as on the canvas.
  for (ImFont* font : atlas.Fonts) {
    if (font->FindGlyphNoFallback(kMissingGlyphBox) == nullptr) continue;
    font->FallbackChar = kMissingGlyphBox;
    font->BuildLookupTable();
  }
  for (ImFont* font : fractional) halve_face(*font);
  share_lookup_tables(set.sans);
  share_lookup_tables(set.bold);
  share_lookup_tables(set.mono);
  let_go_of_face_bytes(atlas);
  return set;
}

void use_ui_fonts(const UiFontSet& set) {
  used_fonts = set;
  if (ImGui::GetCurrentContext() != nullptr && set.default_font != nullptr) ImGui::GetIO().FontDefault = set.default_font;
}

void build_ui_fonts(ImFontAtlas& atlas, float pixels_per_point, std::span<const char32_t> extra) {
  use_ui_fonts(build_ui_font_atlas(atlas, pixels_per_point, GlyphCoverage::Complete, extra));
}

BuiltUiFonts build_separate_ui_fonts(float pixels_per_point, GlyphCoverage coverage, std::vector<char32_t> extra) {
  BuiltUiFonts built;
  built.atlas = {IM_NEW(ImFontAtlas)(), delete_atlas};
  built.fonts = build_ui_font_atlas(*built.atlas, pixels_per_point, coverage, extra);
  built.pixels_per_point = pixels_per_point;
  built.extra = std::move(extra);
  return built;
}

BackgroundFontsBuild::BackgroundFontsBuild(std::function<BuiltUiFonts()> build, std::function<void()> built,
                                           int niceness)
    : finished_(std::make_shared<std::atomic<bool>>(false)) {
  auto [sender, receiver] = make_channel<BuiltUiFonts>();
  result_ = std::move(receiver);
  thread_ = std::thread([done = std::move(sender), build = std::move(build), built = std::move(built),
                         finished = finished_, niceness]() mutable {
    pthread_setname_np(pthread_self(), "ui-fonts");
    // On Linux the niceness is per thread. Not the lowest: a thread that gets almost no
    // processor also holds up the end of the process, which waits for it to die (and which
    // the last thread to die tears down).
    if (niceness != 0) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
    if (done.send(build()) && built) built();
    finished->store(true, std::memory_order_release);
  });
}

BackgroundFontsBuild& BackgroundFontsBuild::operator=(BackgroundFontsBuild&& other) noexcept {
  if (this != &other) {
    drop();
    result_ = std::move(other.result_);
    finished_ = std::move(other.finished_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

BackgroundFontsBuild::~BackgroundFontsBuild() { drop(); }

void BackgroundFontsBuild::drop() {
  if (!thread_.joinable()) return;
  // Finished, only the thread's own captures are left to go: that wait is short.
  if (finished_->load(std::memory_order_acquire)) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

std::optional<BuiltUiFonts> BackgroundFontsBuild::take() {
  std::optional<BuiltUiFonts> built;
  if (result_.try_recv(built) != TryRecv::Message) return std::nullopt;
  return built;
}

bool BackgroundFontsBuild::building() const {
  return thread_.joinable() && !finished_->load(std::memory_order_acquire);
}

size_t shared_lookup_tables() { return shared_tables().count.load(std::memory_order_acquire); }

bool atlas_lacks(char32_t ch) {
  if (ch < 0x80) return false;
  for (const ImWchar* r = kTextRanges; r[0] != 0; r += 2) {
    if (ch >= r[0] && ch <= r[1]) return false;
  }
  // The interface's own symbols come from the symbol face, in every atlas.
  const ImVector<ImWchar>& symbols = symbol_ranges();
  for (int i = 0; i + 1 < symbols.Size && symbols[i] != 0; i += 2) {
    if (ch >= symbols[i] && ch <= symbols[i + 1]) return false;
  }
  return true;
}

namespace {
std::vector<char32_t> drawn_extra_chars;  // UI thread
}  // namespace

void note_drawn_text(std::string_view text) {
  for_each_non_ascii(text, [](char32_t ch) {
    if (!atlas_lacks(ch)) return;
    if (std::find(drawn_extra_chars.begin(), drawn_extra_chars.end(), ch) == drawn_extra_chars.end()) {
      drawn_extra_chars.push_back(ch);
    }
  });
}

std::vector<char32_t> take_drawn_extra_chars() { return std::exchange(drawn_extra_chars, {}); }

namespace {
std::vector<std::pair<char32_t, std::chrono::steady_clock::time_point>> glyphs_waited_since;  // UI thread
bool glyphs_awaited = false;                                                                 // UI thread
}  // namespace

bool take_glyphs_awaited() { return std::exchange(glyphs_awaited, false); }

bool glyphs_pending(std::string_view text, std::chrono::steady_clock::time_point now) {
  const ImFont* font = used_fonts.default_font;
  if (font == nullptr) return false;
  bool pending = false;
  for_each_non_ascii(text, [&](char32_t ch) {
    if (ch > IM_UNICODE_CODEPOINT_MAX || font->FindGlyphNoFallback(static_cast<ImWchar>(ch)) != nullptr) return;
    const bool coming = used_fonts.coverage != GlyphCoverage::Complete ||
                        (atlas_lacks(ch) && std::find(used_fonts.extra.begin(), used_fonts.extra.end(), ch) == used_fonts.extra.end());
    if (!coming) return;
    auto it = std::find_if(glyphs_waited_since.begin(), glyphs_waited_since.end(), [&](const auto& w) { return w.first == ch; });
    if (it == glyphs_waited_since.end()) it = glyphs_waited_since.insert(glyphs_waited_since.end(), {ch, now});
    if (now - it->second >= kGlyphWait) return;
    pending = true;
  });
  if (pending) {
    note_drawn_text(text);
    glyphs_awaited = true;
  }
  return pending;
}

void adopt_ui_fonts(ImGuiIO& io, BuiltUiFonts built) {
  ImFontAtlas* old = io.Fonts;
  // The context owns its atlas (it deletes io.Fonts when it goes), so ownership passes over.
  io.Fonts = built.atlas.release();
  use_ui_fonts(built.fonts);
  if (old != nullptr) IM_DELETE(old);
}

ImFont* ui_font(float size) { return nearest(kUiSansSizes, used_fonts.sans, size); }
ImFont* ui_bold_font(float size) { return nearest(kUiBoldSizes, used_fonts.bold, size); }
ImFont* ui_mono_font(float size) { return nearest(kUiMonoSizes, used_fonts.mono, size); }

}  // namespace tavrin::ui
