/*
 * Packs a list of keyed program binaries into one checksummed byte string, unpacks it again and
 * looks entries up by key; reading and writing the file itself is left to the caller. The put and
 * take helpers mirror each other, so a change to the field order in the encoder must be made in
 * the decoder too. One hash serves both the program keys and the checksum.
 */
#include "render/program_binaries.h"

#include <algorithm>

namespace tavrin {
namespace {

constexpr std::string_view kMagic = "TVPRGBN1";
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t fnv1a(uint64_t h, std::string_view bytes) {
  for (const char c : bytes) {
    // Without the cast a signed char of 0x80 or more would be sign-extended and disturb the upper
    // bits of the hash.
    h ^= static_cast<unsigned char>(c);
    h *= kFnvPrime;
  }
  return h;
}

template <typename T>
void put(std::string& out, T v) {
  // Shifting the value, not copying its memory, fixes the byte order on any host: a 32-bit 0x0102
  // is written as 02 01 00 00.
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xff));
}

template <typename T>
bool take(std::string_view& in, T& v) {
  if (in.size() < sizeof(T)) return false;
  uint64_t x = 0;
  for (size_t i = 0; i < sizeof(T); ++i) x |= uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  v = static_cast<T>(x);
  in.remove_prefix(sizeof(T));
  return true;
}

}  // namespace

uint64_t program_binary_key(std::string_view renderer, std::string_view version, std::string_view vertex_source,
                            std::string_view fragment_source) {
  uint64_t h = kFnvOffset;
  for (const std::string_view part : {renderer, version, vertex_source, fragment_source}) {
    h = fnv1a(h, part);
    // The zero byte marks where a part ends, so "ab", "c" and "a", "bc" are hashed as different
    // input. The explicit length is needed: a view of the bare literal would be empty.
    h = fnv1a(h, std::string_view("\0", 1));
  }
  return h;
}

std::string encode_program_binaries(const std::vector<ProgramBinary>& programs) {
  std::string out(kMagic);
  put<uint32_t>(out, static_cast<uint32_t>(programs.size()));
  for (const ProgramBinary& p : programs) {
    put<uint64_t>(out, p.key);
    put<uint32_t>(out, p.format);
    put<uint32_t>(out, static_cast<uint32_t>(p.bytes.size()));
    out += p.bytes;
  }
  // The hash is computed before put appends to the string, so it covers everything but itself.
  put<uint64_t>(out, fnv1a(kFnvOffset, out));
  return out;
}

std::optional<std::vector<ProgramBinary>> decode_program_binaries(std::string_view file) {
  // The shortest file is 20 bytes: magic 8, count 4, checksum 8. This test lets the two unchecked
  // take calls below succeed.
  if (file.size() < kMagic.size() + 4 + 8 || file.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  std::string_view tail = file.substr(file.size() - 8);
  uint64_t checksum = 0;
  take(tail, checksum);
  std::string_view in = file.substr(0, file.size() - 8);
  if (fnv1a(kFnvOffset, in) != checksum) return std::nullopt;
  in.remove_prefix(kMagic.size());
  uint32_t count = 0;
  take(in, count);
  std::vector<ProgramBinary> programs;
  for (uint32_t i = 0; i < count; ++i) {
    ProgramBinary p;
    uint32_t length = 0;
    // The length is compared with what is left before any bytes are copied; a count that is too
    // high ends here as well, when the input runs out.
    if (!take(in, p.key) || !take(in, p.format) || !take(in, length) || in.size() < length) return std::nullopt;
    p.bytes.assign(in.substr(0, length));
    in.remove_prefix(length);
    programs.push_back(std::move(p));
  }
  if (!in.empty()) return std::nullopt;
  return programs;
}

// The pointer refers into the vector, so adding an entry may invalidate it.
const ProgramBinary* find_program_binary(const std::vector<ProgramBinary>& programs, uint64_t key) {
  const auto it = std::find_if(programs.begin(), programs.end(), [key](const ProgramBinary& p) { return p.key == key; });
  return it == programs.end() ? nullptr : &*it;
}

void put_program_binary(std::vector<ProgramBinary>& programs, ProgramBinary binary) {
  const auto it =
      std::find_if(programs.begin(), programs.end(), [&](const ProgramBinary& p) { return p.key == binary.key; });
  if (it != programs.end()) {
    *it = std::move(binary);
  } else {
    programs.push_back(std::move(binary));
  }
}

std::filesystem::path program_binaries_path(const std::filesystem::path& cache_dir) {
  return cache_dir / "gl-programs.bin";
}

}  // namespace tavrin
