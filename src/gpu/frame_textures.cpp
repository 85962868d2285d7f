/*
 * Brings the texture cache in line with what the frame's pages show, then uploads the picture
 * vertices and answers preview requests. update_frame_textures is the entry and the helpers above
 * it work on the canvas's image layer, whose texture map and texture_bytes total must agree. Keys
 * flow from the layer's lists through make_missing_textures, which rasterises text itself and asks
 * resolve_pdf_background for the rest. Eviction follows creation, so the budget is checked against
 * a total that includes this frame's textures. The render and decode queues are pruned last, after
 * the calls that may still use them.
 */
#include "gpu/frame_textures.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "storage/assets.h"
#include "model/document.h"
#include "render/pdf_render.h"
#include "render/text_texture.h"
#include "render/texture_source.h"

namespace tavrin::gpu {
namespace {

// Copies the keys, so that callers can erase from the map while they walk a list derived from
// them.
std::vector<std::string> cache_keys(const TextureCache& textures) {
  std::vector<std::string> keys;
  keys.reserve(textures.size());
  for (const auto& [key, t] : textures) keys.push_back(key);
  return keys;
}

// Sums from scratch, for callers that erase from the map directly and so bypass the subtraction in
// evict_texture.
void recount_bytes(ImageLayer& layer) {
  layer.texture_bytes = 0;
  for (const auto& [key, t] : layer.textures) layer.texture_bytes += t.bytes;
}

void report_unshowable(const std::string& key, const std::string& message) {
  std::fprintf(stderr, "[Bilder] '%s' kann nicht angezeigt werden: %s\n", key.c_str(), message.c_str());
}

// The GL layer takes levels as views of their bytes.
std::vector<gpu::MipLevel> level_views(const std::vector<tavrin::MipLevel>& levels) {
  std::vector<gpu::MipLevel> views;
  views.reserve(levels.size());
  // Each view points into its level's pixels, so `levels` must outlive the returned list.
  for (const tavrin::MipLevel& l : levels) views.push_back(gpu::MipLevel{l.width, l.height, l.pixels});
  return views;
}

// The texture for the levels, or the placeholder with the failure printed.
CachedTexture texture_from_levels(const Canvas& canvas, const std::string& key,
                                  const std::vector<tavrin::MipLevel>& levels) {
  const Sampler& sampler = canvas.gpu.pipelines.image_sampler;
  if (levels.empty()) {
    report_unshowable(key, "leeres Bild");
    return placeholder_texture(sampler);
  }
  const std::vector<gpu::MipLevel> views = level_views(levels);
  auto made = image_bind_group(views, sampler, canvas.gpu.device.limits.max_texture_dimension_2d);
  if (!made) {
    report_unshowable(key, made.error());
    return placeholder_texture(sampler);
  }
  return std::move(made).value();
}

// Removes the entry of `key` (its texture is released) and keeps texture_bytes in step.
void evict_texture(ImageLayer& layer, const std::string& key) {
  auto it = layer.textures.find(key);
  if (it == layer.textures.end()) return;
  // The total is unsigned: the min makes it stop at 0 instead of wrapping, so 100 counted bytes
  // less an entry of 150 give 0.
  layer.texture_bytes -= std::min(layer.texture_bytes, it->second.bytes);
  layer.textures.erase(it);
}

void insert_texture(ImageLayer& layer, const std::string& key, CachedTexture texture) {
  // emplace leaves an existing entry alone; without this eviction a placeholder would stay in
  // place while the new texture's bytes were counted.
  evict_texture(layer, key);
  layer.texture_bytes += texture.bytes;
  layer.textures.emplace(key, std::move(texture));
}

// Steps 4 and 5: every missing texture is made in this frame; PDF pages still rendering stay
// missing, pictures still decoding show the placeholder until their levels arrive.
void make_missing_textures(Canvas& canvas, const TextureSourceContext& ctx, FrameTextureReport& report) {
  ImageLayer& layer = canvas.image_layer;
  const auto awaited = [&](const std::string& key) {
    return ctx.pictures != nullptr && picture_awaited(*ctx.pictures, key);
  };
  std::unordered_set<std::string> done;
  for (const std::string& key : missing_texture_keys(layer.lists, layer.textures, awaited)) {
    if (!done.insert(key).second) continue;  // made earlier in this pass
    // A key with a text request is settled here, failed or not, and does not go on to the picture
    // and PDF lookup.
    if (auto text = canvas.text_requests.find(key); text != canvas.text_requests.end()) {
      tavrin::MipLevel image = render_text_texture(text->second, canvas.text_zoom_bucket);
      insert_texture(layer, key, texture_from_levels(canvas, key, build_mip_chain(std::move(image))));
      report.made.push_back(key);
      continue;
    }
    TextureSource source = resolve_pdf_background(key, ctx);
    CachedTexture texture;
    switch (source.kind) {
      case TextureSource::Kind::Pending:
        // An awaited key can come up again while its placeholder is cached, so the placeholder is
        // made only once. The key is not reported as made.
        if (!layer.textures.contains(key) && awaited(key)) {
          insert_texture(layer, key, placeholder_texture(canvas.gpu.pipelines.image_sampler));
        }
        continue;
      case TextureSource::Kind::Error:
        report_unshowable(key, source.message);
        texture = placeholder_texture(canvas.gpu.pipelines.image_sampler);
        break;
      case TextureSource::Kind::Levels: texture = texture_from_levels(canvas, key, source.levels); break;
    }
    insert_texture(layer, key, std::move(texture));
    report.made.push_back(key);
  }
}

// Step 9: the interface's previews, answered ones handed back to the caller.
void poll_previews(const FrameTextureInputs& in, const std::filesystem::path& assets_dir,
                   FrameTextureReport& report) {
  for (const PdfBackground& request : in.preview_requests) {
    PdfPreviewOutcome out;
    out.reference = pdf_page_key(request.asset, request.page);
    out.key = sized_texture_key(out.reference, kPdfPreviewSize);
    // The name is checked before it is joined to the assets folder; a refused one is answered at
    // once with its error.
    if (!is_asset_file_name(request.asset)) {
      out.message = AssetImageError{AssetImageError::InvalidName{request.asset}}.display();
    } else if (in.pdf == nullptr) {
      // No outcome is added, so the caller sees the request as unanswered.
      continue;  // pending
    } else {
      PdfPoll poll = poll_pdf_renders(*in.pdf, out.key, assets_dir / request.asset, request.page, kPdfPreviewSize);
      if (poll.kind == PdfPollKind::Pending) continue;
      // A finished render without levels counts as failed and gets the message for an empty
      // picture below.
      if (poll.kind == PdfPollKind::Ready && !poll.levels.empty()) {
        out.ready = true;
        out.level = std::move(poll.levels.front());
      } else {
        out.message = poll.kind == PdfPollKind::Ready ? std::string("leeres Bild") : std::move(poll.message);
      }
    }
    if (!out.ready) std::fprintf(stderr, "[PDF] Vorschau %s: %s\n", out.key.c_str(), out.message.c_str());
    report.previews.push_back(std::move(out));
  }
}

bool any_texture_missing_anywhere(const ImageLayer& layer) {
  for (const auto& list : layer.lists.layers) {
    if (any_texture_missing(layer.lists, layer.textures, list)) return true;
  }
  return false;
}

}  // namespace

FrameTextureReport update_frame_textures(Canvas& canvas, const FrameTextureInputs& in) {
  FrameTextureReport report;
  ImageLayer& layer = canvas.image_layer;
  const std::filesystem::path assets_dir = in.notebook_dir / std::string(kAssetsFolder);
  if (in.pdf != nullptr) begin_pdf_frame(*in.pdf);
  if (in.pictures != nullptr) begin_picture_frame(*in.pictures);

  const Viewport& v = canvas.view.viewport;
  const float s = v.zoom * v.user_zoom;
  const float bucket = text_zoom_bucket(s);
  // Text is rasterised for one bucket of the combined zoom (1.5 and 2 give s = 3). When the bucket
  // changes, the old text textures go before the missing ones are made, so text is redrawn in this
  // same frame.
  if (bucket != canvas.text_zoom_bucket) {
    canvas.text_zoom_bucket = bucket;
    for (const std::string& key : text_keys(cache_keys(layer.textures))) layer.textures.erase(key);
    recount_bytes(layer);
  }

  // Set before make_missing_textures, which hands these lists to the search for missing keys.
  layer.lists.hires_pdf = wants_hires_pdf(canvas.view.current_page_size.x, canvas.view.current_page_size.y, s);
  layer.lists.hires_pdf_size = kHiresPdfSize;

  make_missing_textures(canvas, TextureSourceContext{assets_dir, in.pdf, in.pictures}, report);

  if (layer.texture_bytes > in.budget) {
    for (const std::string& key : keys_to_evict(layer.lists, cache_keys(layer.textures), layer.texture_bytes, in.budget)) {
      layer.textures.erase(key);
    }
    recount_bytes(layer);
  }

  // Has to run before the canvas is drawn: draw_layer_pictures draws nothing while the flag is
  // set, and the rebuild clears it.
  if (layer.lists.pictures_changed) rebuild_picture_buffer(layer);

  for (const std::string& key : unshown_text_requests(layer.lists, canvas.text_requests)) canvas.text_requests.erase(key);

  poll_previews(in, assets_dir, report);

  if (in.pdf != nullptr) {
    // The next page is prefetched only once no list lacks a texture, so it does not compete with
    // renders the shown pages wait for.
    if (in.document != nullptr && !any_texture_missing_anywhere(layer)) {
      prefetch_pdf_page(*in.pdf, *in.document, assets_dir);
    }
    prune_pdf_requests(*in.pdf);
  }
  if (in.pictures != nullptr) prune_picture_requests(*in.pictures);
  return report;
}

}  // namespace tavrin::gpu
