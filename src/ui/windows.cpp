/*
 * Draws what floats over the canvas: dialogs, toast, work line and warnings. draw_windows runs
 * once through a fixed order, and each block looks at its state in UiState, works out a width and
 * hands dialog_window a body to run between begin_area and end_area. Rectangles that come back are
 * kept in ui.frame for the search, library and update windows. Changes a body asks for travel
 * through the action list, through UiState itself or through a local result that is applied once
 * the window has ended. The toast and the work line place their own areas at the bottom of the
 * screen.
 */
#include "ui/windows.h"

#include <algorithm>

#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/quit_dialog.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "interface/layout.h"

namespace tavrin::ui {
// Both kinds are centred across the work area and then moved by dialog_offset_x, so the tool bar's
// side counts. With a work area 1000 wide starting at 0 and an offset of 30, the middle of the
// window lies at 530.
std::optional<UiRect> dialog_window(const FrameGeometry& frame, SidebarSide side, const std::string& title, bool warning,
                                    const std::function<void()>& body, bool in_front) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  AreaSpec spec;
  // The toolkit shows nothing from "##" on but counts it in the identity. The string is a local of
  // its own because spec.id only points into it, so it has to live until the area has ended.
  const std::string id = title + "##dialog";
  spec.id = id.c_str();
  spec.layer = Layer::Middle;
  spec.frame = warning ? warning_frame() : dialog_frame();
  spec.front_when_appearing = in_front;
  const float x = dialog_offset_x(frame, side);
  if (warning) {
    spec.pos = ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2.0f + x, vp->WorkPos.y + vp->WorkSize.y / 2.0f);
    // The pivot is the point of the window that sits on pos: here its middle, so a warning grows
    // evenly in all directions. The other branch pins the top edge, and a dialog that gets taller
    // grows downwards only.
    spec.pivot = ImVec2(0.5f, 0.5f);
  } else {
    spec.pos = ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2.0f + x, vp->WorkPos.y + 60.0f);
    spec.pivot = ImVec2(0.5f, 0.0f);
  }
  begin_area(spec);
  {
    // The inner block ends this spacing before end_area, so it applies to the body alone.
    TouchSpacing spacing;
    body();
  }
  return end_area();
}

void draw_windows(UiState& ui, SidebarSide side, ActionList& actions, const FrameInputs& in, const WindowBodies& bodies) {
  // 1. PDF drop dialog.
  if (ui.windows.pending_pdf_drop) {
    const std::string title(tr("PDF einfügen"));
    const float w = dialog_width(ui.frame, side, 420.0f);
    dialog_window(ui.frame, side, title, false, [&] {
      if (bodies.pdf_drop) bodies.pdf_drop(w, ui, actions);
    });
  }
  // 2. Share window, only for a notebook still in the library.
  if (ui.windows.share_target) {
    // The target is held by name and looked up anew in each frame, since the entries may have
    // changed since the window was opened.
    const auto it = std::find_if(ui.library_view.library_entries.begin(), ui.library_view.library_entries.end(),
                                 [&](const LibraryEntry& e) { return e.name == *ui.windows.share_target; });
    if (it == ui.library_view.library_entries.end()) {
      // The notebook is gone from the list. Clearing the target closes the window for good, so it
      // does not come back if an entry of that name turns up later.
      ui.windows.share_target.reset();
    } else {
      // A copy, because the body gets ui to change, and a change to library_entries would leave a
      // reference into it dangling.
      const LibraryEntry entry = *it;
      const std::string title(tr("Notizbuch teilen"));
      const float w = dialog_width(ui.frame, side, 420.0f);
      // Opened from a row of the library window, over which it stands each time.
      dialog_window(
          ui.frame, side, title, false, [&] {
            if (bodies.share) bodies.share(w, ui, entry, actions);
          },
          true);
    }
  }
  // 3. Search window.
  ui.frame.search_rect.reset();
  // The rectangle is cleared beforehand in each frame, so a closed window leaves none behind from
  // an earlier one. The library panel and the update centre do the same.
  if (ui.windows.search_open) {
    const std::string title(tr("Suchen"));
    const float w = dialog_width(ui.frame, side, 440.0f);
    ui.frame.search_rect = dialog_window(ui.frame, side, title, false, [&] {
      if (bodies.search) bodies.search(w, ui, actions);
    });
  }
  // 4. Library panel.
  ui.frame.library_rect.reset();
  if (ui.windows.library_open) {
    const std::string title(tr("Dokumenten-Manager"));
    const float w = dialog_width(ui.frame, side, 420.0f);
    ui.frame.library_rect = dialog_window(ui.frame, side, title, false, [&] {
      if (bodies.library) bodies.library(w, ui, actions);
    });
  }
  // 5. File browser.
  if (ui.windows.file_browser) {
    const FileBrowserTexts texts = file_browser_texts(ui.windows.file_browser->mode);
    const std::string title(tr(texts.title));
    const float w = dialog_width(ui.frame, side, 460.0f);
    // Filled by the body and applied only after the window has ended, because applying it may
    // change the browser state that the body is still drawing. Without a body the default result
    // is applied.
    FileBrowserResult result;
    dialog_window(ui.frame, side, title, false, [&] {
      if (bodies.file_browser) result = bodies.file_browser(w, texts, ui);
    });
    // A path comes back when the browser needs a new listing; it is read here, outside the window.
    if (auto relist = apply_file_browser_result(ui, actions, std::move(result)); relist && bodies.list_directory) {
      bodies.list_directory(ui, *relist);
    }
  }
  // 6. Update centre.
  ui.frame.update_centre_rect.reset();
  if (ui.windows.update_centre_open) {
    const std::string title(tr("Release- & Update-Center"));
    const float w = dialog_width(ui.frame, side, 460.0f);
    ui.frame.update_centre_rect = dialog_window(ui.frame, side, title, false, [&] {
      if (bodies.update_centre) bodies.update_centre(w, ui, actions);
    });
  }
  // 7. Toast.
  draw_toast(ui, in.now);
  draw_work_progress(ui, actions);
  // 8. Page damage warning.
  const Page& page = in.document.current_page();
  // No flag opens this warning: it stands for as long as page_map holds an entry for the current
  // page, and goes when the page is changed or the entry removed.
  if (const auto it = in.document.page_map.find(page.id); it != in.document.page_map.end()) {
    const std::string title(tr("⚠ Datenintegritäts-Warnung"));
    const float w = dialog_width(ui.frame, side, 420.0f);
    const PageLoadError damage = it->second;
    dialog_window(ui.frame, side, title, true, [&] {
      if (bodies.page_damage) {
        bodies.page_damage(w, damage, actions);
      } else {
        // An item without height that holds the window open at the full width, even if the message
        // is short.
        ImGui::Dummy(ImVec2(w, 0.0f));
        label(title, 16.0f, kWhite);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        ImGui::TextUnformatted(damage.message.c_str());
        ImGui::PopTextWrapPos();
      }
    });
  }
  // 9. Unsaved-changes warning; "Abbrechen" closes it after the window.
  if (ui.windows.quit_dialog) {
    const std::string title(tr("⚠ Ungespeicherte Änderungen"));
    const float w = dialog_width(ui.frame, side, 460.0f);
    // The body only sets this flag. The dialog state is cleared after dialog_window returns, so it
    // stays in place while the window is being drawn.
    bool close = false;
    const AutosaveError error = *ui.windows.quit_dialog;
    dialog_window(ui.frame, side, title, true, [&] { quit_unsaved_dialog(w, error, close, actions); });
    if (close) ui.windows.quit_dialog.reset();
  }
  // 10. Where the emergency export went, until its button ends the program.
  if (ui.windows.emergency_export_done) {
    const std::string title(tr("✔ Notfall-Export gespeichert"));
    const float w = dialog_width(ui.frame, side, 460.0f);
    const UiWindows::EmergencyExportDone done = *ui.windows.emergency_export_done;
    dialog_window(ui.frame, side, title, true, [&] { emergency_export_done_dialog(w, done.dir, done.files, actions); });
  }
}

