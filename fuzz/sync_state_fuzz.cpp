// The sync state file over any bytes, loaded for one storage root and server label: loading
// never fails, the record is always that label's, and a loaded record saved and loaded again is
// the same record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "sync/sync_state.h"

using namespace tavrin;

namespace {

// The seeds are written for this root and label.
const std::filesystem::path kRoot = "/home/anna/Notizen";
constexpr std::string_view kLabel = "https://cloud.example/anna";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::scratch_dir() / "nextcloud-sync.json";
  fuzz::write_scratch_file(file, fuzz::bytes_of(data, size));
  const SyncState state = load_sync_state(file, kRoot, kLabel);
  fuzz::require(state.remote == kLabel, "the record is the label's");

  const std::optional<std::string> json = sync_state_json(state);
  fuzz::require(json.has_value(), "a loaded record can be written");
  const std::filesystem::path again_file = fuzz::scratch_dir() / "again.json";
  fuzz::require(save_sync_state(state, again_file).ok(), "a loaded record is saved");
  const SyncState again = load_sync_state(again_file, kRoot, kLabel);
  fuzz::require(sync_state_json(again) == json, "a saved record loads as the same record", *json);
  return 0;
}
