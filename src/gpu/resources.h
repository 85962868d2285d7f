// Buffers, textures, samplers and bind groups of the GL layer.
//
// Bind groups keep WebGPU's grouping as plain records of GL names: group 0 is the camera's
// uniform buffer (uniform block binding 0), group 1 a picture's texture and sampler (texture
// unit 0). A bind group does not own what it names; the owner of the buffer or texture keeps it
// alive while the bind group is in use.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpu/gl.h"

namespace tavrin::gpu {

enum BufferUsage : uint32_t {
  kBufferVertex = 1u << 0,
  kBufferUniform = 1u << 1,
  kBufferCopyDst = 1u << 2,
};

struct Buffer {
  std::string label;
  GlBuffer name;
  uint64_t size = 0;  // bytes
  uint32_t usage = 0;
};

// A buffer of `size` bytes, zero-filled.
Buffer create_buffer(const std::string& label, uint64_t size, uint32_t usage);

// A buffer of `size` bytes left as the driver gives it, for buffers only read where they were
// written (a page's stroke buffers grow to hundreds of MiB, and filling them with zeros first
// cost seconds).
Buffer create_unfilled_buffer(const std::string& label, uint64_t size, uint32_t usage);

// Writes bytes at an offset; bytes beyond the buffer's end are not written.
void write_buffer(Buffer& buffer, uint64_t offset, std::span<const std::byte> bytes);

template <typename T>
void write_buffer(Buffer& buffer, uint64_t offset, std::span<const T> items) {
  write_buffer(buffer, offset, std::as_bytes(items));
}

// Writes `size` bytes at `offset` through a mapping of the buffer: `fill` is given the mapped
// bytes and writes every one of them (what the range held before is not kept). False when the
// range lies beyond the buffer, the driver cannot map it, or the mapped bytes were lost on
// unmapping; the caller then writes the range otherwise.
bool fill_buffer(Buffer& buffer, uint64_t offset, uint64_t size, const std::function<void(std::span<std::byte>)>& fill);

// Gives `use` the `size` bytes at `offset` through a read mapping of the buffer, for copying out
// what it needs without a staging copy; false, `use` not called, when the range lies beyond the
// buffer or the driver cannot map it.
bool read_mapped_buffer(const Buffer& buffer, uint64_t offset, uint64_t size,
                        const std::function<void(std::span<const std::byte>)>& use);

// One mip level of an 8-bit RGBA picture, rows top to bottom.
struct MipLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;  // width × height × 4 bytes
};

struct Texture {
  std::string label;
  GlTexture name;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mip_level_count = 0;
};

// A 2D RGBA8 texture (values are stored as they are: no sRGB decoding when sampled) with the
// given levels, level 0 first, each the previous halved (at least 1).
Result<Texture, std::string> create_rgba8_texture(const std::string& label, std::span<const MipLevel> levels,
                                                  uint32_t max_dimension);

enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : uint8_t { Nearest, Linear };

struct SamplerDesc {
  std::string label;
  AddressMode address_u = AddressMode::ClampToEdge;
  AddressMode address_v = AddressMode::ClampToEdge;
  AddressMode address_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
};

struct Sampler {
  std::string label;
  GlSampler name;
};

Sampler create_sampler(const SamplerDesc& desc);

inline constexpr GLuint kCameraBlockBinding = 0;  // group 0, binding 0
inline constexpr GLuint kImageTextureUnit = 0;    // group 1, bindings 0 and 1

struct BindGroup {
  enum class Kind : uint8_t { Uniform, Texture };
  std::string label;
  Kind kind = Kind::Uniform;
  GLuint buffer = 0;  // Uniform: the whole buffer at binding 0
  uint64_t buffer_size = 0;
  GLuint texture = 0;  // Texture: binding 0
  GLuint sampler = 0;  // Texture: binding 1
};

BindGroup uniform_bind_group(const std::string& label, const Buffer& buffer);
BindGroup texture_bind_group(const std::string& label, const Texture& texture, const Sampler& sampler);

}  // namespace tavrin::gpu
