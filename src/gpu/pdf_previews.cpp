/*
 * Turns the finished preview renders into GL textures and enters them in two maps under the same
 * page key: `owned` holds the texture objects, `shown` holds bare ids for the interface. An id in
 * `shown` is valid only while its owner lives, so both maps are emptied together. The outcomes are
 * taken in order, and a full map is emptied before the next one goes in.
 */
#include "gpu/pdf_previews.h"

#include <cstdio>

#include "gpu/resources.h"
#include "render/texture_plan.h"

namespace tavrin::gpu {
namespace {
// A preview is rendered 256 pixels on one side; the other follows the page, within reason.
constexpr uint32_t kMaxPreviewEdge = 4096;
}  // namespace

void file_pdf_previews(PdfPreviewTextures& owned, PdfThumbnailMap& shown, std::vector<PdfPreviewOutcome>& outcomes) {
  for (PdfPreviewOutcome& out : outcomes) {
    // Tested for each outcome, so a long batch can empty the map midway, dropping entries made
    // earlier in the same call.
    if (preview_map_full(shown.size())) release_pdf_previews(owned, shown);
    std::optional<UiTextureId> texture;
    if (out.ready) {
      const MipLevel level{out.level.width, out.level.height, out.level.pixels};
      Result<Texture, std::string> made = create_rgba8_texture(out.key, std::span<const MipLevel>(&level, 1), kMaxPreviewEdge);
      if (made) {
        const GLuint id = made->name.get();
        glBindTexture(GL_TEXTURE_2D, id);
        // There is a single level, so the minifying filter must not be a mipmap one: GL's default
        // would leave the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        texture = id;
        owned.textures[out.reference] = std::move(made->name);
      } else {
        std::fprintf(stderr, "[PDF] Vorschau %s: %s\n", out.key.c_str(), made.error().c_str());
      }
    }
    shown[out.reference] = texture;
  }
}

void release_pdf_previews(PdfPreviewTextures& owned, PdfThumbnailMap& shown) {
  owned.textures.clear();
  shown.clear();
}

}  // namespace tavrin::gpu
