#include "ui/fonts.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "media/builtin_faces.h"
#include "i18n/i18n.h"
#include "ui/symbols.h"

namespace tavrin::ui {
namespace {

constexpr std::array<float, 9> kSansSizes = {10.0f, 10.5f, 12.0f, 12.5f, 13.0f, 14.0f, 16.0f, 18.0f, 19.0f};
constexpr std::array<float, 2> kMonoSizes = {13.0f, 14.0f};

std::array<ImFont*, kSansSizes.size()> sans_fonts{};
std::array<ImFont*, kMonoSizes.size()> mono_fonts{};

// The text faces' ranges: Latin, Greek, Cyrillic, punctuation, arrows, mathematics, box
// drawing, geometric shapes, symbols; notebook titles and typed text may hold any of them.
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x2070, 0x209F, 0x20A0, 0x20CF,
    0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF, 0x2500, 0x257F, 0x25A0, 0x25FF,
    0x2600, 0x26FF, 0x2700, 0x27BF, 0x27F0, 0x27FF, 0xFFFD, 0xFFFD, 0,
};

// The symbol face gives what the interface's texts hold beyond the text faces.
const ImVector<ImWchar>& symbol_ranges() {
  static ImVector<ImWchar> ranges;
  if (!ranges.empty()) return ranges;
  ImFontGlyphRangesBuilder b;
  for (const TranslationRow& row : translation_table()) {
    b.AddText(row.german.data(), row.german.data() + row.german.size());
    b.AddText(row.english.data(), row.english.data() + row.english.size());
  }
  b.AddText(interface_symbol_text());
  b.BuildRanges(&ranges);
  return ranges;
}

ImFont* add_face(ImFontAtlas& atlas, BuiltinFace face, float size, float density, const ImWchar* ranges,
                 bool merge) {
  const std::span<const uint8_t> bytes = builtin_face_bytes(face);
  if (bytes.empty()) return nullptr;
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;  // the bytes are the binary's own
  cfg.MergeMode = merge;
  cfg.RasterizerDensity = density;
  cfg.OversampleH = 1;
  cfg.OversampleV = 1;
  cfg.PixelSnapH = true;
  std::snprintf(cfg.Name, sizeof cfg.Name, "%s %.1f",
                face == BuiltinFace::Mono ? "DejaVu Sans Mono" : (merge ? "Symbola" : "DejaVu Sans"),
                static_cast<double>(size));
  // The toolkit keeps a pointer, not a copy; the bytes outlive the atlas.
  return atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), size, &cfg,
                                    ranges);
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

}  // namespace

const char* interface_symbol_text() {
  static const std::string text = [] {
    std::string s;
    for (const char* p :
         {sym::kBooks, sym::kEye, sym::kPencil, sym::kPen, sym::kTriangleRuler, sym::kUpDown, sym::kPin, sym::kUndo,
          sym::kRedo, sym::kUp, sym::kDown, sym::kPlus, sym::kMenu, sym::kClose, sym::kPalette, sym::kBin,
          sym::kCheck, sym::kWarning, sym::kLocked, sym::kUnlocked, sym::kClipboard, sym::kInbox, sym::kRotate,
          sym::kScissors, sym::kWriting, sym::kTimes, sym::kSearch, sym::kMinus, sym::kLineSolid, sym::kLineDashed,
          sym::kLineDotted, sym::kPicture, sym::kDocument, sym::kFolder, sym::kGear, sym::kEllipsis}) {
      s += p;
    }
    return s;
  }();
  return text.c_str();
}

void build_ui_fonts(ImFontAtlas& atlas, float pixels_per_point) {
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = 0;
  const float density = pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
  const ImWchar* symbols = symbol_ranges().Data;
  ImFont* default_font = nullptr;
  for (size_t i = 0; i < kSansSizes.size(); ++i) {
    sans_fonts[i] = add_face(atlas, BuiltinFace::Sans, kSansSizes[i], density, kTextRanges, false);
    add_face(atlas, BuiltinFace::Symbols, kSansSizes[i], density, symbols, true);
    if (kSansSizes[i] == 14.0f) default_font = sans_fonts[i];
  }
  for (size_t i = 0; i < kMonoSizes.size(); ++i) {
    mono_fonts[i] = add_face(atlas, BuiltinFace::Mono, kMonoSizes[i], density, kTextRanges, false);
    add_face(atlas, BuiltinFace::Symbols, kMonoSizes[i], density, symbols, true);
  }
  atlas.Build();
  if (ImGui::GetCurrentContext() != nullptr && default_font != nullptr) ImGui::GetIO().FontDefault = default_font;
}

ImFont* ui_font(float size) { return nearest(kSansSizes, sans_fonts, size); }
ImFont* ui_mono_font(float size) { return nearest(kMonoSizes, mono_fonts, size); }

}  // namespace tavrin::ui
