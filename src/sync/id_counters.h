// The manifest's counters for new ids after a round brought pages of a notebook into step.
// Each device hands out stroke and page ids from its own copy of the notebook's counters; a
// page merged or taken from another device may hold ids above them, and a counter left below
// an id in use hands that id out again, which is how one id comes to name different strokes.
// So after a round wrote or sent pages of a notebook, its manifest is raised so that
// "next_stroke_id" lies above every stroke id and "next_page_id" above every page id in the
// notebook's pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct NotebookIds {
  std::optional<uint64_t> max_stroke;  // the largest stroke id in any page file
  std::optional<uint64_t> max_page;    // the largest page id named by a page file
};

// The ids of the page files of the notebook folder `dir`. A page file that cannot be read as a
// page adds only its page id. Pages seen before with the same size and modification time are
// not read again.
NotebookIds notebook_ids(const std::filesystem::path& dir);

// The manifest's bytes with its two counters raised above `ids` (the members "next_stroke_id"
// and "next_page_id"; every other member kept), or none when they already lie above them or
// the bytes are no manifest.
std::optional<std::string> raised_manifest(std::string_view manifest_bytes, const NotebookIds& ids);

}  // namespace tavrin
