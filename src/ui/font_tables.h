// The glyph lookup tables of the interface's atlases. A face's table maps every code point up
// to its highest (the pictographs', near U+1F6AA) to a glyph: half a megabyte, the same for
// every size of the face, as each size holds the same glyphs in the same order. The sizes of a
// face share one table, freed with the last font that holds it.
#pragma once

#include <cstddef>

namespace tavrin::ui {

// The number of shared tables held now, by every atlas.
size_t shared_lookup_tables();

}  // namespace tavrin::ui
