/*
 * Creates and fills GL buffers and textures, and records samplers and bind groups as plain structs
 * around GL names. Buffer writes and reads go through the copy targets and unbind them afterwards,
 * leaving the vertex and uniform bindings alone. Sizes and ranges are checked before GL is called,
 * and calls that can fail report it through their result. Bind groups copy raw names out of
 * buffers, textures and samplers, so those must exist first and outlive them.
 */
#include "gpu/resources.h"

#include <algorithm>

namespace tavrin::gpu {
namespace {

GLenum gl_address(AddressMode m) {
  switch (m) {
    case AddressMode::ClampToEdge: return GL_CLAMP_TO_EDGE;
    case AddressMode::Repeat: return GL_REPEAT;
    case AddressMode::MirrorRepeat: return GL_MIRRORED_REPEAT;
  }
  // Reached only by a value outside the enumerators.
  return GL_CLAMP_TO_EDGE;
}

// Always picks a mipmapped filter, so `lod_min_clamp` and `lod_max_clamp` decide which levels are
// used. Linear `min` with Nearest `mip`, for example, blends texels within one level but never
// between two.
GLenum gl_min_filter(FilterMode min, FilterMode mip) {
  if (min == FilterMode::Linear) return mip == FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  return mip == FilterMode::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// Buffers are bound to the copy target for writes so that no vertex or uniform binding of a
// pass is disturbed.
constexpr GLenum kWriteTarget = GL_COPY_WRITE_BUFFER;

}  // namespace

namespace {

// A buffer of `size` bytes whose store starts as `data` (undefined contents for null).
Buffer new_buffer(const std::string& label, uint64_t size, uint32_t usage, const void* data) {
  Buffer b;
  b.label = label;
  b.size = size;
  // `usage` is only recorded; the store is created with the same GL hint whatever it says.
  b.usage = usage;
  GLuint id = 0;
  glGenBuffers(1, &id);
  b.name = GlBuffer(id);
  glBindBuffer(kWriteTarget, id);
  glBufferData(kWriteTarget, static_cast<GLsizeiptr>(size), data, GL_DYNAMIC_DRAW);
  glBindBuffer(kWriteTarget, 0);
  return b;
}

}  // namespace

Buffer create_buffer(const std::string& label, uint64_t size, uint32_t usage) {
  // GL leaves a store created from null undefined, so the zeros are uploaded from a temporary as
  // large as the buffer itself.
  const std::vector<std::byte> zeros(static_cast<size_t>(size));
  return new_buffer(label, size, usage, zeros.data());
}

Buffer create_unfilled_buffer(const std::string& label, uint64_t size, uint32_t usage) {
  return new_buffer(label, size, usage, nullptr);
}

void write_buffer(Buffer& buffer, uint64_t offset, std::span<const std::byte> bytes) {
  if (offset >= buffer.size || bytes.empty()) return;
  // The early return above guarantees offset < size, so the subtraction cannot wrap. With a buffer
  // of 100 bytes, 20 bytes at offset 90 are cut to 10.
  const uint64_t n = std::min<uint64_t>(bytes.size(), buffer.size - offset);
  glBindBuffer(kWriteTarget, buffer.name.get());
  glBufferSubData(kWriteTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(n), bytes.data());
  glBindBuffer(kWriteTarget, 0);
}

bool fill_buffer(Buffer& buffer, uint64_t offset, uint64_t size,
                 const std::function<void(std::span<std::byte>)>& fill) {
  // GL refuses to map an empty range, so nothing to write counts as success, and `fill` is not
  // called.
  if (size == 0) return true;
  // Comparing against the remaining space avoids offset + size, which could overflow. For 100
  // bytes, offset 90 and size 20, 20 > 10 rejects the range.
  if (offset > buffer.size || size > buffer.size - offset) return false;
  glBindBuffer(kWriteTarget, buffer.name.get());
  // Invalidating the range spares the driver from preserving its old contents, which is why `fill`
  // must write every byte.
  void* mapped = glMapBufferRange(kWriteTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                                  GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (mapped == nullptr) {
    glBindBuffer(kWriteTarget, 0);
    return false;
  }
  auto* bytes = static_cast<std::byte*>(mapped);
  fill(std::span<std::byte>(bytes, static_cast<size_t>(size)));
  // GL_FALSE means the store's contents became undefined while mapped, so the data must be written
  // again. The span given to `fill` is dead after this call.
  const bool kept = glUnmapBuffer(kWriteTarget) == GL_TRUE;
  glBindBuffer(kWriteTarget, 0);
  return kept;
}

bool read_mapped_buffer(const Buffer& buffer, uint64_t offset, uint64_t size,
                        const std::function<void(std::span<const std::byte>)>& use) {
  if (offset > buffer.size || size > buffer.size - offset) return false;
  // Unlike in fill_buffer, the range is checked first and `use` still runs, with an empty span, so
  // callers need no special case.
  if (size == 0) {
    use({});
    return true;
  }
  constexpr GLenum kReadTarget = GL_COPY_READ_BUFFER;
  glBindBuffer(kReadTarget, buffer.name.get());
  const void* mapped = glMapBufferRange(kReadTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                                        GL_MAP_READ_BIT);
  if (mapped != nullptr) {
    // The span points into the mapping and ends with the unmap below, so `use` must copy what it
    // wants to keep.
    use(std::span(static_cast<const std::byte*>(mapped), static_cast<size_t>(size)));
    glUnmapBuffer(kReadTarget);
  }
  glBindBuffer(kReadTarget, 0);
  return mapped != nullptr;
}

Result<Texture, std::string> create_rgba8_texture(const std::string& label, std::span<const MipLevel> levels,
                                                  uint32_t max_dimension) {
  if (levels.empty()) return make_error(std::string("texture without levels"));
  const MipLevel& top = levels.front();
  if (top.width == 0 || top.height == 0 || top.width > max_dimension || top.height > max_dimension) {
    return make_error("texture size " + std::to_string(top.width) + "x" + std::to_string(top.height) +
                      " outside 1.." + std::to_string(max_dimension));
  }
  // Checks the whole chain before any GL object is made. Each side is halved rounding down and
  // held at 1: a 5x3 top needs 2x1, then 1x1. The chain may stop early, but a level may not have
  // fewer than w * h * 4 bytes; the product is taken in size_t.
  for (size_t i = 0; i < levels.size(); ++i) {
    const uint32_t w = std::max(top.width >> i, 1u);
    const uint32_t h = std::max(top.height >> i, 1u);
    if (levels[i].width != w || levels[i].height != h || levels[i].rgba.size() < size_t{w} * h * 4) {
      return make_error("mip level " + std::to_string(i) + " does not match the texture size");
    }
  }
  Texture t;
  t.label = label;
  t.width = top.width;
  t.height = top.height;
  t.mip_level_count = static_cast<uint32_t>(levels.size());
  GLuint id = 0;
  glGenTextures(1, &id);
  t.name = GlTexture(id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Allocates all levels at once with a fixed size and format. The level count is fixed too, so a
  // texture with a single level is complete even under a mipmapped filter.
  glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(levels.size()), GL_RGBA8, static_cast<GLsizei>(top.width),
                 static_cast<GLsizei>(top.height));
  // Unpack settings are context-wide state, so they are set here rather than assumed: rows are
  // read tightly packed, one directly after the other.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  for (size_t i = 0; i < levels.size(); ++i) {
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, 0, static_cast<GLsizei>(levels[i].width),
                    static_cast<GLsizei>(levels[i].height), GL_RGBA, GL_UNSIGNED_BYTE, levels[i].rgba.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

Sampler create_sampler(const SamplerDesc& desc) {
  Sampler s;
  s.label = desc.label;
  GLuint id = 0;
  glGenSamplers(1, &id);
  s.name = GlSampler(id);
  glSamplerParameteri(id, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_address(desc.address_u)));
  glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_address(desc.address_v)));
  glSamplerParameteri(id, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl_address(desc.address_w)));
  // Magnification has no mipmapped variants in GL, so `mipmap_filter` plays no part here.
  glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, desc.mag_filter == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(gl_min_filter(desc.min_filter, desc.mipmap_filter)));
  glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, desc.lod_min_clamp);
  glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, desc.lod_max_clamp);
  return s;
}

BindGroup uniform_bind_group(const std::string& label, const Buffer& buffer) {
  BindGroup g;
  g.label = label;
  g.kind = BindGroup::Kind::Uniform;
  // The raw name and size are copied as they are now. If the buffer is recreated, for instance to
  // grow, the bind group has to be built again.
  g.buffer = buffer.name.get();
  g.buffer_size = buffer.size;
  return g;
}

BindGroup texture_bind_group(const std::string& label, const Texture& texture, const Sampler& sampler) {
  BindGroup g;
  g.label = label;
  g.kind = BindGroup::Kind::Texture;
  // The same holds for these two names: replacing the texture or the sampler calls for a new bind
  // group.
  g.texture = texture.name.get();
  g.sampler = sampler.name.get();
  return g;
}

}  // namespace tavrin::gpu
