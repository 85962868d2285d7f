/*
 * Checks when the interface's copy of the sync state is replaced. refresh_sync_view compares the
 * shown view with a fresh one, copies it over if they differ and reports whether it did. Each case
 * changes one thing in a filled view and expects both the report and equal views afterwards.
 */
#include "interface/sync_view_refresh.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

SyncView connected() {
  SyncView v;
  v.account_label = "anna@cloud.example";
  v.status = sync_status::Idle{100};
  // Shares and search results must be filled in, since some cases below change the first element
  // or reach through the optional.
  v.overview.own_shares["Mathe"] = {OwnShare{"7", "Ben", false}};
  v.overview.sharee_search = ShareeSearch{"be", {Sharee{"Ben", "ben", 0}}};
  return v;
}

// Every part of the view counts, payloads included; an equal snapshot asks for no redraw.
TEST(SyncViewRefresh, AnyDifferenceReplacesTheCopyAndNothingElseDoes) {
  struct Case {
    const char* name;
    void (*change)(SyncView&);
  };
  // Idle{101} keeps the status kind and changes only its time, and looking up "Physik" inserts an
  // empty list, which already counts as a difference.
  const Case cases[] = {
      {"status kind", [](SyncView& v) { v.status = sync_status::Syncing{}; }},
      {"time of the last round", [](SyncView& v) { v.status = sync_status::Idle{101}; }},
      {"error text", [](SyncView& v) { v.status = sync_status::Error{"b"}; }},
      {"label gone", [](SyncView& v) { v.account_label.reset(); }},
      {"insecure", [](SyncView& v) { v.insecure = true; }},
      {"share label", [](SyncView& v) { v.overview.own_shares["Mathe"][0].label = "Bea"; }},
      {"another shared notebook", [](SyncView& v) { v.overview.own_shares["Physik"]; }},
      {"sharee type", [](SyncView& v) { v.overview.sharee_search->results[0].share_type = 1; }},
      {"search query", [](SyncView& v) { v.overview.sharee_search->query = "ben"; }},
      {"message", [](SyncView& v) { v.overview.share_message = "Geteilt mit Ben"; }},
      {"display name", [](SyncView& v) { v.overview.display_name = "Anna"; }},
      {"incoming", [](SyncView& v) { v.overview.incoming_shares["@share-5"] = "Carl"; }},
      {"loaded", [](SyncView& v) { v.overview.shares_loaded = true; }},
      {"offline since", [](SyncView& v) { v.offline_since = 90; }},
      {"login page elsewhere", [](SyncView& v) { v.status = sync_status::WaitingForLogin{"https://x.example/l", true}; }},
  };
  for (const Case& c : cases) {
    SyncView shown = connected();
    // Both sides must wait for a login with the same address, so that only the flag differs;
    // otherwise the change of status kind alone would satisfy the check.
    if (std::string_view(c.name) == "login page elsewhere") shown.status = sync_status::WaitingForLogin{"https://x.example/l"};
    SyncView fresh = connected();
    c.change(fresh);
    EXPECT_TRUE(refresh_sync_view(shown, fresh)) << c.name;
    EXPECT_TRUE(same_sync_view(shown, fresh)) << c.name;
  }
  SyncView shown = connected();
  // Two separately built views, so equality has to come from their contents.
  EXPECT_FALSE(refresh_sync_view(shown, connected()));
}

}  // namespace
}  // namespace tavrin
