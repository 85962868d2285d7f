// The windows' own state: which is open, the search window's query, scope and hits, the update
// centre's server fields, the PDF drop question, the share target, the file browser, the quit
// question and the Nextcloud account as last reported with the address being typed. Plain data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "autosave/messages.h"
#include "interface/file_browser.h"
#include "interface/sync_view.h"
#include "search/search.h"

namespace tavrin {

struct UiWindows {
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
  // The emergency export was written: where, told before the program ends (the window's one
  // button ends it).
  struct EmergencyExportDone {
    std::filesystem::path dir;
    size_t files = 0;
  };
  std::optional<EmergencyExportDone> emergency_export_done;
  // The Nextcloud account as the sync subsystem last reported it, and the address being typed.
  SyncView sync_view;
  std::string server_input;
};

}  // namespace tavrin
