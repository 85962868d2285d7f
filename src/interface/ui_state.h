// The interface's own part of the application state: open flags of panels and windows, the
// rectangles the last frame drew, the interface copies of tool settings and the status message.
// Plain data, reached only on the UI thread; panels edit it in place and express every other
// change as an action.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editing/eraser.h"
#include "autosave/messages.h"
#include "editing/tool.h"
#include "interface/toast.h"
#include "model/page_records.h"
#include "storage/stamps.h"
#include "storage/library.h"
#include "storage/library_scan.h"
#include "storage/presence.h"
#include "storage/storage_location.h"
#include "interface/action.h"
#include "interface/file_browser.h"
#include "interface/pdf_thumbnails.h"
#include "interface/sync_view.h"
#include "ocr/ocr_status.h"
#include "search/search.h"
#include "settings/ui_settings.h"

namespace tavrin {

// A screen rectangle in points: min and max corners.
struct UiRect {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;

  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  // Edges included.
  bool contains(float x, float y) const { return x >= min_x && x <= max_x && y >= min_y && y <= max_y; }
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

// The canvas transform in points: screen = page × scale + offset.
struct ViewTransform {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float scale = 1.0f;
};

struct UiRuler {
  float centre_x = 0.0f;  // page units
  float centre_y = 0.0f;
  float angle = 0.0f;  // radians
};
enum class RulerDrag : uint8_t { Move = 0, Rotate = 1, None = 2 };

// The open canvas context menu: where it stands on screen and the page point it belongs to.
struct ContextMenu {
  float screen_x = 0.0f;
  float screen_y = 0.0f;
  Vec2 page_point;
};

// The tabs of the "more" popover.
enum class MoreTab : uint8_t { Page = 0, Paper = 1, App = 2 };
// The aspect-lock button: free or locked while something is selected.
enum class AspectLock : uint8_t { Free = 0, Locked = 1, NothingSelected = 2 };

// A comment being written: a new one on a page point, or an edit of an existing one.
struct PendingComment {
  bool is_edit = false;
  uint64_t comment_id = 0;
  std::string text;
  uint64_t page_id = 0;
  Vec2 page_point;
};
struct OpenComment {
  uint64_t page_id = 0;
  uint64_t comment_id = 0;
};

// The text box being edited in place, as far as the tool panels touch it.
struct TextEdit {
  TextBox box;
  Rgba colour{};
  bool modified = false;
};

// A notebook (by directory name) or a folder (by path) chosen for moving in the library.
struct MoveRequest {
  enum class Kind : uint8_t { Notebook, Folder };
  Kind kind = Kind::Notebook;
  std::string name;
  friend bool operator==(const MoveRequest&, const MoveRequest&) = default;
};

// The notebook moved to the trash last: its trash entry and its title.
struct DeletedNotebook {
  std::filesystem::path trash_entry;
  std::string title;
};

// The seven buttons of the tool bar that open floating panels; each frame starts with all
// empty and the tool bar sets the ones it drew.
struct ToolbarAnchors {
  std::optional<UiRect> pen;
  std::optional<UiRect> eraser;
  std::optional<UiRect> highlighter;
  std::optional<UiRect> text_colour;
  std::optional<UiRect> stamps;
  std::optional<UiRect> more;
  std::optional<UiRect> pages;
};

struct UiState {
  // Actions queued by window events between frames; the next interface pass takes them.
  ActionList pending_actions;

  // Geometry of the frame just drawn (points).
  UiRect screen_rect;
  std::optional<UiRect> toolbar_rect;
  std::optional<UiRect> tab_strip_rect;
  std::optional<UiRect> panel_rect;
  std::optional<UiRect> library_rect;
  std::optional<UiRect> search_rect;
  std::optional<UiRect> update_centre_rect;
  // Every toolkit window and area of the last frame, and whether a widget held the pointer in
  // it: a press there belongs to the interface even where no rectangle above covers it.
  std::vector<UiRect> drawn_windows;
  bool pointer_held_by_ui = false;
  std::optional<ViewTransform> view_transform;
  // Written by the frame before the pass: none when nothing is selected, else whether a selected
  // id is a stroke of the current page; and the 1-based number of the page deleted last when it
  // belongs to the open notebook.
  std::optional<bool> selection_on_page;
  std::optional<size_t> restorable_deleted_page;

  // Floating panels.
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

  // Windows.
  bool library_open = false;
  bool search_open = false;
  // The search window: the query as typed, the scope, the last result; kept while it is closed.
  std::string search_query;
  bool search_focus = false;  // the field takes the keyboard once when the window opens
  bool search_all = false;    // every notebook, else the open one
  std::vector<SearchHit> search_hits;
  bool update_centre_open = false;
  // The update centre's server settings fields.
  std::string update_server_input;  // starts as the updater's server
  std::string update_token_input;
  std::optional<std::filesystem::path> pending_pdf_drop;
  std::optional<std::string> share_target;
  std::optional<FileBrowser> file_browser;
  std::optional<std::filesystem::path> last_browser_dir;
  std::optional<AutosaveError> quit_dialog;
  std::optional<Toast> toast;

