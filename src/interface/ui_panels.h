// The floating panels' own state: which is open, the "more" popover's tab, the stamps panel's
// list and name field, the pages sidebar's title field, view flags and PDF thumbnails, and
// what the app tab shows of the storage location. Plain data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/pdf_thumbnails.h"
#include "storage/stamps.h"
#include "storage/storage_location.h"

namespace tavrin {

// The tabs of the "more" popover.
enum class MoreTab : uint8_t { Page = 0, Paper = 1, App = 2 };

struct UiPanels {
  bool pages_panel_open = false;
  bool pen_panel_open = false;
  bool eraser_panel_open = false;
  bool highlighter_panel_open = false;
  bool text_colours_open = false;
  bool stamps_panel_open = false;
  bool more_open = false;
  MoreTab more_tab = MoreTab::Page;
  bool confirm_delete_page = false;
  bool colour_picker_open = false;
  std::vector<StampRecord> stamps;  // stamps.json, in file order
  std::string stamp_name;           // the stamps panel's name field, kept while it is closed
  // Pages sidebar: the title field and the page it belongs to, the view flags (not saved), and
  // the rendered PDF pages of the thumbnails (written by the frame only).
  std::optional<uint64_t> title_page;
  std::string page_title_text;
  bool contents_tab = false;
  bool bookmarks_only = false;
  PdfThumbnailMap pdf_thumbnails;
  // The app tab: the storage location shown and a storage move that is copying.
  std::string storage_path;
  std::optional<MoveProgress> storage_move;
};

}  // namespace tavrin
