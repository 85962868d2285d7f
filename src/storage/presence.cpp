/*
 * Writes, lists and removes the small JSON files by which devices show who has which page open.
 * Reading goes from the file name pattern through a size-limited read and the JSON record to an
 * age check, and a file failing one of these steps is passed over. Changes to this device's own
 * file can be queued as jobs on a worker thread, which shares a mutex-guarded queue and two flags
 * with the submitting side. The remove_own_presence functions bypass that queue and unlink the
 * file on the calling thread.
 */
#include "storage/presence.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

#include "storage/assets.h"  // sha256, hex_digest
#include "json/document.h"
#include "json/writer.h"
#include "storage/atomic_write.h"
#include "storage/paths.h"
#include "storage/read_file.h"

namespace tavrin::json {

// Ties the JSON keys to the struct. The field number given to read_field is the position in
// kFields, so the table and the switch must keep the same order; the array form of the record
// depends on that order too.
template <>
struct Record<Presence> {
  static constexpr std::string_view kExpecting = "struct Presence";
  static constexpr Field kFields[] = {
      {"name", Need::Required}, {"device", Need::Required}, {"page", Need::Required}, {"updated", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, Presence& out) {
    switch (field) {
      case 0: return src.read_string(out.name);
      case 1: return src.read_string(out.device);
      case 2: return src.read_u64(out.page);
      case 3: return src.read_u64(out.updated);
    }
    return false;
  }
};

}  // namespace tavrin::json

namespace tavrin {

namespace {

constexpr std::string_view kPrefix = "presence_";
constexpr std::string_view kSuffix = ".json";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Listed while updated + 600 >= now; a time beyond the range of the sum is in the future.
bool is_current(uint64_t updated, uint64_t now_secs) {
  // Compared this way round so that the sum below cannot wrap to a small number. With updated =
  // 1000 a record is current up to now = 1600 and dropped from 1601 on.
  if (updated > UINT64_MAX - kPresenceMaxAgeSecs) return true;
  return updated + kPresenceMaxAgeSecs >= now_secs;
}

}  // namespace

// Hashing gives a name of fixed length and keeps characters such as a slash in the device name out
// of the path.
std::string presence_file_name_for(std::string_view device) {
  std::string name(kPrefix);
  name += hex_digest(sha256(device)).substr(0, 12);
  name += kSuffix;
  return name;
}

std::string presence_file_name() { return presence_file_name_for(device_name()); }

bool is_presence_file_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  // Keeps the subtraction below from wrapping. "presence_.json" has exactly the 14 fixed
  // characters, passes here and is refused for its empty digits.
  if (name.size() < kPrefix.size() + kSuffix.size()) return false;
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return !digits.empty() && digits.size() <= 64 && std::all_of(digits.begin(), digits.end(), is_hex_digit);
}

std::string serialize_presence(const Presence& presence) {
  JsonWriter w;
  w.begin_object();
  w.key("name");
  w.write_string(presence.name);
  w.key("device");
  w.write_string(presence.device);
  w.key("page");
  w.write_u64(presence.page);
  w.key("updated");
  w.write_u64(presence.updated);
  w.end_object();
  return w.take();
}

Result<Presence, JsonError> parse_presence(std::string_view bytes) {
  return json::read_json_text<Presence>(bytes, /*check_utf8=*/true, json::ReadRecord{});
}

Status<IoError> write_presence_file(const std::filesystem::path& notebook_dir, std::string_view file_name,
                                    const Presence& presence) {
  return write_atomic(notebook_dir / file_name, serialize_presence(presence));
}

std::vector<Presence> read_presence_files(const std::filesystem::path& notebook_dir, std::string_view own_file_name,
                                          uint64_t now_secs) {
  std::vector<Presence> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(notebook_dir, ec);
  if (ec) return out;
  // The error_code form of increment does not throw; when a step fails, the entries gathered so
  // far are still returned.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // The name pattern is ASCII, so a name that is not valid UTF-8 never matches it.
    const std::string name = it->path().filename().string();
    if (!is_presence_file_name(name) || name == own_file_name) continue;
    Result<std::string, IoError> bytes = read_regular_file(it->path(), kMaxPresenceFileBytes);
    if (!bytes) continue;
    Result<Presence, JsonError> record = parse_presence(*bytes);
    if (!record || !is_current(record->updated, now_secs)) continue;
    out.push_back(std::move(record).value());
  }
  return out;
}

void sort_presence_entries(std::vector<Presence>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Presence& a, const Presence& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.device < b.device;
  });
}

// The removal comes first, so that a job naming the same directory twice ends with the new file in
// place. Both results are stored before they are combined, since a direct || would skip the write
// after a successful removal.
bool run_presence_job(const PresenceJob& job) {
  const bool removed = job.remove_from && ::unlink((*job.remove_from / job.file_name).c_str()) == 0;
  const bool written = job.write_to && write_presence_file(*job.write_to, job.file_name, job.record).ok();
  return removed || written;
}

// The state both threads use, with every access by the running worker made under the mutex. The
// worker holds its own shared_ptr to it.
struct PresenceWriter::Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<PresenceJob> jobs;
  bool closing = false;
  bool changed = false;
};

// Starts the worker when none is running, which includes the time after finish(). thread_ itself
// is not covered by the mutex, so submit() and finish() must not run at the same time.
void PresenceWriter::submit(PresenceJob job) {
  if (!shared_) shared_ = std::make_shared<Shared>();
  if (!thread_.joinable()) {
    shared_->closing = false;  // no thread runs, so nothing else reads it now
    thread_ = std::thread([shared = shared_] {
      pthread_setname_np(pthread_self(), "presence-write");
      std::unique_lock<std::mutex> lock(shared->mutex);
      for (;;) {
        // The condition is tested before sleeping, so a job queued before the worker gets here is
        // not missed.
        shared->ready.wait(lock, [&] { return !shared->jobs.empty() || shared->closing; });
        // An empty queue after the wait means closing. While jobs remain they are run first, so
        // finish() loses none.
        if (shared->jobs.empty()) return;
        const PresenceJob next = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        // The lock is released during the disk work, so submit() and take_changed() need not wait
        // for it.
        lock.unlock();
        const bool changed = run_presence_job(next);
        lock.lock();
        // Kept true until take_changed() clears it, even if a later job changes nothing.
        shared->changed = shared->changed || changed;
      }
    });
  }
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
  }
  shared_->ready.notify_one();
}

bool PresenceWriter::take_changed() {
  if (!shared_) return false;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return std::exchange(shared_->changed, false);
}

// Blocks until the queue is drained. Afterwards thread_ is no longer joinable, so a second call
// returns at once.
void PresenceWriter::finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->closing = true;
  }
  shared_->ready.notify_one();
  thread_.join();
}

bool remove_own_presence(std::optional<PresenceLocation>& location) {
  // Tested here as well, so that the device name is not looked up when there is nothing to remove.
  if (!location) return false;
  return remove_own_presence(location, presence_file_name());
}

bool remove_own_presence(std::optional<PresenceLocation>& location, std::string_view own_file_name) {
  if (!location) return false;
  // Built before the reset, which destroys notebook_dir. The location is gone even when the unlink
  // then fails.
  const std::filesystem::path file = location->notebook_dir / own_file_name;
  location.reset();
  return ::unlink(file.c_str()) == 0;
}

}  // namespace tavrin
