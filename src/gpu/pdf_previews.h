// The textures of the PDF pages the pages sidebar shows as thumbnails: the frame's answered
// preview renders become GL textures here and are entered in the interface's map under their
// page key, a failure as an entry without texture so that it is not asked for again. The map,
// and with it the textures, is emptied before an insert once it holds 300 entries, which bounds
// their memory (each at most 256 pixels on its longer side). UI thread, on the canvas's context.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gpu/frame_textures.h"
#include "gpu/gl.h"
#include "interface/pdf_thumbnails.h"

namespace tavrin::gpu {

struct PdfPreviewTextures {
  std::map<std::string, GlTexture> textures;  // by page key, as in the interface's map
};

// Files each outcome: a ready one as a texture, a failed one (or one whose texture cannot be
// made) as an entry without texture.
void file_pdf_previews(PdfPreviewTextures& owned, PdfThumbnailMap& shown, std::vector<PdfPreviewOutcome>& outcomes);

// Drops every texture; the context must be current.
void release_pdf_previews(PdfPreviewTextures& owned, PdfThumbnailMap& shown);

}  // namespace tavrin::gpu
