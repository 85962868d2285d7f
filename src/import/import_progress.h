// How far the import on a thread has come, and whether it is to stop. The import thread counts
// the bytes it reads and unpacks; the user interface shows them and may cancel. The readers
// find the progress of their own thread, so the deep loops (unpacking, parsing, pages) check the
// cancel without every reader passing it down; outside an import there is none, nothing is
// counted and nothing is ever cancelled.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavrin {

struct ImportProgress {
  std::atomic<uint64_t> bytes{0};  // read from the file and unpacked so far
  std::atomic<bool> cancelled{false};
};

// Makes `progress` the calling thread's import progress while the scope lives.
class ImportProgressScope {
 public:
  explicit ImportProgressScope(ImportProgress& progress);
  ~ImportProgressScope();
  ImportProgressScope(const ImportProgressScope&) = delete;
  ImportProgressScope& operator=(const ImportProgressScope&) = delete;

 private:
  ImportProgress* previous_;
};

// The calling thread's import progress, none outside an import: a helper thread an import
// starts takes it over (ImportProgressScope) so that a cancel reaches it too.
ImportProgress* current_import_progress();

// Counts `bytes` more into the calling thread's import progress; false once it is cancelled.
bool import_progress_step(uint64_t bytes);

// Whether the calling thread's import has been cancelled.
bool import_cancelled();

}  // namespace tavrin
