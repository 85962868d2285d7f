// The frame's texture work, run once per frame after the neighbour pages were prepared and
// before the canvas is drawn: the texture cache gets a texture for every picture and PDF page
// the pages of this frame show, stays within its memory budget, and the picture vertices are
// uploaded; PDF previews the interface asked for are polled, the next page's PDF background is
// prefetched, and the PDF render and picture decode queues are trimmed to what the frame still
// needs. Pictures are decoded by their own thread and shown as the placeholder until they
// arrive; only the upload happens here. UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "gpu/canvas_renderer.h"
#include "model/page_records.h"
#include "render/pdf_render.h"
#include "render/picture_decode.h"
#include "render/texture_plan.h"

namespace tavrin {
struct Document;
}

namespace tavrin::gpu {

struct FrameTextureInputs {
  std::filesystem::path notebook_dir;              // its "assets" folder holds the pictures
  PdfRenderClient* pdf = nullptr;                  // without one, PDF pages stay pending
  PictureDecodeClient* pictures = nullptr;         // without one, pictures stay pending
  const Document* document = nullptr;              // for the next page's prefetch
  std::span<const PdfBackground> preview_requests;  // asset name and page index each
  uint64_t budget = kTextureBudgetBytes;
};

// A PDF preview that was answered in this frame: the first level of its render, or the message.
struct PdfPreviewOutcome {
  std::string reference;  // "{asset}#{page}", the key of the interface's preview map
  std::string key;        // "{reference}@256", the render's key
  bool ready = false;
  tavrin::MipLevel level;  // ready: the first level of the render
  std::string message;    // failed, translated
};

struct FrameTextureReport {
  // Keys given their texture (or the placeholder for a failure) in this frame; not a picture
  // that shows the placeholder while it is being decoded.
  std::vector<std::string> made;
  std::vector<PdfPreviewOutcome> previews;
};

// Runs the steps in order; failures are printed on standard error and leave the placeholder
// texture in the cache, so a picture that cannot be shown is not read again every frame. A
// picture being decoded has the placeholder in the cache too, replaced once its levels arrive
// (the decode thread asks for the redraw that brings them here).
// Text boxes are not rasterised: their keys stay missing.
FrameTextureReport update_frame_textures(Canvas& canvas, const FrameTextureInputs& in);

}  // namespace tavrin::gpu
