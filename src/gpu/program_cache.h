// The canvas's linked shader programs kept between runs (render/program_binaries.h for the
// file): opened once the device's context is current, consulted for every program, written
// back when it gained programs. Where the driver offers no binary format, or the program has no
// cache directory, every program is compiled as before and nothing is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpu/gl.h"
#include "render/program_binaries.h"

namespace tavrin::gpu {

struct ProgramCache {
  std::optional<std::filesystem::path> file;  // none: nothing is kept between runs
  std::string renderer;                        // GL_RENDERER
  std::string version;                         // GL_VERSION
  bool binaries_offered = false;               // the driver has a program binary format
  std::vector<ProgramBinary> programs;
  bool changed = false;    // programs were added since the file was read
  uint32_t loaded = 0;     // programs linked from a binary
  uint32_t compiled = 0;   // programs compiled from their sources
};

// The cache of the current context's driver, with the entries of `file` when it can be read
// and is whole; otherwise empty (a damaged file is overwritten at the next save).
ProgramCache open_program_cache(std::optional<std::filesystem::path> file);

// The default file: "gl-programs.bin" in the program's cache directory; none without one.
std::optional<std::filesystem::path> default_program_cache_file();

// The program of these sources: linked from its binary when the cache has one that the driver
// accepts, else compiled (and its binary added to the cache). `cache` may be null.
Result<GlProgram, std::string> cached_program(ProgramCache* cache, const std::string& label,
                                              const char* vertex_source, const char* fragment_source);

// Writes the file atomically when programs were added; a failed write is reported as a
// "[Grafik]" line on standard error and otherwise ignored: the next start compiles again.
void save_program_cache(ProgramCache& cache);

}  // namespace tavrin::gpu
