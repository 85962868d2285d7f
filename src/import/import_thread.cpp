/*
 * Runs one import per detached thread and carries its outcome back to the owner of ImportJobs.
 * Starting an import counts it and lists it in in_flight; run_import then does the work and sends
 * the outcome through the channel. Collecting the outcomes undoes both entries, so a caller has to
 * keep draining them for the counters to fall. The ImportProgress object is the state both sides
 * share, and a cancel is just a flag set in it.
 */
#include "import/import_thread.h"

#include <pthread.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "import/import_file.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

ImportOutcome run_import(ImportRequest request, std::shared_ptr<ImportProgress> progress) {
  const BuiltinTextLayouter layouter;
  ImportOutcome out;
  {
    const ImportProgressScope scope(*progress);
    out.result = import_file(request.root, request.title, request.path, layouter);
    // Read while the scope still stands, since import_cancelled takes no argument and depends on
    // the progress installed here.
    out.cancelled = import_cancelled();
  }
  // A notebook finished just as the cancel came is kept: it is complete.
  if (out.result) out.cancelled = false;
  out.request = std::move(request);
  out.progress = std::move(progress);
  return out;
}

}  // namespace

void start_import(ImportJobs& jobs, ImportRequest request, std::function<void()> done) {
  if (!jobs.outcomes) {
    auto [tx, rx] = make_channel<ImportOutcome>();
    jobs.sender = std::move(tx);
    jobs.outcomes.emplace(std::move(rx));
  }
  ++jobs.running;
  auto progress = std::make_shared<ImportProgress>();
  jobs.in_flight.push_back(RunningImport{request.title, std::chrono::steady_clock::now(), progress});
  try {
    // The lambda captures copies, so request and progress are still intact for the catch branch
    // when the thread cannot be created.
    std::thread([tx = jobs.sender, request, done, progress]() mutable {
      pthread_setname_np(pthread_self(), "import");
      if (tx.send(run_import(std::move(request), std::move(progress))) && done) done();
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "[Import] Thread nicht gestartet: %s\n", e.what());
    jobs.sender.send(run_import(std::move(request), std::move(progress)));
  }
}

void cancel_imports(ImportJobs& jobs) {
  for (RunningImport& r : jobs.in_flight) r.progress->cancelled.store(true, std::memory_order_relaxed);
}

std::vector<ImportOutcome> take_finished_imports(ImportJobs& jobs) {
  std::vector<ImportOutcome> out;
  if (!jobs.outcomes) return out;
  std::optional<ImportOutcome> got;
  while (jobs.outcomes->try_recv(got) == TryRecv::Message) {
    if (jobs.running > 0) --jobs.running;
    // The progress pointer identifies the import; titles may repeat.
    std::erase_if(jobs.in_flight, [&](const RunningImport& r) { return r.progress == got->progress; });
    out.push_back(std::move(*got));
  }
  return out;
}

}  // namespace tavrin
