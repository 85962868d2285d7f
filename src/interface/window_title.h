// The window title: notebook, page, save status, tool, background and the main shortcuts.
#pragma once

#include <string>
#include <string_view>

#include "model/document.h"
#include "model/manifest_records.h"
#include "editing/tool.h"
#include "model/save_status.h"

namespace tavrin {

// German names, passed through tr by the title.
std::string_view background_label(Background background);
std::string_view tool_name(Tool tool);

// The title text in the interface language; the notebook and page titles stay as they are.
std::string window_title(const Document& doc, const NotebookManifest& manifest, Tool tool, SaveStatus status);

}  // namespace tavrin
