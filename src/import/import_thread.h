// Imports off the UI thread: each import runs on a one-shot thread "import" and hands its
// outcome back through a channel; the frame installs what came back. A large file then never
// holds up the window. While it runs, the interface reads its progress and may cancel it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "import/import_progress.h"
#include "import/imported.h"

namespace tavrin {

struct ImportRequest {
  std::filesystem::path root;  // the storage root
  std::string title;
  std::filesystem::path path;  // the file to import
  std::string folder;          // the library folder the new notebook goes into ("" the top)
};

struct ImportOutcome {
  ImportRequest request;
  Result<ImportedNotebook, std::string> result = make_error(std::string());
  bool cancelled = false;  // stopped on request: nothing was made
  std::shared_ptr<ImportProgress> progress;
};

// An import under way, as the user interface shows it.
struct RunningImport {
  std::string title;
  std::chrono::steady_clock::time_point started;
  std::shared_ptr<ImportProgress> progress;  // shared with the import thread
};

// Owned by the UI thread.
struct ImportJobs {
  Sender<ImportOutcome> sender;
  std::optional<Receiver<ImportOutcome>> outcomes;  // made by the first import
  uint32_t running = 0;
  std::vector<RunningImport> in_flight;  // in the order they were started
};

// Asks every import under way to stop; each comes back cancelled, having made nothing.
void cancel_imports(ImportJobs& jobs);

// Starts the import; `done` runs on the import thread after the outcome was sent (the window's
// redraw request). Without a thread (it could not be started) the import runs here and its
// outcome is queued all the same.
void start_import(ImportJobs& jobs, ImportRequest request, std::function<void()> done);

// The outcomes that have come back, in the order they finished.
std::vector<ImportOutcome> take_finished_imports(ImportJobs& jobs);

}  // namespace tavrin
