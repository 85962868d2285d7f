// The messages between the UI thread and the autosave worker, and the error of a failed flush.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "model/manifest_records.h"
#include "model/page_records.h"

namespace tavrin {

// UI thread -> worker. Every snapshot is the worker's own copy; the manifest's is shared with the
// queue, which keeps it until answered, and nobody changes it while the job lives. The worker lets
// go of it before it answers.
struct AutosaveRequest {
  struct SavePage {
    std::filesystem::path dir;
    PageData page;
  };
  struct SaveManifest {
    std::filesystem::path dir;
    std::shared_ptr<const NotebookManifest> manifest;
  };
  // Answered with one empty message once every earlier request is done.
  struct Flush {
    Sender<Unit> reply;
  };
  struct Stop {};

  std::variant<SavePage, SaveManifest, Flush, Stop> v;
};

// Worker -> UI thread. A failed save hands its snapshot back so that the queue can retry it.
struct AutosaveResult {
  struct PageFailure {
    std::string message;
    PageData snapshot;
  };
  struct ManifestFailure {
    std::string message;
    NotebookManifest snapshot;
  };
  struct Page {
    uint64_t id = 0;
    std::optional<PageFailure> error;  // none: saved
  };
  struct Manifest {
    std::optional<ManifestFailure> error;  // none: saved
  };

  std::variant<Page, Manifest> v;
};

// A flush that left something unsaved: the pages still waiting (in no particular order) and the
// texts of the failures collected since the autosave was last clean, in arrival order.
struct AutosaveError {
  std::vector<uint64_t> pages;
  std::vector<std::string> messages;

  // "Autosave fehlgeschlagen für Seiten [3, 7]: Seite 3: ...; Manifest: ..." in the UI language.
  std::string display() const;
};

}  // namespace tavrin
