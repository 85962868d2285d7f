/*
 * Builds the window title by filling one translated template with the notebook, page, status, tool
 * and background. The two lookup functions return untranslated German names, which window_title
 * passes through tr.
 */
#include "interface/window_title.h"

#include "i18n/i18n.h"

namespace tavrin {

std::string_view background_label(Background background) {
  switch (background) {
    case Background::Blank: return "Blanko";
    case Background::Grid5mm: return "Kariert (5mm)";
    case Background::Lined: return "Liniert (7.5mm)";
    case Background::DotGrid: return "Punktraster (5mm)";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn about an unhandled one.
  return "";
}

std::string_view tool_name(Tool tool) {
  switch (tool) {
    case Tool::Pen: return "Stift (Pen)";
    case Tool::Highlighter: return "Textmarker (Highlighter)";
    case Tool::Eraser: return "Radierer (Eraser)";
    case Tool::Shape: return "Formen (Shape)";
    case Tool::Select: return "Auswahl / Lasso (Select)";
    case Tool::Text: return "Text (T)";
    case Tool::MakeSpace: return "Platz schaffen";
  }
  return "";
}

std::string window_title(const Document& doc, const NotebookManifest& manifest, Tool tool, SaveStatus status) {
  const Page& page = doc.current_page();
  // The dash belongs to the optional title, so an untitled page leaves no stray separator.
  const std::string page_title = page.title ? " – " + *page.title : std::string();
  // The stored index counts from 0: index 0 of three pages reads 1 / 3. This part is translated
  // separately and then inserted as a value.
  const std::string page_part =
      format_named(tr("Seite {number} / {count}"),
                   {{"number", static_cast<uint64_t>(doc.current + 1)}, {"count", static_cast<uint64_t>(doc.pages.size())}});
  return format_named(
      tr("tavrin | [{notebook}] {page}{page_title} | [{status}] | {tool} | Hintergrund: {background} | "
         "[Ctrl+Z] Undo [Ctrl+Y] Redo [E] Radierer [Ctrl+E/S] PDF-Export"),
      {{"notebook", manifest.title},
       {"page", page_part},
       {"page_title", page_title},
       {"status", tr(save_status_label(status))},
       {"tool", tr(tool_name(tool))},
       {"background", tr(background_label(page.background))}});
}

}  // namespace tavrin
