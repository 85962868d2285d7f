#include "import/import_thread.h"

#include <pthread.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "import/import_file.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

ImportOutcome run_import(ImportRequest request) {
  const BuiltinTextLayouter layouter;
  ImportOutcome out{request, import_file(request.root, request.title, request.path, layouter)};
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
  try {
    std::thread([tx = jobs.sender, request, done]() mutable {
      pthread_setname_np(pthread_self(), "import");
      if (tx.send(run_import(std::move(request))) && done) done();
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "[Import] Thread nicht gestartet: %s\n", e.what());
    jobs.sender.send(run_import(std::move(request)));
  }
}

std::vector<ImportOutcome> take_finished_imports(ImportJobs& jobs) {
  std::vector<ImportOutcome> out;
  if (!jobs.outcomes) return out;
  std::optional<ImportOutcome> got;
  while (jobs.outcomes->try_recv(got) == TryRecv::Message) {
    if (jobs.running > 0) --jobs.running;
    out.push_back(std::move(*got));
  }
  return out;
}

}  // namespace tavrin