void draw_toast(UiState& ui, ToastClock::time_point now) {
  if (!ui.overlays.toast) return;
  // Its time starts with its first frame, once it can be drawn with its own characters.
  if (!ui.overlays.toast->drawn) {
    // Set again in each frame while characters are still pending, so waiting for them uses up none
    // of the toast's lifetime.
    ui.overlays.toast->shown_at = now;
    if (glyphs_pending(drawable(toast_label_text(*ui.overlays.toast)), now)) return;
    ui.overlays.toast->drawn = true;
  }
  const float e = toast_elapsed(*ui.overlays.toast, now);
  // The toast is cleared before anything is drawn, and nothing below may touch it after that.
  if (e >= kToastLifetime) {
    ui.overlays.toast.reset();
    return;
  }
  const uint8_t a = toast_opacity(e);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  AreaSpec spec;
  spec.id = "##toast";
  spec.layer = Layer::Tooltip;
  spec.frame = toast_frame(a, ui.overlays.toast->error);
  spec.pos = ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2.0f, vp->WorkPos.y + vp->WorkSize.y - 35.0f);
  spec.pivot = ImVec2(0.5f, 1.0f);
  // The text may use the work width less 80, but at least 240, plus the frame's side margins: a
  // width of 1000 gives 920, and one of 300 gives 240 rather than 220.
  spec.max_size = ImVec2(std::max(vp->WorkSize.x - 80.0f, 240.0f) + 2.0f * spec.frame.margin.x, FLT_MAX);
  spec.no_inputs = true;
  begin_area(spec);
  label(toast_label_text(*ui.overlays.toast), 13.0f, toast_colours(a, ui.overlays.toast->error).label);
  end_area();
}

// The state is const here; the only effect of a click is the pushed action.
void draw_work_progress(const UiState& ui, ActionList& actions) {
  if (!ui.overlays.work_progress) return;
  const WorkProgress& work = *ui.overlays.work_progress;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  AreaSpec spec;
  spec.id = "##work_progress";
  spec.layer = Layer::Foreground;
  spec.frame = dialog_frame();
  // The lower edge lies 50 points above the toast's, which sits 35 from the bottom, so both can be
  // shown at once.
  spec.pos = ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2.0f, vp->WorkPos.y + vp->WorkSize.y - 85.0f);
  spec.pivot = ImVec2(0.5f, 1.0f);
  spec.max_size = ImVec2(std::max(vp->WorkSize.x - 80.0f, 240.0f), FLT_MAX);
  begin_area(spec);
  {
    Row row(ImVec2(10.0f, 0.0f));
    row.next();
    label(work.text, 13.0f, kWhite);
    // Once cancelling has begun the button is left out, so the request is not pushed a second
    // time.
    if (!work.cancelling) {
      row.next();
      if (button(tr("Abbrechen")).clicked) actions.push_back(action::CancelWork{});
    }
  }
  end_area();
}

}  // namespace tavrin::ui
