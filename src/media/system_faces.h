// The chain that finds a face for every character: the built-in face of the text's family
// first; for a character it lacks (Chinese, Japanese, Korean, ...), a face installed on the
// system that has it, found through fontconfig; where no installed face has it either, the
// built-in face's missing-glyph box (its glyph 0), so a character is never drawn as nothing.
//
// A face is named by a small key, the one that placed glyphs carry: 0 the Sans face, 1 the Mono
// face (the FontFamily values), 2 and up the system faces in the order this process first took
// them. A system face's file is mapped read-only and parsed once; like the built-in faces it is
// never destroyed and is read by any thread without locking. The answer for a character is
// cached per thread (no lock once known) and for the process (one fontconfig query per
// character and family).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "media/builtin_faces.h"
#include "model/page_records.h"

namespace tavrin {

inline constexpr uint8_t kFirstSystemFace = 2;
inline constexpr size_t kMaxSystemFaces = 64;

struct FaceGlyph {
  uint8_t face = 0;    // face key
  uint16_t glyph = 0;  // 0 with a built-in face's key: the missing-glyph box
  friend bool operator==(const FaceGlyph&, const FaceGlyph&) = default;
};

// The face and glyph that draw `ch` in a text of `family`; nothing for a control character or
// an invisible formatting one (a joiner, a variation selector) that no face has. Any thread.
std::optional<FaceGlyph> face_glyph_for(FontFamily family, char32_t ch);

// The parsed face of a key: a built-in one for 0 and 1 (and for a key not taken yet), else the
// system face. Any thread.
const ParsedFace& face_of_key(uint8_t key);

// Where a face comes from: its font file's bytes (the built-in file, or the mapped system file,
// valid for the whole process), its index in a collection, and its PostScript name (letters and
// digits, '-' and '_' only; "DejaVuSans" style for the built-in faces).
struct FaceSource {
  std::span<const uint8_t> bytes;
  int index = 0;
  std::string name;
};
FaceSource face_source(uint8_t key);

}  // namespace tavrin
