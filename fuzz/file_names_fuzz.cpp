// The readers of names found in a notebook directory or typed for a folder, over any bytes:
// page files and their conflict copies, presence files, assets, folder names and paths.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "format/page_file.h"
#include "fuzz_check.h"
#include "storage/assets.h"
#include "storage/conflict_import.h"
#include "storage/library.h"
#include "storage/presence.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name = fuzz::bytes_of(data, size);

  const std::optional<uint64_t> page = parse_page_file_name(name);
  if (page) {
    fuzz::require(parse_page_file_name(page_file_name(*page)) == page, "a page's file name reads back as its id");
    fuzz::require(!parse_page_copy_name(name), "a page file name is not a copy name");
  }
  (void)parse_page_copy_name(name);
  (void)is_asset_file_name(name);
  (void)is_presence_file_name(name);
  fuzz::require(is_presence_file_name(presence_file_name_for(name)), "a device's presence file name is one");

  // Folder names are typed text, and library.json is read only as UTF-8.
  if (is_valid_utf8(name)) {
    (void)is_valid_folder_path(name);
    const Result<std::string, std::string> folder = validate_folder_name(name);
    if (folder) fuzz::require(is_valid_folder_path(*folder), "a valid folder name is a valid folder path", *folder);
  }
  return 0;
}
