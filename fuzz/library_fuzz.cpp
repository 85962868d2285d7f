// The library.json reader over any text: an accepted record written back reads back and is
// written again the same; every folder path is judged without failing.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "storage/library.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::bytes_of(data, size);
  // The library is only read from a file that is valid UTF-8.
  if (!is_valid_utf8(text)) return 0;
  const Result<Library, JsonError> library = parse_library(text);
  fuzz::require_round_trip(library, [](const Library& l) { return serialize_library(l); },
                           [](std::string_view t) { return parse_library(t); });
  if (!library) return 0;
  for (const std::string& folder : library->folders) (void)is_valid_folder_path(folder);
  for (const auto& [notebook, folder] : library->notebooks) (void)is_valid_folder_path(folder);
  return 0;
}
