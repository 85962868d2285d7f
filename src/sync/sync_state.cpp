// Placeholder until the sync state lands.
#include "sync/sync_state.h"

namespace tavrin {

SyncState load_sync_state(const std::filesystem::path&, const std::filesystem::path& local_root, std::string_view remote_label) {
  SyncState s;
  s.local = local_root;
  s.remote = std::string(remote_label);
  return s;
}
Status<std::string> save_sync_state(const SyncState&, const std::filesystem::path&) { return Unit{}; }
std::optional<std::string> sync_state_json(const SyncState&) { return std::nullopt; }
std::vector<std::string> top_level_folders(const SyncState&) { return {}; }
void forget_folder_state(SyncState&, std::string_view) {}
bool sync_path_in_scope(std::string_view, const std::optional<std::string>&) { return false; }
bool is_synced_file(std::string_view) { return false; }
bool is_synced_dir(std::string_view) { return false; }
bool is_valid_file_name(std::string_view) { return false; }
bool is_presence_file_name(std::string_view) { return false; }
bool is_page_file_path(std::string_view) { return false; }

}  // namespace tavrin
