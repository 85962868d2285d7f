/*
 * Draws the share window anew each frame for one library entry and turns clicks and typing into
 * actions. `share_panel` picks one of three bodies by what `share_window_form` says of the entry:
 * leaving a notebook received from someone, a note that an account is needed, or managing one's
 * own shares. For an own notebook the shares, search results and message are read from the sync
 * view, while the search text lives in the window state. Clearing `share_target` is how both the
 * header and leaving a notebook end the window's subject.
 */
#include "ui/share_window.h"

#include <string>

#include "i18n/i18n.h"
#include "interface/share_window.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/text_field.h"

namespace tavrin::ui {
namespace {

constexpr Rgba8 kGrey = rgb8(160, 160, 160);

// Shown for a notebook that belongs to someone else. An entry without a known sharer still gets
// the text, with an empty name in it.
void received_share(float width, UiState& ui, const LibraryEntry& entry, ActionList& actions) {
  const std::string owner = entry.shared_by.value_or("");
  wrapped_label(format_named(tr("{owner} hat dieses Notizbuch mit dir geteilt. Was du darin schreibst, sehen alle, "
                                "mit denen es geteilt ist."),
                             {{"owner", owner}}),
                width, kWhite);
  if (entry.read_only) {
    wrapped_label(tr("Nur zum Ansehen geteilt: Was du hier änderst, bleibt auf diesem Gerät."), width, kGrey);
  }
  space(6.0f);
  // The click is kept in a variable so that the hover text comes right after its button and the
  // click is acted on last.
  const bool leave = button(tr("🚪 Nicht mehr teilen – aus meiner Liste entfernen")).clicked;
  hover_text(format_named(tr("Das Notizbuch bleibt bei {owner}"), {{"owner", owner}}));
  // Leaving goes out as the deletion of the notebook under this entry's name; the name is read
  // before the share target is cleared.
  if (leave) {
    push_action(actions, action::DeleteNotebook{entry.name});
    ui.windows.share_target.reset();
  }
}

// Called only when there is an answer for the text now in the field, so an empty result list
// really means nobody was found. `shares` may be null.
void sharee_results(const ShareeSearch& search, const std::vector<OwnShare>* shares, ShareWindowState& window,
                    const LibraryEntry& entry, ActionList& actions) {
  if (search.results.empty()) {
    label(tr("Niemand gefunden"), 14.0f, kGrey);
    return;
  }
  for (size_t i = 0; i < search.results.size(); ++i) {
    const Sharee& sharee = search.results[i];
    const bool group = sharee.share_type == 1;
    const std::string text = format_named(group ? tr("➕ {name} (Gruppe)") : tr("➕ {name}"), {{"name", sharee.label}});
    ButtonStyle style;
    // Somebody who cannot be added stays in the list with a disabled button.
    style.enabled = sharee_can_be_added(shares, sharee);
    // The index keeps the button IDs apart when two results carry the same text.
    ImGui::PushID(static_cast<int>(i));
    if (button(text, ImVec2(0.0f, 0.0f), style).clicked) {
      // The chosen result is sent by `share_with`, not by the label shown, and with whether it is
      // a group. Emptying the query then means the next frame looks for results to the empty text.
      push_action(actions, action::CreateShare{entry.name, sharee.share_with, group});
      window.query.clear();
    }
    ImGui::PopID();
  }
}

void own_notebook(float width, const UiState& ui, ShareWindowState& window, const LibraryEntry& entry,
                  ActionList& actions) {
  // Copied: the actions below may not change it, but the field edits the query in place.
  const ShareOverview overview = ui.windows.sync_view.overview;
  const std::vector<OwnShare>* shares = own_shares_of_notebook(overview, entry.name);
  // A missing list and an empty one read the same to the user.
  if (shares && !shares->empty()) {
    label(tr("Geteilt mit:"), 14.0f, kWhite);
    for (size_t i = 0; i < shares->size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      share_row((*shares)[i], actions);
      ImGui::PopID();
    }
  } else {
    label(tr("Noch mit niemandem geteilt."), 14.0f, kGrey);
  }
  space(8.0f);
  TextFieldOptions field;
  field.hint = tr("Name oder Gruppe suchen …");
  field.width = ImGui::GetContentRegionAvail().x;
  // Each change of the text sends a search at once, without waiting for Enter.
  if (text_field("##sharee_query", window.query, field).changed) {
    push_action(actions, action::SearchSharees{window.query});
  }
  // Only the result of what the field holds now; an answer to an older text is not shown.
  if (const ShareeSearch* search = shown_sharee_search(overview, window.query)) {
    sharee_results(*search, shares, window, entry, actions);
  }
  if (overview.share_message) {
    space(4.0f);
    wrapped_label(*overview.share_message, width, kWhite);
  }
  space(6.0f);
  ImGui::PushFont(ui_font(11.0f));
  wrapped_label(tr("Alle, mit denen du teilst, können darin schreiben; gleichzeitige Änderungen werden "
                   "zusammengeführt. Sie brauchen ein Konto auf deinem Nextcloud-Server."),
                width, kGrey);
  ImGui::PopFont();
}

}  // namespace

// Removal names the share by its `share_id`; the label is only for display. The caller pushes an
// ID per row, as the close button looks the same in each.
void share_row(const OwnShare& share, ActionList& actions) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  label(std::string(share.is_group ? "👥" : "👤") + " " + share.label, 14.0f, kWhite);
  row.next();
  const bool remove = small_close_button().clicked;
  hover_text(format_named(tr("Nicht mehr mit {name} teilen"), {{"name", share.label}}));
  if (remove) push_action(actions, action::DeleteShare{share.share_id});
}

void share_panel(float width, UiState& ui, ShareWindowState& window, const LibraryEntry& entry, ActionList& actions) {
  begin_share_window_frame(window, ImGui::GetFrameCount(), entry.name);
  // An item of no height that holds the panel at least `width` wide, however short the texts are.
  ImGui::Dummy(ImVec2(width, 0.0f));
  TouchSpacing spacing;
  // Closing returns at once, so nothing of the body is drawn in that frame.
  if (panel_header(tr("👥 Teilen"))) {
    ui.windows.share_target.reset();
    return;
  }
  label(entry.title, 15.0f, kWhite);
  space(4.0f);
  switch (share_window_form(entry, ui.windows.sync_view)) {
    case ShareWindowForm::Received: received_share(width, ui, entry, actions); break;
    case ShareWindowForm::NeedsAccount:
      wrapped_label(tr("Teilen geht über Nextcloud: zuerst im ☰-Menü unter „Nextcloud“ verbinden."), width, kWhite);
      break;
    case ShareWindowForm::Own: own_notebook(width, ui, window, entry, actions); break;
  }
}

}  // namespace tavrin::ui
