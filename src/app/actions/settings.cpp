// Settings and the storage location.
//
// Each settings action stores its value in the settings and writes ui.json at once (a failed
// write shows its own toast and leaves the value in memory), and applies it: the language flag,
// the canvas's paper and pattern colours, the math assistant. The interface reads the settings,
// so an action pushed from anywhere shows in the next frame.
#include <system_error>

#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "app/storage_move.h"
#include "i18n/i18n.h"
#include "interface/file_browser.h"
#include "storage/storage_location.h"

namespace tavrin::actions {
namespace {

// Compared as resolved paths, a trailing separator not counting.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto resolved = [](const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path r = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    return ec ? p : r;
  };
  return same_folder(resolved(a), resolved(b));
}

}  // namespace

void run(AppState& state, action::SetSidebarSide& a, ActionFrame&) {
  state.settings.sidebar_side = a.side;
  save_settings(state);
  request_redraw(state);
}

void run(AppState& state, action::SetMathAssist& a, ActionFrame&) {
  state.settings.math_assist = a.on;
  // No proposal stays on screen once the assistant is off.
  set_math_assist_enabled(state.editing.math_assist, a.on);
  save_settings(state);
  request_redraw(state);
}

void run(AppState& state, action::SetTouchDraw& a, ActionFrame&) {
  state.settings.touch_draw = a.on;
  save_settings(state);
}

void run(AppState& state, action::SetLanguage& a, ActionFrame&) {
  switch (a.choice) {
    case action::kLanguageGerman:
      state.settings.language = Language::German;
      set_ui_is_english(false);
      break;
    case action::kLanguageEnglish:
      state.settings.language = Language::English;
      set_ui_is_english(true);
      break;
    default:
      state.settings.language.reset();
      // The environment as it is now, not as it was at start-up.
      set_ui_is_english(ui_language_is_english());
      break;
  }
  save_settings(state);
  update_title(state);
  request_redraw(state);
}

void run(AppState& state, action::SetPaperColour& a, ActionFrame&) {
  if (state.canvas) {
    gpu::set_paper_colour(*state.canvas, static_cast<uint8_t>(a.paper), a.adapt_ink);
    sync_page(state, state.notebook.document.current_page());
  }
  state.settings.adapt_ink_colors = a.adapt_ink;
  state.settings.paper_theme = a.paper;
  save_settings(state);
  request_redraw(state);
}

// The panel edits the learned buttons in the settings in place.
void run(AppState& state, action::SaveStylusButtons&, ActionFrame&) {
  save_settings(state);
}

void run(AppState& state, action::SetPressureCurve& a, ActionFrame&) {
  state.settings.pressure_curve = a.curve;
  save_settings(state);
}

void run(AppState& state, action::SetPatternColour& a, ActionFrame&) {
  const auto colour = static_cast<uint8_t>(a.colour);
  if (state.canvas && state.canvas->pattern_colour != colour) {
    state.canvas->pattern_colour = colour;
    gpu::update_paper_pattern(*state.canvas);
  }
  state.settings.pattern_color = a.colour;
  save_settings(state);
  request_redraw(state);
}

void run(AppState& state, action::ChangeStorageLocation& a, ActionFrame&) {
  const bool to_default = !a.folder;
  std::filesystem::path target = to_default ? default_notebooks_dir() : ensure_app_subfolder(*a.folder);
  if (same_path(target, state.notebook.storage_root)) {
    error_toast(state, std::string(tr("Die Notizbücher liegen bereits dort")));
    request_redraw(state);
    return;
  }
  // The copy runs on its own thread; the idle step switches over when it is done.
  (void)start_storage_move(state, std::move(target), to_default);
  request_redraw(state);
}

}  // namespace tavrin::actions
