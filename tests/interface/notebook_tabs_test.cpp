/*
 * Checks the rules for the open notebook tabs, a plain vector of directory names with the oldest
 * in front. Restoring filters a saved list against the library, opening appends a name and holds
 * the list to eight, cycling picks a neighbour without changing the list, and closing removes one.
 * Restoring, opening and cycling also take the active notebook's name, because its tab must
 * survive or marks the starting point.
 */
#include "interface/notebook_tabs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Tabs = std::vector<std::string>;
using ::testing::ElementsAre;

LibraryEntry entry(std::string name, std::string title) {
  LibraryEntry e;
  e.name = std::move(name);
  e.title = std::move(title);
  return e;
}

TEST(RestoreOpenTabs, Cases) {
  struct Case {
    const char* what;
    Tabs tabs;
    std::string active;
    Tabs library;
    Tabs expected;
  };
  const Case cases[] = {
      {"a notebook gone from the library loses its tab", {"Mathe", "Physik", "Chemie"}, "Physik",
       {"Mathe", "Physik"}, {"Mathe", "Physik"}},
      {"empty and repeated entries go, the active notebook is appended",
       {"Mathe", "", "Mathe", "Physik"}, "Chemie", {"Mathe", "Physik", "Chemie"},
       {"Mathe", "Physik", "Chemie"}},
      {"an empty library keeps the tabs", {"Mathe", "", "Physik", "Mathe"}, "Chemie", {},
       {"Mathe", "Physik", "Chemie"}},
      {"the active notebook keeps its tab without a library entry", {"Mathe", "Neu"}, "Neu",
       {"Mathe"}, {"Mathe", "Neu"}},
      {"no active notebook adds nothing", {"Mathe"}, "", {"Mathe"}, {"Mathe"}},
      {"names that are no plain directory entry go, also with an empty library",
       {"../x", "a/b", ".", "..", ".trash", "Mathe"}, "Mathe", {}, {"Mathe"}},
  };
  // restore_open_tabs edits its argument, so each case works on a copy.
  for (const Case& c : cases) {
    Tabs tabs = c.tabs;
    restore_open_tabs(tabs, c.active, c.library);
    EXPECT_EQ(tabs, c.expected) << c.what;
  }
}

// The overload for the view state has to match by entry name, not title: the tab "Mathe" survives
// although its entry is titled "Mathematik".
TEST(RestoreOpenTabs, OnTheInterfaceStateUsesTheLibraryEntriesDirectoryNames) {
  LibraryViewState view;
  std::vector<std::string> tabs = {"Mathe", "Physik", "Chemie"};
  view.active_notebook = "Physik";
  view.library_entries = {entry("Mathe", "Mathematik"), entry("Physik", "Physik")};
  restore_open_tabs(tabs, view);
  EXPECT_THAT(tabs, ElementsAre("Mathe", "Physik"));
}

// Restoring does not apply the limit of eight; open_tab does, dropping from the front until the
// new tab fits. Twelve tabs lose nb0 to nb4, seven remain, and "neu" makes eight.
TEST(RestoreOpenTabs, TwelveTabsFromTheSettingsStayUntilTheNextNewNotebook) {
  Tabs tabs;
  for (int i = 0; i < 12; ++i) tabs.push_back("nb" + std::to_string(i));
  restore_open_tabs(tabs, "nb5", {});
  EXPECT_EQ(tabs.size(), 12u);
  open_tab(tabs, "neu", "neu");
  EXPECT_EQ(tabs.size(), 8u);
  EXPECT_EQ(tabs.front(), "nb5");  // the seven left of the twelve: nb5 ... nb11
  EXPECT_EQ(tabs.back(), "neu");
}

const Tabs kEight = {"Mathe", "Physik", "Chemie", "Bio", "Kunst", "Musik", "Sport", "Latein"};

TEST(OpenTab, AFullListLosesItsOldestTab) {
  Tabs tabs = kEight;
  open_tab(tabs, "Ethik", "Ethik");
  EXPECT_THAT(tabs, ElementsAre("Physik", "Chemie", "Bio", "Kunst", "Musik", "Sport", "Latein", "Ethik"));
}

// "Mathe" is the oldest but active, so the next oldest, "Physik", goes instead and "Mathe" keeps
// its place at the front.
TEST(OpenTab, NeverRemovesTheActiveNotebooksTab) {
  Tabs tabs = kEight;
  open_tab(tabs, "Mathe", "Ethik");
  EXPECT_THAT(tabs, ElementsAre("Mathe", "Chemie", "Bio", "Kunst", "Musik", "Sport", "Latein", "Ethik"));
}

TEST(OpenTab, AKnownOrEmptyNameChangesNothing) {
  Tabs tabs = kEight;
  open_tab(tabs, "Mathe", "Kunst");
  open_tab(tabs, "Mathe", "");
  EXPECT_EQ(tabs, kEight);
}

// The step wraps at both ends. No value means there is nothing to switch to: no tabs, or a step
// that lands on the active notebook again, as with a single tab or a repeated name.
TEST(CycleTab, Cases) {
  const Tabs three = {"Mathe", "Physik", "Chemie"};
  struct Case {
    Tabs tabs;
    const char* active;
    int step;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {three, "Mathe", -1, "Chemie"},   // back from the first gives the last
      {three, "Chemie", +1, "Mathe"},   // on from the last gives the first
      {three, "Bio", +1, "Physik"},     // without a tab the active one stands on the first
      {three, "Physik", +1, "Chemie"},
      {{"Mathe"}, "Mathe", +1, std::nullopt},
      {{"Mathe", "Mathe"}, "Mathe", +1, std::nullopt},  // lands on the active notebook
      {{}, "Mathe", -1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cycle_tab(c.tabs, c.active, c.step), c.expected) << c.active << " " << c.step;
  }
}

TEST(CloseTab, TheLastTabAndUnknownNamesStay) {
  Tabs one = {"Mathe"};
  close_tab(one, "Mathe");
  EXPECT_THAT(one, ElementsAre("Mathe"));

  Tabs three = {"Mathe", "Physik", "Chemie"};
  close_tab(three, "Bio");
  EXPECT_THAT(three, ElementsAre("Mathe", "Physik", "Chemie"));
  close_tab(three, "Physik");
  EXPECT_THAT(three, ElementsAre("Mathe", "Chemie"));
}

}  // namespace
}  // namespace tavrin
