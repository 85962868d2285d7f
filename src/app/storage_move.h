// Moving the library to another storage location while the program keeps running: the copy
// runs on the "storage-move" thread and reports its progress over a channel; the idle step takes
// the reports, shows the progress of a move that takes longer than a moment, and when the copy
// is complete switches the program to the new root (settings, library, the open notebook's
// lock, autosave, page loader and disk watch) before the "storage-cleanup" thread removes what
// was copied from the old root. While the copy runs nothing is written to the old root: the
// autosave keeps its snapshots until the switch.
#pragma once

#include <filesystem>
#include <variant>

#include "base/channel.h"
#include "base/clock.h"
#include "base/io_error.h"
#include "base/result.h"
#include "storage/storage_location.h"

namespace tavrin {

struct AppState;

using StorageMoveMessage = std::variant<MoveProgress, Result<StorageMove, IoError>>;

struct StorageMoveJob {
  std::filesystem::path target;  // the new root
  bool to_default = false;       // back to the default location: the setting is removed
  Instant started{};
  Receiver<StorageMoveMessage> messages;
};

// A copy shown for longer than this gets a progress message.
inline constexpr auto kStorageMoveQuiet = std::chrono::milliseconds(400);

// Starts the move of the open library to `target` (the open notebook's changes are saved
// first). False, with the reason as a toast, when the saving failed or a move already runs.
bool start_storage_move(AppState& state, std::filesystem::path target, bool to_default);

// The idle step's part: takes the worker's reports and finishes the move after the last one.
void storage_move_step(AppState& state);

}  // namespace tavrin
