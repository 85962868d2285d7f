// Imports off the UI thread: each import runs on a one-shot thread "import" and hands its
// outcome back through a channel; the frame installs what came back. A large file then never
// holds up the window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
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
};

// Owned by the UI thread.
struct ImportJobs {
  Sender<ImportOutcome> sender;
  std::optional<Receiver<ImportOutcome>> outcomes;  // made by the first import
  uint32_t running = 0;
};

// Starts the import; `done` runs on the import thread after the outcome was sent (the window's
// redraw request). Without a thread (it could not be started) the import runs here and its
// outcome is queued all the same.
void start_import(ImportJobs& jobs, ImportRequest request, std::function<void()> done);

// The outcomes that have come back, in the order they finished.
std::vector<ImportOutcome> take_finished_imports(ImportJobs& jobs);

}  // namespace tavrin
