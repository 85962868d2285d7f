// The file in which the canvas keeps the linked shader programs between runs, where the driver
// can hand them out (glGetProgramBinary): a cold start then links them from the file instead of
// compiling every shader. Each program is keyed by the driver's renderer and version strings
// and the program's sources, so another driver, another driver version or changed shaders never
// load a stale binary; a file that is damaged in any way counts as empty. Decisions and the file
// format only; the GL side (gpu/program_cache.h) reads the strings and the binaries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct ProgramBinary {
  uint64_t key = 0;     // program_binary_key of the program
  uint32_t format = 0;  // the driver's binary format
  std::string bytes;
  friend bool operator==(const ProgramBinary&, const ProgramBinary&) = default;
};

// 64-bit FNV-1a over the renderer, the version and both sources, each ended by a zero byte.
uint64_t program_binary_key(std::string_view renderer, std::string_view version, std::string_view vertex_source,
                            std::string_view fragment_source);

// The file: "TVPRGBN1", the entry count (u32), then per entry the key (u64), the format (u32),
// the length (u32) and the bytes; last a 64-bit FNV-1a of everything before it. Little-endian.
std::string encode_program_binaries(const std::vector<ProgramBinary>& programs);

// The entries of a file, or none when anything about it is wrong (magic, lengths, checksum).
std::optional<std::vector<ProgramBinary>> decode_program_binaries(std::string_view file);

// The entry with this key, or null.
const ProgramBinary* find_program_binary(const std::vector<ProgramBinary>& programs, uint64_t key);

// Adds the entry, replacing one with the same key.
void put_program_binary(std::vector<ProgramBinary>& programs, ProgramBinary binary);

// "gl-programs.bin" in the cache directory.
std::filesystem::path program_binaries_path(const std::filesystem::path& cache_dir);

}  // namespace tavrin
