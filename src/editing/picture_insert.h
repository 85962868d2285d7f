// Putting a picture on the current page: from a file (the file browser's picture mode, a file
// dropped on the window) or an already stored picture (pasted from another program). The
// picture becomes a stroke whose four points are the corners of its rectangle, fitted into 80 %
// of the page's width and 60 % of its height (never enlarged) and centred on the given point as
// far as the page allows; it is selected and the select tool is switched on. Results are
// returned as status messages only.
#pragma once

#include <filesystem>
#include <string>

#include "storage/assets.h"
#include "model/document.h"
#include "model/manifest_records.h"
#include "editing/tool.h"
#include "model/ports.h"
#include "editing/selection.h"

namespace tavrin {

// Page units per picture pixel: 25.4 mm at 96 pixels per inch.
inline constexpr float kPageUnitsPerPixel = 2.6458333f;

// The parts of the application state an insertion changes.
struct PictureInsertTarget {
  Document& doc;
  NotebookManifest& manifest;
  PageRenderer& renderer;
  AutosaveQueue& autosave;
  Selection& selection;
  Tool& tool;
};

// What an insertion tells the user, and whether that is a failure.
struct InsertMessage {
  std::string text;
  bool failed = false;
};

// The size a picture of w x h pixels is placed with on a page of the given size (page units).
Vec2 placed_picture_size(uint32_t width, uint32_t height, PageSize page_size);

// Reads the picture file, stores it in the notebook's assets and places it at the position
// (page units of the current page). Returns the status message: the picture's size, or why it
// was not inserted (a failure).
InsertMessage insert_image_files(const std::filesystem::path& path, const std::filesystem::path& notebook_dir,
                               PictureInsertTarget& target, Vec2 position);

// Places an already stored picture at the position; returns the status message as above.
InsertMessage insert_image(const StoredPicture& picture, PictureInsertTarget& target, Vec2 position);

}  // namespace tavrin
