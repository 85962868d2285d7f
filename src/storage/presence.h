// Presence files: while a shared notebook is open, each device keeps a small file in the
// notebook directory saying who looks at which page and when it last said so. The file
// synchronisation carries them to the other devices, which list them as collaborators.
//
// One device always writes the same file name (derived from its device name), in every
// notebook, so it only ever replaces its own file. Nothing here reports failures: a directory
// that cannot be listed gives an empty list, bad files are skipped, failed writes and removals
// are left for the next attempt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/io_error.h"
#include "base/result.h"
#include "json/error.h"

namespace tavrin {

// The record of one presence file.
struct Presence {
  std::string name;     // the account's display name, else the device name
  std::string device;   // the writer's device name
  uint64_t page = 0;    // id of the page the writer has open
  uint64_t updated = 0; // when written, seconds since the Unix epoch
  friend bool operator==(const Presence&, const Presence&) = default;
};

// Where this device's file was last written, and with what. Kept by the application state;
// dropping it must remove the file it names (remove_own_presence).
struct PresenceLocation {
  std::filesystem::path notebook_dir;
  std::string name;
  uint64_t page = 0;
  Instant written_at{};  // monotonic
};

// A presence file older than this (seconds after its `updated`) is no longer listed.
inline constexpr uint64_t kPresenceMaxAgeSecs = 600;
// A presence record is a few short texts and two numbers; a larger file is not one. Files come
// from other users' devices, so reading stops here rather than taking whatever is there.
inline constexpr uint64_t kMaxPresenceFileBytes = 64 * 1024;

// "presence_" + the first 6 bytes of the SHA-256 of the device name's bytes as 12 lowercase
// hex digits + ".json".
std::string presence_file_name_for(std::string_view device);
// This device's file name (device_name()).
std::string presence_file_name();

// "presence_" + 1 to 64 hex digits (either case) + ".json".
bool is_presence_file_name(std::string_view name);

// One compact JSON object: {"name":…,"device":…,"page":…,"updated":…}.
std::string serialize_presence(const Presence& presence);
// All four keys required, a repeated key refused, other keys ignored; the array form of four
// elements in the same order is read as well; white space around the value only.
Result<Presence, JsonError> parse_presence(std::string_view bytes);

// Writes {notebook_dir}/{file_name} through write_atomic.
Status<IoError> write_presence_file(const std::filesystem::path& notebook_dir, std::string_view file_name,
                                    const Presence& presence);

// The other devices' current presence in `notebook_dir`, in directory order: every presence
// file but `own_file_name` that is a regular file, reads as a record and whose `updated` + 600
// is not below `now_secs`. Unsorted; see sort_presence_entries.
std::vector<Presence> read_presence_files(const std::filesystem::path& notebook_dir, std::string_view own_file_name,
                                          uint64_t now_secs);

// By name, then by device, both byte-wise ascending; equal entries keep their order.
void sort_presence_entries(std::vector<Presence>& entries);

// One change of this device's file: remove {remove_from}/{file_name} when given, then write
// `record` to {write_to}/{file_name} through write_atomic when given.
struct PresenceJob {
  std::string file_name;
  std::optional<std::filesystem::path> remove_from;
  std::optional<std::filesystem::path> write_to;
  Presence record;
};

// Carries out a job; true when a file was removed or written.
bool run_presence_job(const PresenceJob& job);

// Runs presence jobs in order on a thread of its own ("presence-write"), so that the syncs of
// the atomic write never hold up the UI thread. The thread starts with a job; finish() (and
// dropping the writer) waits for the queued jobs and ends it.
class PresenceWriter {
 public:
  PresenceWriter() = default;
  PresenceWriter(const PresenceWriter&) = delete;
  PresenceWriter& operator=(const PresenceWriter&) = delete;
  ~PresenceWriter() { finish(); }

  void submit(PresenceJob job);
  // Whether a job finished since the last call removed or wrote a file.
  bool take_changed();
  void finish();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Takes the location out (leaving none) and removes {notebook_dir}/{own file name}; true when a
// file was removed. The first form names the file with presence_file_name().
bool remove_own_presence(std::optional<PresenceLocation>& location);
bool remove_own_presence(std::optional<PresenceLocation>& location, std::string_view own_file_name);

}  // namespace tavrin
