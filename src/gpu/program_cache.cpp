/*
 * Linked GL programs are looked up by a key made from the driver's strings and the shader sources,
 * and compiled only when no usable binary is found. Opening reads the driver's strings and the
 * stored entries, so it needs a current GL context, and lookups follow it. Freshly compiled
 * programs put their binaries into the in-memory list and mark it changed, which is what makes a
 * later save write the file.
 */
#include "gpu/program_cache.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "gpu/pipeline.h"
#include "storage/atomic_write.h"
#include "storage/paths.h"

namespace tavrin::gpu {
namespace {

std::string gl_string(GLenum name) {
  // glGetString gives null on an error, and a std::string must not be built from null.
  const auto* s = reinterpret_cast<const char*>(glGetString(name));
  return s != nullptr ? s : "";
}

// The whole file, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Stream-buffer iterators copy raw bytes without skipping whitespace. The extra parentheses keep
  // this from parsing as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::filesystem::path> default_program_cache_file() {
  const std::optional<std::filesystem::path> dir = cache_dir();
  if (!dir) return std::nullopt;
  return program_binaries_path(*dir);
}

ProgramCache open_program_cache(std::optional<std::filesystem::path> file) {
  ProgramCache cache;
  cache.renderer = gl_string(GL_RENDERER);
  cache.version = gl_string(GL_VERSION);
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  cache.binaries_offered = formats > 0;
  cache.file = std::move(file);
  // The strings and the offer flag are already set here: without a file, binaries are still
  // collected in memory for this run.
  if (!cache.binaries_offered || !cache.file) return cache;
  if (const std::optional<std::string> bytes = read_file(*cache.file)) {
    if (auto programs = decode_program_binaries(*bytes)) cache.programs = std::move(*programs);
  }
  return cache;
}

Result<GlProgram, std::string> cached_program(ProgramCache* cache, const std::string& label,
                                              const char* vertex_source, const char* fragment_source) {
  // This also covers a null cache, so `cache` is dereferenced below only behind `use` or its own
  // null check.
  const bool use = cache != nullptr && cache->binaries_offered;
  uint64_t key = 0;
  if (use) {
    key = program_binary_key(cache->renderer, cache->version, vertex_source, fragment_source);
    if (const ProgramBinary* binary = find_program_binary(cache->programs, key)) {
      // A binary the driver refuses is no error: control falls through to compiling from source.
      if (std::optional<GlProgram> program =
              load_program_binary(binary->format, binary->bytes.data(), binary->bytes.size())) {
        ++cache->loaded;
        return std::move(*program);
      }
    }
  }
  auto program = compile_program(label, vertex_source, fragment_source, use);
  if (!program) return program;
  if (cache != nullptr) ++cache->compiled;
  if (use) {
    GLint length = 0;
    glGetProgramiv(program->get(), GL_PROGRAM_BINARY_LENGTH, &length);
    // From here on a failure costs only the cache entry; the linked program is returned either
    // way.
    if (length > 0) {
      ProgramBinary binary;
      binary.key = key;
      binary.bytes.resize(static_cast<size_t>(length));
      GLsizei written = 0;
      GLenum format = 0;
      glGetProgramBinary(program->get(), length, &written, &format, binary.bytes.data());
      if (glGetError() == GL_NO_ERROR && written > 0) {
        // The driver may write fewer bytes than it announced, so the tail is cut off before
        // storing.
        binary.bytes.resize(static_cast<size_t>(written));
        binary.format = format;
        put_program_binary(cache->programs, std::move(binary));
        cache->changed = true;
      }
    }
  }
  return program;
}

void save_program_cache(ProgramCache& cache) {
  if (!cache.changed || !cache.file) return;
  if (auto written = write_atomic(*cache.file, encode_program_binaries(cache.programs)); !written) {
    std::fprintf(stderr, "[Grafik] Shader-Cache nicht geschrieben: %s\n", cache.file->string().c_str());
    return;
  }
  // Cleared only after a successful write, so a failed save is tried again at the next call.
  cache.changed = false;
}

}  // namespace tavrin::gpu
