// The library list read off the UI thread: a one-shot thread "library-scan" lists the notebooks
// of the storage root and reads library.json, and hands both back through a channel; the frame
// installs the result. A large or slow storage root (a network folder, a synchronised one) then
// never holds up the window.
//
// Every refresh of the interface's list counts: a scan's result is used only when no other
// refresh (an operation that re-read the library at once) came after the scan was started, and
// only for the storage root it was started for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/channel.h"
#include "storage/library.h"
#include "storage/library_scan.h"

namespace tavrin {

struct LibraryScanResult {
  std::filesystem::path root;
  uint64_t generation = 0;
  std::vector<LibraryEntry> entries;
  Library library;
};

// Owned by the UI thread.
struct LibraryScans {
  Sender<LibraryScanResult> sender;
  std::optional<Receiver<LibraryScanResult>> results;  // made by the first scan
  uint64_t generation = 0;  // raised by every refresh, in the background or at once
  uint32_t running = 0;     // scans started and not taken back yet
};

// Raises the generation: a scan still running is out of date from now on. Call it when the
// list is refreshed on the UI thread.
void note_library_refreshed(LibraryScans& scans);

// Starts a scan of `root`; `done` runs on the scan thread after the result was sent (the
// window's redraw request). False when the thread could not be started.
bool start_library_scan(LibraryScans& scans, const std::filesystem::path& root, std::function<void()> done);

// The newest result that is still current for `root`; older or foreign ones are dropped.
std::optional<LibraryScanResult> take_library_scan(LibraryScans& scans, const std::filesystem::path& root);

}  // namespace tavrin
