/*
 * Allocates the GL storage that the canvas's passes draw into and copies the ink cache to a view
 * by blits. The create functions need a current context, hand each new GL name to an owning
 * wrapper at once, and leave 0 bound to the targets they used. The warm heap is separate and makes
 * no GL calls: it is started with a byte count such as first_target_bytes gives, and has to be
 * released before the targets are made, or they cannot reuse its memory.
 */
#include "gpu/targets.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavrin::gpu {

// No sRGB storage is ever chosen, so GL does no sRGB encoding on writes to these targets. A format
// without a case of its own gets RGBA8.
GLenum gl_color_format(TextureFormat format) {
  switch (remove_srgb_suffix(format)) {
    case TextureFormat::Rgb10a2Unorm: return GL_RGB10_A2;
    case TextureFormat::Rgba16Float: return GL_RGBA16F;
    default: return GL_RGBA8;
  }
}

// Compares only the start, because llvmpipe's renderer string goes on with details such as its
// LLVM version.
bool targets_in_process_heap(const AdapterInfo& adapter) {
  return adapter.name.starts_with("llvmpipe") || adapter.name.starts_with("softpipe");
}

uint64_t first_target_bytes(uint32_t width, uint32_t height, uint32_t sample_count, bool window) {
  // Widened to 64 bits before multiplying, so large sizes do not wrap.
  const uint64_t layer = uint64_t{std::max(width, 1u)} * std::max(height, 1u) * 4;
  const uint64_t samples = sample_count > 1 ? sample_count : 0;  // one sample: no own colour target
  // For a 1920 × 1080 window a layer is 8,294,400 bytes. With 4 samples that makes 1 + 1 + 4 + 4 =
  // 10 layers, 82,944,000 bytes; offscreen with one sample it is 0 + 1 + 0 + 1 = 2 layers.
  return layer * ((window ? 1 : 0) + 1 + samples + std::max<uint64_t>(sample_count, 1));
}

WarmHeap start_warm_heap(uint64_t bytes) {
  // Pieces below the allocator's mmap threshold come from the heap, one after the other; one piece
  // more for what the driver takes from the heap before its targets.
  constexpr size_t kPiece = size_t{8} << 20;
  constexpr size_t kHelpers = 2;
  WarmHeap heap;
  // Reserved first: a list that grew between the pieces would leave its buffer between two of
  // them, and freed they would not join into a block as large as a target.
  heap.pieces.reserve(static_cast<size_t>((bytes + kPiece - 1) / kPiece) + 1);
  // For 20 MiB the list reserves 3 + 1 entries and the loop takes pieces at 0, 8, 16 and 24 MiB,
  // so it never outgrows the reservation.
  for (uint64_t taken = 0; taken < bytes + kPiece; taken += kPiece) {
    void* p = std::malloc(kPiece);
    // Running out of memory is no error here: the heap is just warmed with fewer pieces.
    if (p == nullptr) break;
    heap.pieces.push_back(p);
  }
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (size_t k = 0; k < kHelpers && k < heap.pieces.size(); ++k) {
    std::vector<char*> mine;
    // The helpers take turns: of five pieces, the first gets 0, 2 and 4, the second 1 and 3.
    for (size_t i = k; i < heap.pieces.size(); i += kHelpers) mine.push_back(static_cast<char*>(heap.pieces[i]));
    // Each thread owns its list of pointers, so moving the WarmHeap does not disturb it. The
    // pieces themselves must stay allocated until the thread is joined.
    heap.helpers.emplace_back([mine = std::move(mine), page] {
      pthread_setname_np(pthread_self(), "warm-heap");
      for (char* p : mine) {
        // One write per page is enough to make the system back it with memory. Without volatile
        // the compiler could drop the writes, since nothing reads them.
        for (size_t at = 0; at < kPiece; at += page) static_cast<volatile char*>(p)[at] = 0;
      }
    });
  }
  return heap;
}

// Must be called on every started heap before it is destroyed, because destroying a std::thread
// that was not joined ends the process. A second call finds both lists empty and does nothing.
void release_warm_heap(WarmHeap& heap) {
  // Joined before any piece is freed: a helper still running would write into memory the heap has
  // already handed on.
  for (std::thread& t : heap.helpers) t.join();
  heap.helpers.clear();
  for (auto it = heap.pieces.rbegin(); it != heap.pieces.rend(); ++it) std::free(*it);
  heap.pieces.clear();
}

