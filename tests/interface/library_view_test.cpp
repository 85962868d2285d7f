/*
 * Exercises the functions that turn the library's folder set, its notebook-to-folder map and the
 * list of entries into what the library view shows: folder contents, counts, breadcrumbs, move
 * targets and detail lines. The inputs are built in memory, with no directory on disk. Folders are
 * slash-separated paths and the empty path is the top level, a convention that listing, moving and
 * breadcrumbs share.
 */
#include "interface/library_view.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// An empty title falls back to the name. The name is moved into the entry first, so the fallback
// has to read e.name, as the parameter is moved from by then.
LibraryEntry entry(std::string name, std::string title = "", bool damaged = false) {
  LibraryEntry e;
  e.name = std::move(name);
  e.title = title.empty() ? e.name : std::move(title);
  e.damaged = damaged;
  return e;
}

TEST(LibraryView, ShownFolderContentsAndCounts) {
  const Library lib{{"Uni", "Uni/Mathe", "Kunst"},
                    {{"a", "Uni"}, {"b", "Uni"}, {"c", "Uni"}, {"d", "Uni/Mathe"}, {"e", "Uni/Mathe"}, {"g", "Gone/X"}}};
  const std::vector<LibraryEntry> entries{entry("a"), entry("top"), entry("b"), entry("c", "", true), entry("d"),
                                          entry("e"), entry("g")};
  EXPECT_EQ(shown_library_folder(lib, "Uni/Mathe"), "Uni/Mathe");
  EXPECT_EQ(shown_library_folder(lib, "Weg"), "");  // removed elsewhere: the top level

  std::vector<std::string> names;
  for (const LibraryEntry* e : notebooks_in_folder(lib, entries, "Uni")) names.push_back(e->name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));  // list order, damaged included
  names.clear();
  for (const LibraryEntry* e : notebooks_in_folder(lib, entries, "")) names.push_back(e->name);
  EXPECT_EQ(names, (std::vector<std::string>{"top"}));  // "g" is filed in a folder the tree lacks

  // Counts include subfolders: a, b and c lie in Uni itself, d and e in Uni/Mathe, which makes 5,
  // while the listing above gave only the three direct ones.
  EXPECT_EQ(folder_notebook_count(lib, entries, "Uni"), 5u);
  EXPECT_EQ(folder_notebook_count(lib, entries, "Kunst"), 0u);
  EXPECT_EQ(folder_notebook_count(lib, entries, "Gone"), 1u);  // counted above though listed nowhere
  EXPECT_EQ(notebook_count_text(1), "1 Notizbuch");
  EXPECT_EQ(notebook_count_text(0), "0 Notizbücher");
  EXPECT_EQ(notebook_count_text(5), "5 Notizbücher");
}

TEST(LibraryView, Breadcrumbs) {
  EXPECT_TRUE(folder_breadcrumbs("").empty());
  const std::vector<Breadcrumb> crumbs = folder_breadcrumbs("Semester/Mathe/LA");
  ASSERT_EQ(crumbs.size(), 3u);
  EXPECT_EQ(crumbs[1].name, "Mathe");
  EXPECT_EQ(crumbs[1].path, "Semester/Mathe");
  EXPECT_EQ(crumbs[2].path, "Semester/Mathe/LA");
}

std::vector<std::tuple<std::string, size_t, bool>> rows(const MoveChoice& c) {
  std::vector<std::tuple<std::string, size_t, bool>> out;
  for (const MoveTarget& t : c.targets) out.emplace_back(t.path, t.depth, t.enabled);
  return out;
}

