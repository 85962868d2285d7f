/*
 * Holds stored program binaries to three rules: encoding and decoding give back equal entries,
 * damaged bytes give no result at all, and a key changes with each text that goes into it. One
 * pair of sample entries feeds the round trip, the damage cases and the replacement in the list.
 * The binaries are plain byte strings that nothing here links or runs.
 */
#include "render/program_binaries.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

std::vector<ProgramBinary> two_programs() {
  // The explicit length 9 keeps the bytes after the leading NUL; built from the literal alone, the
  // string would be empty.
  return {ProgramBinary{program_binary_key("llvmpipe", "3.2 Mesa", "vs", "fs"), 1, std::string("\0\1\2binary", 9)},
          ProgramBinary{program_binary_key("llvmpipe", "3.2 Mesa", "vs", "fs2"), 7, "other"}};
}

TEST(ProgramBinaries, FileRoundTrips) {
  const std::vector<ProgramBinary> programs = two_programs();
  const auto back = decode_program_binaries(encode_program_binaries(programs));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, programs);
  // No entries still make a valid file: the result is present and holds an empty list, unlike the
  // absent result of a refused file.
  const auto empty = decode_program_binaries(encode_program_binaries({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// Whatever is wrong with the file, it counts as empty: the programs are compiled again.
TEST(ProgramBinaries, DamagedFileIsRefused) {
  const std::string good = encode_program_binaries(two_programs());
  std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 3)},
      {"cut in an entry", good.substr(0, 20)},
      {"longer", good + "x"},
      {"other magic", "TVPRGBN2" + good.substr(8)},
  };
  // The flips lie past the 8 bytes of magic and reach the very last byte. XOR with 0x40 changes
  // one bit, so the length stays right and only the content is off.
  for (size_t at : {size_t{9}, size_t{14}, good.size() / 2, good.size() - 1}) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x40);
    damaged.emplace_back("a flipped byte", flipped);
  }
  for (const auto& [what, bytes] : damaged) EXPECT_FALSE(decode_program_binaries(bytes)) << what;
}

// Another driver, driver version or shader source never finds the binary of the old one.
TEST(ProgramBinaries, KeyCoversDriverAndSources) {
  const uint64_t k = program_binary_key("llvmpipe", "3.2 Mesa 22", "vs", "fs");
  EXPECT_EQ(k, program_binary_key("llvmpipe", "3.2 Mesa 22", "vs", "fs"));
  EXPECT_NE(k, program_binary_key("softpipe", "3.2 Mesa 22", "vs", "fs"));
  EXPECT_NE(k, program_binary_key("llvmpipe", "3.2 Mesa 23", "vs", "fs"));
  EXPECT_NE(k, program_binary_key("llvmpipe", "3.2 Mesa 22", "vs ", "fs"));
  EXPECT_NE(k, program_binary_key("llvmpipe", "3.2 Mesa 22", "vs", "fs\n"));
  // The parts are separated: moving text from one to the next changes the key.
  EXPECT_NE(program_binary_key("ab", "c", "vs", "fs"), program_binary_key("a", "bc", "vs", "fs"));
}

TEST(ProgramBinaries, PutReplacesTheSameKey) {
  std::vector<ProgramBinary> programs = two_programs();
  // An equal key overwrites its entry, so the count stays 2; key 42 below is new and makes it 3.
  put_program_binary(programs, ProgramBinary{programs[0].key, 2, "new"});
  ASSERT_EQ(programs.size(), 2u);
  ASSERT_NE(find_program_binary(programs, programs[0].key), nullptr);
  EXPECT_EQ(find_program_binary(programs, programs[0].key)->bytes, "new");
  put_program_binary(programs, ProgramBinary{42, 2, "third"});
  EXPECT_EQ(programs.size(), 3u);
  EXPECT_EQ(find_program_binary(programs, 43), nullptr);
  EXPECT_EQ(program_binaries_path("/c/tavrin"), std::filesystem::path("/c/tavrin/gl-programs.bin"));
}

}  // namespace
}  // namespace tavrin