std::optional<MsaaTarget> create_msaa_target(const Device& device, const SurfaceConfig& config,
                                             uint32_t sample_count, GLenum resolve_format) {
  (void)device;  // the device's context is current; GL names need no handle
  // A single-sampled pass needs no colour target of its own, so there is nothing to resolve.
  if (sample_count < 2) return std::nullopt;
  MsaaTarget t;
  t.label = "MSAA Color Target";
  t.width = std::max(config.width, 1u);
  t.height = std::max(config.height, 1u);
  t.sample_count = sample_count;
  // Only RGB8 overrides the configured format; with any other `resolve_format` the format comes
  // from `config` alone.
  t.internal_format = resolve_format == GL_RGB8 ? GL_RGB8 : gl_color_format(render_format(config));
  GLuint rb = 0;
  glGenRenderbuffers(1, &rb);
  t.color = GlRenderbuffer(rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  // The driver may give more samples than asked for; `sample_count` in the target records the
  // number requested.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(sample_count), t.internal_format,
                                   static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  t.framebuffer = GlFramebuffer(fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return t;
}

// GL treats a framebuffer whose attachments differ in sample count as incomplete, so this takes
// the same `sample_count` as the colour target it is paired with.
StencilTarget create_stencil_target(const Device& device, uint32_t width, uint32_t height, uint32_t sample_count) {
  (void)device;
  StencilTarget t;
  t.label = "Stroke Stencil Buffer";
  t.width = std::max(width, 1u);
  t.height = std::max(height, 1u);
  t.sample_count = sample_count;
  GLuint rb = 0;
  glGenRenderbuffers(1, &rb);
  t.depth_stencil = GlRenderbuffer(rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  if (sample_count > 1) {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(sample_count), GL_DEPTH24_STENCIL8,
                                     static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height));
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(t.width),
                          static_cast<GLsizei>(t.height));
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return t;
}

// The texture's content is undefined at first, and `holds` stays none to say so until a pass has
// drawn it.
InkCache create_ink_cache(uint32_t width, uint32_t height, GLenum internal_format) {
  InkCache c;
  c.label = "Ink Cache";
  c.width = std::max(width, 1u);
  c.height = std::max(height, 1u);
  c.internal_format = internal_format;
  GLuint tex = 0;
  glGenTextures(1, &tex);
  c.texture = GlTexture(tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexStorage2D(GL_TEXTURE_2D, 1, internal_format, static_cast<GLsizei>(c.width), static_cast<GLsizei>(c.height));
  // Sampled as it is, the cache gives exact texels. A sampler object bound to the texture unit
  // overrides these settings, which is how it can also be sampled smoothly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  c.framebuffer = GlFramebuffer(fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return c;
}

// The view borrows the framebuffer's name, so it must not be used after the cache is gone.
SurfaceView ink_cache_view(const InkCache& cache) {
  SurfaceView v;
  v.framebuffer = cache.framebuffer.get();
  v.window_framebuffer = false;
  v.width = cache.width;
  v.height = cache.height;
  v.color_format = cache.internal_format;
  return v;
}

void copy_ink_cache(const InkCache& cache, const SurfaceView& view, const std::array<int32_t, 4>& rect) {
  const auto w = static_cast<int32_t>(std::min(cache.width, view.width));
  const auto h = static_cast<int32_t>(std::min(cache.height, view.height));
  const int32_t x0 = std::clamp(rect[0], 0, w);
  const int32_t y0 = std::clamp(rect[1], 0, h);
  // The far corner is clamped from x0 up, so a negative width gives an empty rectangle and not a
  // mirrored one. With an 800 × 600 cache and view, the rectangle (-10, 590, 50, 40) becomes x 0
  // to 40 and y 590 to 600.
  const int32_t x1 = std::clamp(rect[0] + rect[2], x0, w);
  const int32_t y1 = std::clamp(rect[1] + rect[3], y0, h);
  // Returns before anything is bound, so an empty rectangle leaves the framebuffer bindings alone.
  if (x1 <= x0 || y1 <= y0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, cache.framebuffer.get());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, view.framebuffer);
  // A blit obeys the scissor test, so a scissor left on would cut the copy.
  glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void copy_ink_cache(const InkCache& cache, const SurfaceView& view) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, cache.framebuffer.get());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, view.framebuffer);
  // The smaller of both sizes, so that nothing is read or written outside either framebuffer.
  const auto w = static_cast<GLint>(std::min(cache.width, view.width));
  const auto h = static_cast<GLint>(std::min(cache.height, view.height));
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace tavrin::gpu
