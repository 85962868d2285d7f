// Fakes for the autosave: a clock moved by hand, a store that records, fails, throws or holds
// a save on request, and helpers that wait for the worker without touching the record.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "autosave/autosave.h"

namespace tavrin::test {

using namespace std::chrono_literals;

struct FakeClock : Clock {
  Instant t = Instant{} + 1000s;
  Instant now() const override { return t; }
  void advance(Duration d) { t += d; }
};

// Failures are I/O errors with the message "kein Zugriff".
inline StorageError no_access() { return StorageError(IoError::custom(IoErrorKind::PermissionDenied, "kein Zugriff")); }
inline constexpr const char* kNoAccessText = "I/O-Fehler: kein Zugriff";

struct FakeStore : PageStore {
  // What was written, in order: the page snapshots and manifests saved successfully.
  std::vector<PageData> pages() const {
    std::lock_guard<std::mutex> lock(mutex);
    return saved_pages;
  }
  std::vector<NotebookManifest> manifests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return saved_manifests;
  }
  // Every call, "page {id}" or "manifest", failed or not.
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return call_log;
  }

  // Page `id` fails `times` more times (-1: until changed).
  void fail_page(uint64_t id, int times = -1) {
    std::lock_guard<std::mutex> lock(mutex);
    page_failures[id] = times;
  }
  void fail_manifest(int times = -1) {
    std::lock_guard<std::mutex> lock(mutex);
    manifest_failures = times;
  }
  void throw_on_page(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    throwing_pages.insert(id);
  }
  void throw_on_manifest() {
    std::lock_guard<std::mutex> lock(mutex);
    manifest_throws = true;
  }
  // The next save of page `id` waits inside the store until release() is called.
  void hold_page(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    held = id;
    holding = false;
    released = false;
  }
  void wait_until_holding() {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [this] { return holding; }));
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
  }

  Status<StorageError> save_page(const std::filesystem::path&, const PageData& page) override {
    std::unique_lock<std::mutex> lock(mutex);
    call_log.push_back("page " + std::to_string(page.id));
    if (held == page.id) {
      held.reset();
      holding = true;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
    }
    if (throwing_pages.count(page.id)) throw std::runtime_error("boom");
    if (auto it = page_failures.find(page.id); it != page_failures.end() && it->second != 0) {
      if (it->second > 0) --it->second;
      return make_error(no_access());
    }
    saved_pages.push_back(page);
    return Unit{};
  }

  Status<StorageError> save_manifest(const std::filesystem::path&, const NotebookManifest& manifest) override {
    std::lock_guard<std::mutex> lock(mutex);
    call_log.push_back("manifest");
    if (manifest_throws) throw 42;  // not even a std::exception
    if (manifest_failures != 0) {
      if (manifest_failures > 0) --manifest_failures;
      return make_error(no_access());
    }
    saved_manifests.push_back(manifest);
    return Unit{};
  }

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<PageData> saved_pages;
  std::vector<NotebookManifest> saved_manifests;
  std::vector<std::string> call_log;
  std::map<uint64_t, int> page_failures;
  int manifest_failures = 0;
  std::set<uint64_t> throwing_pages;
  bool manifest_throws = false;
  std::optional<uint64_t> held;
  bool holding = false;
  bool released = false;
};

// Waits until the worker has answered every job sent so far; the answers then wait in the
// result channel. Leaves the record as it is.
inline void settle(Autosave& a) {
  auto [tx, rx] = make_channel<Unit>();
  ASSERT_TRUE(a.requests.send(AutosaveRequest{AutosaveRequest::Flush{std::move(tx)}}));
  ASSERT_TRUE(rx.recv().has_value());
}

// Ends the current worker (as if it had died) and waits until its thread function returned.
inline void end_worker(Autosave& a) {
  ASSERT_TRUE(a.worker.has_value());
  a.requests.send(AutosaveRequest{AutosaveRequest::Stop{}});
  for (int i = 0; i < 10000 && !a.worker->has_finished(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(a.worker->has_finished());
}

// A loaded, writable page with a title that tells its snapshots apart.
inline Page page_titled(uint64_t id, std::string title) {
  Page p;
  p.id = id;
  p.loaded = true;
  p.title = std::move(title);
  return p;
}

inline NotebookManifest manifest_titled(std::string title) {
  NotebookManifest m;
  m.id = "nb";
  m.title = std::move(title);
  return m;
}

struct AutosaveFixture : ::testing::Test {
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::optional<Autosave> autosave{std::in_place, "/notebooks/nb", store, clock};
  NotebookManifest manifest = manifest_titled("Notizen");

  Autosave& a() { return *autosave; }

  // A change to the page, then time passes past the debounce and the idle step runs; then the
  // worker's answers are collected by a second idle step.
  void save_through(const Page& page) {
    queue_page_save(a(), page, manifest);
    clock->advance(1500ms);
    poll_autosave(a());
    settle(a());
    poll_autosave(a());
  }
};

}  // namespace tavrin::test
