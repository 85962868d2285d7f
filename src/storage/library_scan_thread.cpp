/*
 * Runs the scan on a detached thread that works on its own copies and returns its result through a
 * channel. The generation number it takes along tells the UI thread on arrival whether the result
 * is still wanted.
 */
#include "storage/library_scan_thread.h"

#include <pthread.h>

#include <cstdio>
#include <system_error>
#include <thread>

namespace tavrin {

void note_library_refreshed(LibraryScans& scans) { ++scans.generation; }

bool start_library_scan(LibraryScans& scans, const std::filesystem::path& root, std::function<void()> done) {
  // One channel serves all scans, so overlapping ones report to the same receiver.
  if (!scans.results) {
    auto [tx, rx] = make_channel<LibraryScanResult>();
    scans.sender = std::move(tx);
    scans.results.emplace(std::move(rx));
  }
  const uint64_t generation = ++scans.generation;
  try {
    std::thread([tx = scans.sender, root, generation, done = std::move(done)]() mutable {
      pthread_setname_np(pthread_self(), "library-scan");
      LibraryScanResult result{root, generation, scan_library(root), load_library(root)};
      if (tx.send(std::move(result)) && done) done();
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "[Bibliothek] Scan nicht gestartet: %s\n", e.what());
    return false;
  }
  // Counted only once the thread exists. The generation was raised even if the start failed, so
  // earlier scans are outdated either way.
  ++scans.running;
  return true;
}

std::optional<LibraryScanResult> take_library_scan(LibraryScans& scans, const std::filesystem::path& root) {
  std::optional<LibraryScanResult> newest;
  if (!scans.results) return newest;
  std::optional<LibraryScanResult> got;
  while (scans.results->try_recv(got) == TryRecv::Message) {
    // Outdated results count as finished too.
    if (scans.running > 0) --scans.running;
    if (got->generation == scans.generation && got->root == root) newest = std::move(got);
  }
  return newest;
}

}  // namespace tavrin
