// Copy and paste of page objects inside the program. A copy keeps copies of the selected strokes
// in the selection's copy buffer (`Selection::copied`) and remembers the notebook folder they
// came from; a paste puts new copies of the buffer on the current page as one undo step, with
// fresh ids, and carries their picture files over when they come from another notebook. The
// buffer is left as it is, so it can be pasted any number of times.
//
// The desktop's clipboard (a picture of the copy for other programs, pictures and text from
// them) is a separate half that consults this record before it falls back to the buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry/vocabulary.h"
#include "model/stroke.h"

namespace tavrin {

class SystemClipboard;

// What the program remembers of its own last copy, and the desktop's clipboard once opened.
struct ClipboardState {
  std::optional<std::filesystem::path> source_dir;  // the notebook folder open at the last copy
  // Read back right after the last copy: how the program knows its own picture and text.
  std::optional<std::string> read_back_text;
  std::optional<std::array<uint8_t, 32>> image_fingerprint;
  // Opened on first use and kept; empty while opening fails (the next use tries again).
  std::shared_ptr<SystemClipboard> connection;
};

// Page units the objects move by when a paste names no point.
inline constexpr float kPasteOffset = 30.0f;

// The status message after a copy of `count` objects; `with_picture` when a picture of them
// went to the desktop's clipboard too.
std::string copied_message(uint64_t count, bool with_picture);

// New strokes for the page from the copy buffer: each a copy with the id next_id + i (the
// counter ends one past the last id), moved so that the centre of the buffer's common box lands
// on `at`, or by kPasteOffset on both axes without a point. Empty buffer: nothing, the counter
// stays.
std::vector<Stroke> pasted_strokes(std::span<const Stroke> copied, uint64_t& next_id, std::optional<Vec2> at);

// Copies the picture files the strokes name from {source}/assets to {target}/assets, unless the
// folders are the same or the target already has the file (files are named by their content).
// Returns one diagnostic line per picture that could not be carried over; the paste goes on
// without it.
std::vector<std::string> carry_pictures_over(std::span<const Stroke> strokes, const std::filesystem::path& source_dir,
                                             const std::filesystem::path& target_dir);

}  // namespace tavrin
