#include "storage/file_turn.h"

#include <array>
#include <functional>
#include <string>

#include "format/content_registry.h"

namespace tavrin {

namespace {

constexpr size_t kTurnLocks = 64;

// Never destroyed: detached threads (the sync thread) may still write at exit.
std::array<std::mutex, kTurnLocks>& turn_locks() {
  static auto* locks = new std::array<std::mutex, kTurnLocks>;
  return *locks;
}

}  // namespace

FileTurn take_file_turn(const std::filesystem::path& file) {
  const size_t slot = std::hash<std::string>{}(normalize_path(file).native()) % kTurnLocks;
  return FileTurn(turn_locks()[slot]);
}

}  // namespace tavrin
