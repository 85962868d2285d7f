/*
 * Keeps a per-thread pointer to the current import's progress, which scopes set and the step and
 * cancel functions read.
 */
#include "import/import_progress.h"

namespace tavrin {
namespace {

thread_local ImportProgress* t_progress = nullptr;

}  // namespace

// Remembers the outer progress so that nested scopes, destroyed in reverse order, restore it.
ImportProgressScope::ImportProgressScope(ImportProgress& progress) : previous_(t_progress) { t_progress = &progress; }

ImportProgressScope::~ImportProgressScope() { t_progress = previous_; }

ImportProgress* current_import_progress() { return t_progress; }

bool import_progress_step(uint64_t bytes) {
  if (t_progress == nullptr) return true;
  // Relaxed order suffices, as neither atomic guards other data.
  t_progress->bytes.fetch_add(bytes, std::memory_order_relaxed);
  return !t_progress->cancelled.load(std::memory_order_relaxed);
}

bool import_cancelled() { return t_progress != nullptr && t_progress->cancelled.load(std::memory_order_relaxed); }

}  // namespace tavrin
