// The pictographs and symbols the interface draws outside the translation table. The font atlas
// takes its symbol glyphs from this list and from the table, so a symbol used in a label must be
// listed here or appear in a table text.
#pragma once

namespace tavrin::ui {

namespace sym {
inline constexpr const char* kBooks = "\U0001F4DA";         // 📚
inline constexpr const char* kEye = "\U0001F441";           // 👁
inline constexpr const char* kPencil = "\u270F";            // ✏
// Code points above U+FFFF, like this one, need ImGui built with 32-bit ImWchar; with 16 bits they
// turn into the replacement character.
inline constexpr const char* kPen = "\U0001F58A";           // 🖊
inline constexpr const char* kTriangleRuler = "\U0001F4D0"; // 📐
inline constexpr const char* kUpDown = "\u2195";            // ↕
inline constexpr const char* kPin = "\U0001F4CC";           // 📌
inline constexpr const char* kUndo = "\u27F2";              // ⟲
inline constexpr const char* kRedo = "\u27F3";              // ⟳
inline constexpr const char* kUp = "\u23F6";                // ⏶
inline constexpr const char* kDown = "\u23F7";              // ⏷
inline constexpr const char* kPlus = "\u2795";              // ➕
inline constexpr const char* kMenu = "\u2630";              // ☰
inline constexpr const char* kClose = "\U0001F5D9";         // 🗙
inline constexpr const char* kPalette = "\U0001F3A8";       // 🎨
inline constexpr const char* kBin = "\U0001F5D1";           // 🗑
inline constexpr const char* kCheck = "\u2714";             // ✔
// The bare code point, with no variation selector after it, so a single glyph is enough to draw
// it.
inline constexpr const char* kWarning = "\u26A0";           // ⚠
inline constexpr const char* kLocked = "\U0001F512";        // 🔒
inline constexpr const char* kUnlocked = "\U0001F513";      // 🔓
inline constexpr const char* kClipboard = "\U0001F4CB";     // 📋
inline constexpr const char* kInbox = "\U0001F4E5";         // 📥
inline constexpr const char* kRotate = "\U0001F504";        // 🔄
inline constexpr const char* kScissors = "\u2702";          // ✂
inline constexpr const char* kWriting = "\u270D";           // ✍
// The tab strip measures this glyph to size its close button, so another symbol here also changes
// the width of every tab.
inline constexpr const char* kTimes = "\u00D7";             // ×
inline constexpr const char* kSearch = "\U0001F50D";        // 🔍
// U+2212, not the ASCII hyphen: it needs its own glyph and does not compare equal to a typed "-".
inline constexpr const char* kMinus = "\u2212";             // −
// Four characters without spaces, so the strokes can join into one line.
inline constexpr const char* kLineSolid = "\u2501\u2501\u2501\u2501";  // ━━━━
// Plain spaces separate the strokes here, which makes five characters in all.
inline constexpr const char* kLineDashed = "\u254C \u254C \u254C";     // ╌ ╌ ╌
inline constexpr const char* kLineDotted = "\u22EF\u22EF\u22EF";       // ⋯⋯⋯
inline constexpr const char* kPicture = "\U0001F5BC";       // 🖼
inline constexpr const char* kDocument = "\U0001F4C4";      // 📄
inline constexpr const char* kFolder = "\U0001F4C1";        // 📁
inline constexpr const char* kGear = "\u2699";              // ⚙
// One character, not three full stops.
inline constexpr const char* kEllipsis = "\u2026";          // …
inline constexpr const char* kStar = "\u2605";              // ★
inline constexpr const char* kStarOutline = "\u2606";       // ☆
inline constexpr const char* kLeft = "\u25C0";              // ◀
inline constexpr const char* kRight = "\u25B6";             // ▶
inline constexpr const char* kDuplicate = "\u29C9";         // ⧉
// A different code point from kStar (U+2605), so each needs its own glyph in the atlas.
inline constexpr const char* kMediumStar = "\u2B50";        // ⭐
}  // namespace sym

// Every symbol above in one text, for the font atlas.
const char* interface_symbol_text();

}  // namespace tavrin::ui
