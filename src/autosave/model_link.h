// The page model reaches the autosave through its AutosaveQueue interface; this is the
// program's implementation of it, over the application's Autosave record.
#pragma once

#include "autosave/autosave.h"
#include "model/ports.h"

namespace tavrin {

class AutosaveModelLink final : public AutosaveQueue {
 public:
  explicit AutosaveModelLink(Autosave& autosave) : autosave_(autosave) {}

  void sync_manifest_pages(NotebookManifest& manifest, const Document& doc) override {
    tavrin::sync_manifest_pages(manifest, doc);
  }
  void queue_page_save(const Page& page, const NotebookManifest& manifest) override {
    tavrin::queue_page_save(autosave_, page, manifest);
  }

 private:
  Autosave& autosave_;
};

}  // namespace tavrin
