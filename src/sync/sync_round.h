// One synchronisation round: brings a local root and a server folder into step once. Lists the
// server folder (reusing folders whose ETag is unchanged), scans the local root, settles whole
// notebook folders that vanished on one side, then decides every file path: upload, download,
// delete on either side, three-way merge, conflict copy, or leave it for a later round.
//
// Nothing is ever lost: a local file goes to .trash, never away; an unmergeable change on both
// sides keeps the other side's version as a conflict copy; a side that looks empty while
// notebooks are tracked stops the round instead of deleting the other side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "sync/nextcloud_http.h"
#include "sync/remote_store.h"
#include "sync/sync_state.h"

namespace tavrin {

// Which notebook the window shows and whether it is being edited, as the window last said.
struct EditingNow {
  std::optional<std::string> open_notebook;
  bool editing = false;
};

struct RoundOptions {
  std::optional<std::string> open_notebook;    // folder name of the notebook open in the window
  std::optional<std::string> notebook_filter;  // a share round: only this top folder
  bool read_only = false;                      // upload nothing, delete nothing on the server
  bool editing = false;                        // leave the open notebook's local files alone
  // Asked again right before the round writes or moves a local file of a notebook: the user
  // may have opened that notebook or begun to draw since the round began. Unset: the two
  // fields above hold for the whole round.
  std::function<EditingNow()> editing_now;
};

struct Report {
  std::vector<std::string> downloaded;  // local files written with the server's content, in order
  uint64_t uploaded = 0;
  uint64_t deleted_local = 0;
  uint64_t deleted_remote = 0;
  uint64_t conflicts = 0;
  uint64_t merged = 0;
  uint64_t deferred = 0;
};

// "Report { downloaded: [...], uploaded: 0, ... }" on one line.
std::string report_text(const Report& report);

bool is_held_path(const RoundOptions& options, std::string_view path);
// The same test with what editing_now says at this moment (the round's start values without it).
bool is_held_now(const RoundOptions& options, std::string_view path);

// Changes `state` in place as it goes; the caller saves it whatever the result.
Result<Report, NextcloudError> sync_once(RemoteStore& store, const std::filesystem::path& local_root, SyncState& state,
                                         const RoundOptions& options);

}  // namespace tavrin
