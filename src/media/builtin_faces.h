// The program's built-in font files, assembled into the binary at build time: DejaVu Sans and
// DejaVu Sans Mono, and the symbol face (Symbola) that draws the interface's pictographs. The
// bytes are constant and live as long as the process.
#pragma once

#include <cstdint>
#include <span>

namespace tavrin {

enum class BuiltinFace : uint8_t { Sans, Mono, Symbols };

// The face's font file; empty for the symbol face when the build found no symbol font.
std::span<const uint8_t> builtin_face_bytes(BuiltinFace face);

}  // namespace tavrin
