// The pages sidebar's PDF thumbnails on a real GL context: an answered render becomes a texture
// holding its pixels under its page key, a failure an entry without texture, and a full map is
// emptied (its textures deleted) before the next one goes in.
#include "gpu/pdf_previews.h"

#include <gtest/gtest.h>

#include "gpu/gl_harness.h"

namespace tavrin::gpu::testing {
namespace {

PdfPreviewOutcome ready(const std::string& reference, uint32_t w, uint32_t h, std::array<uint8_t, 4> colour) {
  PdfPreviewOutcome out;
  out.reference = reference;
  out.key = reference + "@256";
  out.ready = true;
  out.level.width = w;
  out.level.height = h;
  for (uint32_t i = 0; i < w * h; ++i) out.level.pixels.insert(out.level.pixels.end(), colour.begin(), colour.end());
  return out;
}

PdfPreviewOutcome failed(const std::string& reference) {
  PdfPreviewOutcome out;
  out.reference = reference;
  out.key = reference + "@256";
  out.message = "kaputt";
  return out;
}

// The first pixel of a texture, read through a framebuffer.
std::array<uint8_t, 4> first_pixel(GLuint texture) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::array<uint8_t, 4> px{};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return px;
}

class PdfPreviews : public GlTest {};

TEST_F(PdfPreviews, ReadyBecomesATextureAndAFailureAnEmptyEntry) {
  PdfPreviewTextures owned;
  PdfThumbnailMap shown;
  std::vector<PdfPreviewOutcome> outcomes;
  outcomes.push_back(ready("a.pdf#0", 181, 256, {10, 200, 30, 255}));  // portrait: 256 high
  outcomes.push_back(failed("a.pdf#1"));
  file_pdf_previews(owned, shown, outcomes);

  ASSERT_EQ(shown.size(), 2u);
  ASSERT_TRUE(shown.at("a.pdf#0"));
  const GLuint texture = static_cast<GLuint>(*shown.at("a.pdf#0"));
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_EQ(first_pixel(texture), (std::array<uint8_t, 4>{10, 200, 30, 255}));
  EXPECT_FALSE(shown.at("a.pdf#1"));
  EXPECT_EQ(owned.textures.size(), 1u);

  release_pdf_previews(owned, shown);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(PdfPreviews, AFullMapIsEmptiedBeforeTheNextInsert) {
  PdfPreviewTextures owned;
  PdfThumbnailMap shown;
  std::vector<PdfPreviewOutcome> first;
  first.push_back(ready("a.pdf#0", 2, 2, {1, 2, 3, 255}));
  for (int i = 1; i < 300; ++i) first.push_back(failed("a.pdf#" + std::to_string(i)));
  file_pdf_previews(owned, shown, first);
  ASSERT_EQ(shown.size(), 300u);

  std::vector<PdfPreviewOutcome> next;
  next.push_back(ready("b.pdf#7", 2, 2, {4, 5, 6, 255}));
  file_pdf_previews(owned, shown, next);
  EXPECT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown.count("b.pdf#7") && shown.at("b.pdf#7"));
  EXPECT_EQ(first_pixel(static_cast<GLuint>(*shown.at("b.pdf#7"))), (std::array<uint8_t, 4>{4, 5, 6, 255}));
  EXPECT_EQ(owned.textures.size(), 1u);  // the old page's texture went with the map
  release_pdf_previews(owned, shown);
}

}  // namespace
}  // namespace tavrin::gpu::testing
