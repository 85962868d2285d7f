/*
 * Font files are assembled into the binary as read-only data, and builtin_face_bytes returns spans
 * between each file's two labels. The spans own nothing and need no loading or freeing.
 */
#include "media/builtin_faces.h"

// The build passes the font files' paths; the assembler copies their bytes into read-only data.
#define TAVRIN_EMBED(symbol, path)                                        \
  asm(".section .rodata\n"                                                \
      ".global " #symbol "_begin\n"                                       \
      ".global " #symbol "_end\n"                                         \
      ".balign 16\n" #symbol "_begin:\n"                                  \
      ".incbin \"" path "\"\n" #symbol "_end:\n"                          \
      ".byte 0\n"                                                         \
      ".previous\n");                                                     \
  extern "C" const uint8_t symbol##_begin[];                              \
  extern "C" const uint8_t symbol##_end[];

// Each use defines two global labels, so a symbol name may appear only once in the program. The
// path must expand to a string literal, as it is joined into the assembler text. The zero byte
// follows the end label and is not part of the span.
TAVRIN_EMBED(tavrin_face_sans, TAVRIN_FONT_SANS)
TAVRIN_EMBED(tavrin_face_sans_bold, TAVRIN_FONT_SANS_BOLD)
TAVRIN_EMBED(tavrin_face_mono, TAVRIN_FONT_MONO)
#ifdef TAVRIN_FONT_SYMBOLS
TAVRIN_EMBED(tavrin_face_symbols, TAVRIN_FONT_SYMBOLS)
#endif

namespace tavrin {

std::span<const uint8_t> builtin_face_bytes(BuiltinFace face) {
  switch (face) {
    case BuiltinFace::Sans: return {tavrin_face_sans_begin, tavrin_face_sans_end};
    case BuiltinFace::SansBold: return {tavrin_face_sans_bold_begin, tavrin_face_sans_bold_end};
    case BuiltinFace::Mono: return {tavrin_face_mono_begin, tavrin_face_mono_end};
    case BuiltinFace::Symbols:
#ifdef TAVRIN_FONT_SYMBOLS
      return {tavrin_face_symbols_begin, tavrin_face_symbols_end};
#else
      return {};
#endif
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace tavrin
