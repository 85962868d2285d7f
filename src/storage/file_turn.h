// Turns at a notebook file among the program's own writers. A writer that looks at a file and
// then replaces it (the autosave's save of a page or manifest, merging what it found; the sync
// round's download or merge, written only over the content its scan saw; the disk watch's
// merge of a conflict copy) takes the file's turn for both steps, so that no other of these
// writers can put something in between that the replacement would then lose.
//
// Turns are keyed by the file's normalised path; a few files share one lock, which only makes
// them wait for each other. A turn is held only for the look and the write of one file, and no
// other turn is taken while it is held.
#pragma once

#include <filesystem>
#include <mutex>

namespace tavrin {

using FileTurn = std::unique_lock<std::mutex>;

// Waits for and takes the turn at `file`.
FileTurn take_file_turn(const std::filesystem::path& file);

}  // namespace tavrin
