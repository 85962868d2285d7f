// Selection, clipboard, stamps and search.
//
// The selection's edits, the in-program clipboard and the stamps are carried out here (and by
// the keyboard shortcuts through selection_edits.h). The search runs on the UI thread.
#include "app/actions/selection_edits.h"
#include "model/new_ids.h"

#include <cstdio>

#include "app/actions/effects.h"
#include "app/app_services.h"
#include "app/actions/handlers.h"
#include "app/text_layout.h"
#include "editing/clipboard.h"
#include "editing/picture_insert.h"
#include "editing/selection_picture.h"
#include "editing/system_clipboard.h"
#include "platform/wayland_clipboard.h"
#include "platform/x11_clipboard.h"
#include "i18n/i18n.h"
#include "model/page_strokes.h"
#include "search/search.h"
#include "storage/stamps.h"

namespace tavrin::actions {
namespace {

// The current page accepts new objects: it is in memory and its file did not fail to load.
bool takes_objects(const Page& page) { return page.loaded && !page.read_only; }

// The scope lives only for this call. Callers change the page and sync it first, then mark it as
// touched.
void touch_current(AppState& state) {
  PageScope s(state);
  touch_current_page(s.target);
}

// New strokes appended as one undo step, made the selection; the counters, renderer and
// autosave brought along.
void add_as_selection(AppState& state, std::vector<Stroke> strokes) {
  // The ids are collected before the strokes are moved into the page, because the vector is empty
  // to its owner afterwards.
  std::vector<uint64_t> ids;
  ids.reserve(strokes.size());
  for (const Stroke& s : strokes) ids.push_back(s.id);
  // The old selection is dropped first, so the selected ids end up being exactly those of the new
  // strokes.
  clear_selection(state);
  Page& page = state.notebook.document.current_page();
  add_strokes(page, std::move(strokes));
  state.editing.selection.ids = std::move(ids);
  // The strokes got their ids from the document's counter. The manifest keeps its own copy, which
  // would fall behind and could hand out the same ids again after loading.
  state.notebook.manifest.next_stroke_id = state.notebook.document.next_stroke_id;
  sync_page(state, page);
  touch_current(state);
}

// Without a canvas there is no view to ask, so the middle of the page is used: a page of 800 by
// 600 gives (400, 300). With a canvas the point may lie outside the page.
Vec2 view_centre(const AppState& state) {
  if (state.canvas) return view_centre_on_page(state.canvas->view);
  const PageSize size = state.notebook.document.current_page().size;
  return Vec2{size[0] / 2.0f, size[1] / 2.0f};
}

// The desktop's clipboard, opened on first use; null while it cannot be opened. `report` prints
// why (the copy itself stays quiet and lets its read-back say it).
SystemClipboard* clipboard_connection(AppState& state, bool report) {
  // An open connection is kept and reused. A failure is not remembered, so the next copy or paste
  // tries again.
  if (!state.editing.clipboard.connection) {
    // On Wayland the clipboard lives on the window's own connection; elsewhere on X11's.
    const platform::GpuWindowHandles handles =
        state.window ? state.window->gpu_handles() : platform::GpuWindowHandles{};
    Result<std::shared_ptr<SystemClipboard>, std::string> opened =
        handles.platform == gpu::Platform::Wayland
            ? platform::open_wayland_clipboard(static_cast<wl_display*>(handles.display))
            : open_x11_clipboard();
    if (!opened) {
      if (report) std::fprintf(stderr, "[Zwischenablage] Nicht verfügbar: %s\n", opened.error().c_str());
      return nullptr;
    }
    state.editing.clipboard.connection = std::move(*opened);
  }
  return state.editing.clipboard.connection.get();
}

// Puts the picture of the selection on the desktop's clipboard; whether it is there.
bool put_selection_picture(AppState& state, const Page& page) {
  Result<std::optional<Image>, std::string> picture =
      render_selection_picture(page, state.editing.selection.ids, state.notebook.notebook_dir / kAssetsFolder);
  if (!picture) {
    std::fprintf(stderr, "[Zwischenablage] Auswahl nicht als Bild darstellbar: %s\n", picture.error().c_str());
    return false;
  }
  // The picture has three outcomes: an error, which is printed, an empty value when there is
  // nothing to draw, which is passed over quietly, and an image.
  if (!*picture) return false;
  // Asked for only once there is a picture to offer. The reason for a failure is not printed here,
  // because copy_selection asks for the connection again right after and prints it then.
  SystemClipboard* clipboard = clipboard_connection(state, false);
  if (clipboard == nullptr) return false;
  Result<std::string, std::string> png = encode_png(**picture);
  if (!png) {
    std::fprintf(stderr, "[Zwischenablage] Auswahl nicht als Bild darstellbar: %s\n", png.error().c_str());
    return false;
  }
  if (Status<std::string> set = clipboard->set_png(std::move(*png)); !set) {
    std::fprintf(stderr, "[Zwischenablage] Bild nicht gesetzt: %s\n", set.error().c_str());
    return false;
  }
  return true;
}

// The view centre on the current page, kept inside the page.
Vec2 paste_centre(const AppState& state) {
  const Vec2 c = view_centre(state);
  const PageSize size = state.notebook.document.current_page().size;
  // Each coordinate is limited to the page on its own. On a page of 600 by 800, a view centre of
  // (-40, 900) becomes (0, 800), so pasted content starts on the page even when the view has been
  // scrolled past its edge.
  return Vec2{std::min(std::max(c.x, 0.0f), size[0]), std::min(std::max(c.y, 0.0f), size[1])};
}

void paste_picture(AppState& state, const Image& rgba, std::optional<Vec2> at) {
  Result<StoredPicture, AssetImageError> stored =
      store_rgba_as_png(state.notebook.notebook_dir / kAssetsFolder, rgba.width, rgba.height, rgba.pixels);
  if (!stored) {
    error_toast(state, format_named(tr("Bild nicht eingefügt: {err}"), {{"err", stored.error().display()}}));
    return;
  }
  if (!state.canvas || !state.notebook.autosave) return;
  EditServices edit(state);
  PictureInsertTarget target{state.notebook.document, state.notebook.manifest, *state.canvas, edit.autosave, state.editing.selection, state.ui.tools.tool};
  // A given position is passed on as it is; only the fallback is limited to the page.
  show_insert_message(state, insert_image(*stored, target, at ? *at : paste_centre(state)));
}

void paste_text(AppState& state, std::string_view text, std::optional<Vec2> at) {
  // The id comes first because the text box is built with it. When none is left, nothing on the
  // page has changed yet.
  const std::optional<uint64_t> id = take_stroke_id(state.notebook.document);
  if (!id) return;  // none is free: the frame says so
  std::optional<Stroke> box = pasted_text_box(text, at, paste_centre(state), state.notebook.document.current_page().size,
                                              state.editing.text_tool, app_text_layouter(), *id);
  // The text may yield no box; then selection, tool and page stay as they were.
  if (!box) return;
  std::vector<Stroke> strokes;
  strokes.push_back(std::move(*box));
  add_as_selection(state, std::move(strokes));
  state.ui.tools.tool = Tool::Select;
  toast(state, std::string(tr("Text eingefügt – mit dem Text-Werkzeug (T) änderbar")));
}

void report_stamp_file_failure(const std::string& error) {
  std::fprintf(stderr, "[Stempel] Konnte stamps.json nicht speichern: %s\n", error.c_str());
}

}  // namespace

void delete_selection(AppState& state) {
  if (state.editing.selection.ids.empty()) return;
  Page& page = state.notebook.document.current_page();
  const std::vector<Stroke> removed = state.editing.selection.take(page);
  // The selected ids may no longer match a stroke on the page. Nothing was removed then, so
  // nothing is saved and no message appears.
  if (removed.empty()) return;
  sync_page(state, page);
  touch_current(state);
  toast(state, format_named(tr("{count} Objekt(e) gelöscht"), {{"count", removed.size()}}));
  request_redraw(state);
}

void copy_selection(AppState& state) {
  // Copies the selected strokes into selection.copied, which a later paste reads, and returns how
  // many there were. With zero the desktop's clipboard is left alone.
  const size_t n = state.editing.selection.refresh_snapshot(state.notebook.document.current_page().strokes);
  if (n == 0) return;
  const bool with_picture = put_selection_picture(state, state.notebook.document.current_page());
  // Runs after the picture was set, so that what is remembered is the clipboard as this copy left
  // it. A paste compares against it to choose between the program's own strokes and content from
  // elsewhere. The notebook's directory is kept too, for the pictures among the strokes.
  remember_clipboard_state(state.editing.clipboard, clipboard_connection(state, true), state.notebook.notebook_dir);
  toast(state, copied_message(n, with_picture));
  request_redraw(state);
}

void paste_copied(AppState& state, std::optional<Vec2> at) {
  // Checked before the clipboard is read, so a page that cannot take objects costs no access to
  // the desktop.
  if (!takes_objects(state.notebook.document.current_page())) return;
  // Picture and text from the desktop are handled by their own functions; everything below this
  // choice deals with the strokes copied inside the program.
  PasteChoice choice = choose_paste(clipboard_connection(state, true), state.editing.clipboard, state.editing.selection.copied.empty());
  if (choice.source == PasteSource::Picture) return paste_picture(state, *choice.picture, at);
  if (choice.source == PasteSource::Text) return paste_text(state, choice.text, at);
  const std::vector<Stroke>& copied = state.editing.selection.copied;
  // Picture strokes depend on files in their notebook's directory. Pasting into another notebook
  // therefore needs those files brought over first; what goes wrong is printed, and the paste
  // continues.
  if (state.editing.clipboard.source_dir && *state.editing.clipboard.source_dir != state.notebook.notebook_dir) {
    for (const std::string& line : carry_pictures_over(copied, *state.editing.clipboard.source_dir, state.notebook.notebook_dir)) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  if (copied.empty()) {
    error_toast(state, std::string(tr("Die Zwischenablage ist leer")));
    return;
  }
  uint64_t numbered_below = 1;  // the ids come from the document below
  // The numbering used here is provisional: it starts from a local counter and could collide with
  // strokes on the page. The document's ids replace it before the strokes are added.
  std::vector<Stroke> strokes = pasted_strokes(copied, numbered_below, at);
  if (!give_new_stroke_ids(state.notebook.document, strokes)) return;  // the frame says why
  // Counted before the move, since the vector no longer holds the strokes when the message is
  // built.
  const size_t n = strokes.size();
  add_as_selection(state, std::move(strokes));
  toast(state, format_named(tr("{count} Objekt(e) eingefügt"), {{"count", n}}));
}

bool recolour_selection(AppState& state, const Rgba& colour, std::string_view message) {
  Page& page = state.notebook.document.current_page();
  // A false result means nothing was recoloured. It is passed to the caller, and the page is
  // neither synced nor marked as changed.
  if (!recolor_selection(state.editing.selection.ids, page, colour)) return false;
  sync_page(state, page);
  touch_current(state);
  toast(state, std::string(tr(message)));
  request_redraw(state);
  return true;
}

void rotate_selection(AppState& state) {
  Page& page = state.notebook.document.current_page();
  // With nothing to turn, the function ends without a message and without marking the page as
  // changed.
  if (!transform_selection(state.editing.selection.ids, page)) return;
  sync_page(state, page);
  touch_current(state);
  toast(state, std::string(tr("Auswahl um 90° gedreht")));
  request_redraw(state);
}

void refresh_selection(AppState& state) {
  if (state.editing.selection.ids.empty()) return;
  // Only the selection's cached data is computed anew from the strokes. The page itself does not
  // change, so it is not synced or touched.
  state.editing.selection.update_cache(state.notebook.document.current_page().strokes);
  request_redraw(state);
}

void save_stamp(AppState& state, std::optional<std::string> name) {
  if (state.editing.selection.ids.empty()) return;
  const std::vector<Stroke> strokes =
      clone_strokes_by_ids(state.notebook.document.current_page().strokes, state.editing.selection.ids);
  // The name is optional. The message below therefore uses the one in the saved record, which is
  // set even when the user gave none.
  Result<StampRecord, std::string> saved =
      save_selection_as_stamp(state.ui.panels.stamps, name ? std::optional<std::string_view>(*name) : std::nullopt, strokes);
  if (!saved) {
    // Two different failures: here no stamp was made and the list is unchanged, while in the next
    // branch the stamp is in the list but the file was not written, so it lasts only for this run.
    error_toast(state, std::move(saved.error()));
  } else if (Status<std::string> written = save_stamps(state.notebook.storage_root, state.ui.panels.stamps); !written) {
    report_stamp_file_failure(written.error());
    error_toast(state, format_named(tr("Stempel nicht gespeichert: {err}"), {{"err", written.error()}}));
  } else {
    toast(state, format_named(tr("Stempel '{name}' gespeichert"), {{"name", saved->name}}));
  }
  request_redraw(state);
}

void insert_stamp(AppState& state, std::string_view id) {
  const StampRecord* found = find_stamp(state.ui.panels.stamps, id);
  if (found == nullptr || !takes_objects(state.notebook.document.current_page())) return;
  // A copy, so strokes and name no longer depend on the list that the found pointer leads into.
  const StampRecord stamp = *found;
  const Vec2 p = view_centre(state);
  uint64_t numbered_below = 1;  // the ids come from the document below
  std::vector<Stroke> strokes = place_stamp_strokes(stamp.strokes, numbered_below, p.x, p.y);
  // A stamp without strokes ends here, before any ids are taken from the document or the tool is
  // changed.
  if (strokes.empty()) return;
  if (!give_new_stroke_ids(state.notebook.document, strokes)) return;  // the frame says why
  add_as_selection(state, std::move(strokes));
  state.ui.tools.tool = Tool::Select;
  update_title(state);
  toast(state, format_named(tr("Stempel '{name}' eingefügt"), {{"name", stamp.name}}));
  request_redraw(state);
}

void delete_stamp(AppState& state, std::string_view id) {
  // The removed record is returned because its name is still needed for the message once the list
  // has lost it.
  std::optional<StampRecord> removed = remove_stamp(state.ui.panels.stamps, id);
  if (!removed) return;
  if (Status<std::string> written = save_stamps(state.notebook.storage_root, state.ui.panels.stamps); !written) {
    // Gone from the list now, back at the next start: not a deletion to report as done.
    report_stamp_file_failure(written.error());
    error_toast(state, format_named(tr("Stempel nicht gespeichert: {err}"), {{"err", written.error()}}));
  } else {
    toast(state, format_named(tr("Stempel '{name}' gelöscht"), {{"name", removed->name}}));
  }
  request_redraw(state);
}

// The search runs within the frame, on the query as typed; its result replaces the last one.
void run(AppState& state, action::Search&, ActionFrame&) {
  UiState& ui = state.ui;
  const std::string query = ui.windows.search_query;
  // The open notebook's pages are taken from memory in both kinds of search, so changes not yet
  // written to disk are found as well.
  const PageList& pages = state.notebook.document.pages;
  ui.windows.search_hits = ui.windows.search_all ? search_library(state.notebook.storage_root, state.notebook.manifest.id, state.notebook.manifest.title, pages,
                                                  state.notebook.notebook_dir, query)
                                 : search_notebook(state.notebook.manifest.id, state.notebook.manifest.title, pages, state.notebook.notebook_dir,
                                                   query);
  request_redraw(state);
}

void run(AppState& state, action::OpenSearchResult& a, ActionFrame& frame) {
  // The notebook is switched before the page, because the page index only has meaning within the
  // notebook the hit came from. A hit in the open notebook skips the switch and its save.
  if (a.notebook != state.notebook.manifest.id) {
    action::OpenNotebook open{a.notebook};
    run(state, open, frame);
    if (a.notebook != state.notebook.manifest.id) return;  // the switch failed
  }
  action::GoToPage go{a.page};
  run(state, go, frame);
}

void run(AppState& state, action::DeleteSelection&, ActionFrame&) { delete_selection(state); }
void run(AppState& state, action::CopySelection&, ActionFrame&) { copy_selection(state); }

void run(AppState& state, action::Paste&, ActionFrame&) {
  // No position means the middle of the view, limited to the page for pictures and text; copied
  // strokes receive the missing position as such.
  paste_copied(state, std::nullopt);
  update_title(state);
  request_redraw(state);
}

void run(AppState& state, action::PasteAt& a, ActionFrame&) {
  // The title is updated and a frame requested even when nothing was pasted, as paste_copied does
  // not report its result.
  paste_copied(state, a.position);
  update_title(state);
  request_redraw(state);
}

void run(AppState& state, action::RotateSelection&, ActionFrame&) { rotate_selection(state); }
void run(AppState& state, action::RefreshSelection&, ActionFrame&) { refresh_selection(state); }
void run(AppState& state, action::SaveStamp& a, ActionFrame&) { save_stamp(state, std::move(a.name)); }
void run(AppState& state, action::InsertStamp& a, ActionFrame&) { insert_stamp(state, a.id); }
void run(AppState& state, action::DeleteStamp& a, ActionFrame&) { delete_stamp(state, a.id); }

}  // namespace tavrin::actions