TEST(MoveChoice, TargetsForNotebooksAndFolders) {
  const Library lib{{"Uni", "Uni/Mathe", "Uni/Mathe/LA", "Uni/Mathematik", "X", "X/Y", "Z"}, {{"filed", "X/Y"}}};
  const std::vector<LibraryEntry> entries{entry("top", "Oben"), entry("filed", "Abgelegt")};

  const MoveChoice top = move_choice(lib, entries, {MoveRequest::Kind::Notebook, "top"});
  EXPECT_EQ(top.title, "Oben");
  EXPECT_EQ(top.targets.front().label, "📚 Oberste Ebene");
  EXPECT_FALSE(top.targets.front().enabled);  // it lies there already
  // The top level plus the seven folders; the place where a notebook already lies is disabled
  // rather than left out.
  EXPECT_EQ(top.targets.size(), 8u);

  const MoveChoice filed = move_choice(lib, entries, {MoveRequest::Kind::Notebook, "filed"});
  EXPECT_TRUE(filed.targets.front().enabled);
  // Row 6 because the top level comes first and the folders follow in set order, where
  // "Uni/Mathe/LA" sorts before "Uni/Mathematik" ('/' is below 'm').
  EXPECT_EQ(rows(filed)[6], std::make_tuple(std::string("X/Y"), size_t{2}, false));
  EXPECT_EQ(move_choice(lib, entries, {MoveRequest::Kind::Notebook, "unlisted"}).title, "unlisted");

  // A folder never goes into itself or its subtree; a sibling sharing the first letters does.
  const MoveChoice folder = move_choice(lib, entries, {MoveRequest::Kind::Folder, "Uni/Mathe"});
  EXPECT_EQ(folder.title, "📁 Mathe");
  using Row = std::tuple<std::string, size_t, bool>;
  // Uni/Mathe and Uni/Mathe/LA are missing from the rows entirely, while the parent Uni stays but
  // is disabled, since the folder lies there already. That leaves six of the eight rows.
  EXPECT_EQ(rows(folder), (std::vector<Row>{{"", 0, true},
                                            {"Uni", 1, false},
                                            {"Uni/Mathematik", 2, true},
                                            {"X", 1, true},
                                            {"X/Y", 2, true},
                                            {"Z", 1, true}}));
  EXPECT_EQ(folder.targets[4].label, "📁 Y");
}

TEST(NotebookRows, DetailLine) {
  LibraryEntry e = entry("n");
  e.page_count = 12;
  EXPECT_EQ(notebook_detail_line(e, {}), "12 Seite(n)");
  EXPECT_EQ(notebook_detail_line(e, {"A", "B"}), "12 Seite(n) · 👥 mit A, B");
  e.shared_by = "Ada";
  e.read_only = true;
  // A notebook shared by someone else names that person, and the recipient list passed in is
  // ignored; below, an error replaces the whole line, page count included.
  EXPECT_EQ(notebook_detail_line(e, {"A"}), "12 Seite(n) · 👥 von Ada, nur ansehen");
  e.error = "kaputt";
  EXPECT_EQ(notebook_detail_line(e, {}), "Fehler: kaputt");
}

TEST(NotebookRows, TheOwnSharesOfANotebookNameItsRecipients) {
  ShareOverview overview;
  overview.own_shares["nb"] = {{"1", "Bert Brot", false}, {"2", "Team", true}};
  // An empty share list has to read like a missing key: no recipients, and so no share part in the
  // detail line.
  overview.own_shares["leer"] = {};
  EXPECT_EQ(share_recipients(overview, "nb"), (std::vector<std::string>{"Bert Brot", "Team"}));
  EXPECT_TRUE(share_recipients(overview, "leer").empty());
  EXPECT_TRUE(share_recipients(overview, "other").empty());
  LibraryEntry e = entry("nb");
  e.page_count = 3;
  EXPECT_EQ(notebook_detail_line(e, share_recipients(overview, "nb")), "3 Seite(n) · 👥 mit Bert Brot, Team");
  e.name = "leer";
  EXPECT_EQ(notebook_detail_line(e, share_recipients(overview, "leer")), "3 Seite(n)");
}

}  // namespace
}  // namespace tavrin
