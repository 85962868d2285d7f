#include "storage/page_conflict.h"

#include <string>

#include "storage/read_file.h"

namespace tavrin {

// The records' defaulted equality is exactly this: IEEE comparison of floats, element-wise
// lists, the same shape variant with equal fields.
bool page_data_eq(const PageData& a, const PageData& b) { return a == b; }

std::filesystem::path page_conflict_copy_path(const std::filesystem::path& dir, uint64_t page_id, uint64_t seconds) {
  const std::string stem = "page_" + std::to_string(page_id) + " (conflict " + std::to_string(seconds);
  std::filesystem::path candidate = dir / (stem + ").json");
  for (uint64_t n = 1; path_exists(candidate); ++n) {
    candidate = dir / (stem + "-" + std::to_string(n) + ").json");
  }
  return candidate;
}

}  // namespace tavrin
