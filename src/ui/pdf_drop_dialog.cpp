/*
 * Asks what to do with the PDF path held in `pending_pdf_drop` and draws nothing while there is
 * none. That optional is both the input and the open state, so the header and the three buttons
 * all clear it.
 */
#include "ui/pdf_drop_dialog.h"

#include <string>

#include "base/text.h"
#include "i18n/i18n.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin::ui {

void pdf_drop_dialog(float width, UiState& ui, ActionList& actions) {
  if (!ui.windows.pending_pdf_drop) return;
  // Copied out first, because a reset further down destroys the path while the rest of the frame
  // still uses it.
  const std::string path = ui.windows.pending_pdf_drop->string();
  const std::string name = drawable(utf8_lossy(ui.windows.pending_pdf_drop->filename().string()));
  ImGui::Dummy(ImVec2(width, 0.0f));
  TouchSpacing spacing;
  if (panel_header(tr("📄 PDF einfügen"))) ui.windows.pending_pdf_drop.reset();
  wrapped_label(format_named(tr("Was soll mit „{name}“ passieren?"), {{"name", name}}), width, kWhite);
  space(6.0f);
  const float full = ImGui::GetContentRegionAvail().x;
  ButtonStyle exact;
  exact.exact_size = true;
  // The drop is tested again because the header may have cleared it earlier in this frame; then
  // nothing is pushed.
  if (button(tr("➕  Seiten nach der aktuellen Seite einfügen"), ImVec2(full, 32.0f), exact).clicked && ui.windows.pending_pdf_drop) {
    push_action(actions, action::InsertPdfPages{path});
    ui.windows.pending_pdf_drop.reset();
  }
  if (button(tr("📄  Als neues Notizbuch öffnen"), ImVec2(full, 32.0f), exact).clicked && ui.windows.pending_pdf_drop) {
    push_action(actions, action::ImportFile{path});
    ui.windows.pending_pdf_drop.reset();
  }
  if (button(tr("Abbrechen")).clicked) ui.windows.pending_pdf_drop.reset();
}

}  // namespace tavrin::ui
