// The state of the recognition model as the interface shows it: not installed, downloading
// (with its progress), installed (indexing a notebook or not) or failed (with the message).
// The UI thread's recognition state holds one; the interface gets a copy every frame.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tavrin {

enum class OcrStatus : uint8_t { NotInstalled = 0, Downloading = 1, Installed = 2, Failed = 3 };

struct OcrView {
  OcrStatus status = OcrStatus::NotInstalled;
  float progress = 0.0f;  // Downloading: 0 to 1
  bool indexing = false;  // Installed: an index run is being worked on
  uint64_t done = 0;      // Installed while indexing: pages finished of `total`
  uint64_t total = 0;
  std::string message;    // Failed: the error text
  friend bool operator==(const OcrView&, const OcrView&) = default;
};

// Each status with its own fields; whatever the status held before (a message) is gone.
inline OcrView ocr_not_installed() { return OcrView{}; }
inline OcrView ocr_downloading(float progress) { return OcrView{OcrStatus::Downloading, progress, false, 0, 0, {}}; }
inline OcrView ocr_installed(bool indexing = false, uint64_t done = 0, uint64_t total = 0) {
  return OcrView{OcrStatus::Installed, 0.0f, indexing, done, total, {}};
}
inline OcrView ocr_failed(std::string message) {
  return OcrView{OcrStatus::Failed, 0.0f, false, 0, 0, std::move(message)};
}

}  // namespace tavrin
