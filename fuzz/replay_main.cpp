// Replays inputs through a fuzz target without libFuzzer: every file named on the command line,
// and every regular file in a directory named there (in name order), is read and given to
// LLVMFuzzerTestOneInput once. A target reports a broken property by aborting, so a run that
// ends here found nothing. Naming nothing readable is an error: a missing corpus must not pass.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool read_whole(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The files a command-line argument stands for, or none when it names nothing readable.
std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& arg) {
  std::error_code ec;
  if (!std::filesystem::is_directory(arg, ec)) {
    if (std::filesystem::is_regular_file(arg, ec)) return {arg};
    return {};
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(arg, ec)) {
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_DIR...\n", argv[0]);
    return 2;
  }
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::filesystem::path> files = inputs_of(argv[i]);
    if (files.empty()) {
      std::fprintf(stderr, "[replay] nothing to replay in '%s'\n", argv[i]);
      return 1;
    }
    for (const auto& file : files) {
      std::string bytes;
      if (!read_whole(file, bytes)) {
        std::fprintf(stderr, "[replay] cannot read '%s'\n", file.c_str());
        return 1;
      }
      std::fprintf(stderr, "[replay] %s\n", file.c_str());
      // A copy of exactly the input's size, so that a read past the end is a read past a heap block.
      std::vector<uint8_t> input(bytes.begin(), bytes.end());
      LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
      ++replayed;
    }
  }
  std::printf("[replay] %zu inputs replayed\n", replayed);
  return 0;
}