  // Canvas overlays.
  std::optional<ContextMenu> context_menu;
  std::optional<PendingComment> pending_comment;
  std::optional<OpenComment> open_comment;
  std::optional<UiRuler> ruler;
  RulerDrag ruler_drag = RulerDrag::None;
  // Ruler grab offset (page units), scrollbar grab (points) and the author of new comments.
  Vec2 ruler_grab;
  std::optional<float> scrollbar_grab;
  std::optional<std::string> user_name;  // none: the device name

  // Notebooks and tabs.
  std::vector<std::string> open_tabs;
  std::string active_notebook;  // directory name
  std::string active_title;
  std::vector<LibraryEntry> library_entries;
  Library library;              // library.json as last read
  std::string library_folder;   // the folder the library window shows; "" the top level
  // The library window's own fields: the new-item row, the rename fields (one buffer for
  // folder and notebook rows), the delete question, the move dialog and the undo notice.
  std::string new_item_name;
  uint8_t new_notebook_layout = 1;  // Layout of notebooks created there: Continuous at start
  std::string rename_text;
  std::optional<std::string> renaming_folder;
  std::optional<std::string> renaming_notebook;
  std::optional<std::string> confirm_delete_folder;
  std::optional<MoveRequest> move_request;
  std::optional<DeletedNotebook> last_deleted_notebook;
  std::vector<StampRecord> stamps;     // stamps.json, in file order
  std::string stamp_name;              // the stamps panel's name field, kept while it is closed
  std::vector<Presence> presence_list; // other devices in the open shared notebook

  // Layout and paper.
  bool sidebar_right = false;
  bool continuous = false;
  bool endless = false;
  // The single page may switch to or from the endless form (copied from the application's every
  // frame).
  bool layout_switch_allowed = false;
  uint8_t paper_theme = 0;
  uint8_t pattern_colour = 0;
  bool adapt_ink = true;
  float zoom = 1.0f;
  PressureCurve pressure_curve;

  // Tools.
  Tool tool = Tool::Pen;
  bool read_only = false;
  std::array<PenPreset, 7> pen_slots = kDefaultPenSlots;
  uint64_t active_pen = 0;
  Rgba pen_colour = kDefaultPenSlots[0].color;
  float pen_width_mm = kDefaultPenSlots[0].width_mm;
  LineStyle line_style = LineStyle::Solid;
  FillStyle fill_style = FillStyle::None;
  std::array<Rgba, 4> highlighter_colors = kDefaultHighlighterColours;
  uint64_t active_highlighter = 0;
  Rgba highlighter_colour = kDefaultHighlighterColours[0];
  float highlighter_width_mm = 6.0f;
  std::array<Rgba, 5> text_colors = kDefaultTextColours;
  uint64_t active_text_color = 0;
  Rgba text_colour = kDefaultTextColours[0];
  float text_size_pt = 12.0f;
  FontFamily font_family = FontFamily::Sans;
  std::optional<TextEdit> text_edit;
  bool refocus_edit = false;
  EraserMode eraser_mode = EraserMode::All;
  float eraser_radius_mm = 3.0f;
  std::vector<Rgb> saved_colors;
  AspectLock aspect_lock = AspectLock::NothingSelected;
  OcrView ocr_view;  // the recognition state, copied from the application's every frame

  // The app tab's settings and what it shows of input and storage.
  bool touch_draw = false;
  bool math_assist = false;
  uint8_t language = 2;  // 0 German, 1 English, 2 the system's
  std::vector<StylusButton> stylus_buttons;  // in the order they were learned
  std::optional<size_t> pressed_stylus_button;
  std::optional<float> last_pressure;  // raw pressure of the last pen sample
  std::string storage_path;
  bool custom_storage = false;
  std::optional<MoveProgress> storage_move;  // a storage move is copying
  // Pages sidebar: the title field and the page it belongs to, the view flags (not saved), and
  // the rendered PDF pages of the thumbnails (written by the frame only).
  std::optional<uint64_t> title_page;
  std::string page_title_text;
  bool contents_tab = false;
  bool bookmarks_only = false;
  PdfThumbnailMap pdf_thumbnails;
  // The Nextcloud account as the sync subsystem last reported it, and the address being typed.
  SyncView sync_view;
  std::string server_input;
};

// The eraser radius the interface works with: a stored value that is not finite is 3 mm, any
// other is held to 1 ... 15 mm.
float eraser_radius_in_use(float stored_mm);

// The interface's copies of the settings, as start-up makes them.
void load_ui_state_settings(UiState& ui, const UiSettings& settings);

// The settings rebuilt from the interface's copies: `base` with the members the interface holds
// replaced.
UiSettings settings_from_ui_state(const UiState& ui, const UiSettings& base);

// Writes the current pen colour and width into the active pen slot and the highlighter colour
// into its slot, where they differ.
void store_tool_settings_in_slots(UiState& ui);

}  // namespace tavrin
