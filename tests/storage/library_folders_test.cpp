#include "storage/library_folders.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::TempDir;

Library lib(std::set<std::string> folders, std::map<std::string, std::string> notebooks = {}) {
  return Library{std::move(folders), std::move(notebooks)};
}

TEST(FolderOrder, SiblingsByLowerCaseBytesAndTreeDepthFirst) {
  // Equal keys keep their byte order (Beta before beta); "ä" sorts after the ASCII letters.
  const Library l = lib({"zeta", "Alpha", "beta", "Beta", "\xc3\xa4", "Alpha/x", "Alpha/X/y", "Alpha/X", "Alphabet"});
  EXPECT_EQ(child_folders(l, ""), (std::vector<std::string>{"Alpha", "Alphabet", "Beta", "beta", "zeta", "\xc3\xa4"}));
  EXPECT_EQ(child_folders(l, "Alpha"), (std::vector<std::string>{"Alpha/X", "Alpha/x"}));
  EXPECT_TRUE(child_folders(l, "Alph").empty());  // a parent is matched whole, not as a prefix
  EXPECT_EQ(folder_tree(l), (std::vector<std::string>{"Alpha", "Alpha/X", "Alpha/X/y", "Alpha/x", "Alphabet", "Beta",
                                                      "beta", "zeta", "\xc3\xa4"}));
  // The full lower-case mapping: "İ" (U+0130) lowers to "i̇", which sorts after "i" alone.
  EXPECT_TRUE(folder_name_less("I", "\xc4\xb0"));
}

TEST(FolderQueries, FilingAndRewriting) {
  Library l = lib({"Uni", "Uni/Mathe", "Uni/Mathematik"}, {{"n1", "Uni"}, {"n2", "Uni/Mathe"}, {"n3", "Uni/Mathematik"}});
  EXPECT_EQ(library_folder_of(l, "n2"), "Uni/Mathe");
  EXPECT_EQ(library_folder_of(l, "other"), "");

  EXPECT_EQ(set_notebook_folder(l, "n4", "Nope"), std::optional<std::string>("Den Ordner gibt es nicht mehr"));
  EXPECT_FALSE(l.notebooks.contains("n4"));
  EXPECT_EQ(set_notebook_folder(l, "n4", "Uni/Mathe"), std::nullopt);
  EXPECT_EQ(set_notebook_folder(l, "n1", ""), std::nullopt);
  EXPECT_FALSE(l.notebooks.contains("n1"));

  // A sibling whose name only begins with the old one stays.
  rewrite_folder_paths(l, "Uni/Mathe", "Mathe");
  EXPECT_EQ(l.folders, (std::set<std::string>{"Mathe", "Uni", "Uni/Mathematik"}));
  EXPECT_EQ(l.notebooks.at("n2"), "Mathe");
  EXPECT_EQ(l.notebooks.at("n4"), "Mathe");
  EXPECT_EQ(l.notebooks.at("n3"), "Uni/Mathematik");
}

class FolderOperations : public ::testing::Test {
 protected:
  void seed(const Library& l) { ASSERT_TRUE(save_library(l, root.path())); }
  Library on_disk() const { return load_library(root.path()); }
  TempDir root;
};

TEST_F(FolderOperations, CreateAndRename) {
  seed(lib({"Uni", "Uni/Mathe"}, {{"n", "Uni/Mathe"}}));
  struct Case {
    const char* what;
    std::function<FolderOutcome(const std::filesystem::path&)> op;
    std::optional<std::string> message;
    std::string path;
  };
  const Case cases[] = {
      {"create at the top, trimmed", [](auto& r) { return create_folder(r, "", "  Kunst "); }, std::nullopt, "Kunst"},
      {"create below", [](auto& r) { return create_folder(r, "Uni", "Physik"); }, std::nullopt, "Uni/Physik"},
      {"same name under another parent", [](auto& r) { return create_folder(r, "Kunst", "Mathe"); }, std::nullopt,
       "Kunst/Mathe"},
      {"taken among siblings", [](auto& r) { return create_folder(r, "Uni", "Mathe "); },
       "Den Ordner „Mathe“ gibt es hier schon", ""},
      {"missing parent", [](auto& r) { return create_folder(r, "Weg", "x"); },
       "Der übergeordnete Ordner existiert nicht mehr", ""},
      {"empty name", [](auto& r) { return create_folder(r, "", "   "); }, "Der Ordnername ist leer", ""},
      {"rename to itself saves and succeeds", [](auto& r) { return rename_folder(r, "Kunst", "Kunst"); },
       std::nullopt, "Kunst"},
      {"rename onto a sibling", [](auto& r) { return rename_folder(r, "Kunst", "Uni"); },
       "Den Ordner „Uni“ gibt es hier schon", ""},
      {"rename a missing folder", [](auto& r) { return rename_folder(r, "Weg", "x"); }, "Den Ordner gibt es nicht mehr",
       ""},
      {"case change alone is a new path", [](auto& r) { return rename_folder(r, "Kunst", "kunst"); }, std::nullopt,
       "kunst"},
      {"rename rewrites the subtree", [](auto& r) { return rename_folder(r, "Uni", "Hochschule"); }, std::nullopt,
       "Hochschule"},
  };
  for (const Case& c : cases) {
    const FolderOutcome out = c.op(root.path());
    EXPECT_EQ(out.message, c.message) << c.what;
    EXPECT_EQ(out.path, c.path) << c.what;
    EXPECT_EQ(out.library, on_disk()) << c.what << ": the interface's copy is the file's";
  }
  EXPECT_EQ(on_disk(), lib({"Hochschule", "Hochschule/Mathe", "Hochschule/Physik", "kunst", "kunst/Mathe"},
                           {{"n", "Hochschule/Mathe"}}));
}

TEST_F(FolderOperations, DeleteLiftsContentsOneLevel) {
  seed(lib({"Uni", "Uni/Mathe", "Uni/Mathe/Ana", "Uni/Ana", "Kunst"},
           {{"a", "Uni/Mathe"}, {"b", "Uni/Mathe/Ana"}, {"c", "Kunst"}, {"d", ""}}));
  // The two Ana folders merge.
  FolderOutcome out = delete_folder(root.path(), "Uni/Mathe");
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(out.library, lib({"Uni", "Uni/Ana", "Kunst"}, {{"a", "Uni"}, {"b", "Uni/Ana"}, {"c", "Kunst"}}));
  // A top-level folder: its notebooks go to the top level (entries removed), its subfolders up.
  out = delete_folder(root.path(), "Uni");
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(on_disk(), lib({"Ana", "Kunst"}, {{"b", "Ana"}, {"c", "Kunst"}}));
  // Already gone elsewhere: success, the file saved as it was.
  std::filesystem::remove(root.path() / "library.json");
  seed(lib({"Kunst"}));
  out = delete_folder(root.path(), "Uni");
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(on_disk(), lib({"Kunst"}));
}

TEST_F(FolderOperations, MoveFolderAndNotebook) {
  seed(lib({"Uni", "Uni/Mathe", "Uni/Mathe/LA", "Mathe2", "Z"}, {{"n", "Uni/Mathe/LA"}}));
  struct Case {
    const char* what;
    const char* path;
    const char* target;
    std::optional<std::string> message;
    std::string result;
  };
  const Case cases[] = {
      {"into itself", "Uni", "Uni/Mathe", "Ein Ordner kann nicht in sich selbst verschoben werden", ""},
      {"onto itself", "Uni", "Uni", "Ein Ordner kann nicht in sich selbst verschoben werden", ""},
      {"missing folder", "Weg", "", "Den Ordner gibt es nicht mehr", ""},
      {"missing target", "Uni", "Weg", "Den Zielordner gibt es nicht mehr", ""},
      {"already there", "Uni/Mathe", "Uni", std::nullopt, "Uni/Mathe"},
      {"to the top level", "Uni/Mathe", "", std::nullopt, "Mathe"},
      {"a top-level folder to the top level", "Z", "", std::nullopt, "Z"},
      {"into a folder", "Mathe", "Z", std::nullopt, "Z/Mathe"},
  };
  for (const Case& c : cases) {
    const FolderOutcome out = move_folder(root.path(), c.path, c.target);
    EXPECT_EQ(out.message, c.message) << c.what;
    EXPECT_EQ(out.path, c.result) << c.what;
  }
  EXPECT_EQ(on_disk(), lib({"Mathe2", "Uni", "Z", "Z/Mathe", "Z/Mathe/LA"}, {{"n", "Z/Mathe/LA"}}));
  seed(lib({"A", "B", "B/A"}));
  EXPECT_EQ(move_folder(root.path(), "B/A", "").message,
            std::optional<std::string>("Im Zielordner gibt es schon einen Ordner „A“"));

  EXPECT_TRUE(move_notebook_to_folder(root.path(), "n", "B/A").ok());
  EXPECT_EQ(library_folder_of(on_disk(), "n"), "B/A");
  EXPECT_EQ(move_notebook_to_folder(root.path(), "n", "Weg").message,
            std::optional<std::string>("Den Ordner gibt es nicht mehr"));
  EXPECT_TRUE(move_notebook_to_folder(root.path(), "n", "").ok());
  EXPECT_FALSE(on_disk().notebooks.contains("n"));
  EXPECT_TRUE(file_new_notebook_in_folder(root.path(), "new", "A").ok());
  EXPECT_EQ(library_folder_of(on_disk(), "new"), "A");
}

TEST_F(FolderOperations, StartsFromTheFileAndShowsWhatWasStored) {
  // Another device changed the file since the interface last read it: the operation builds on
  // the file, not on an older copy.
  seed(lib({"Remote"}));
  FolderOutcome out = create_folder(root.path(), "", "Lokal");
  EXPECT_EQ(out.library.folders, (std::set<std::string>{"Lokal", "Remote"}));

  // A save that cannot replace the file: library.json is a directory.
  std::filesystem::remove(root.path() / "library.json");
  std::filesystem::create_directories(root.path() / "library.json" / "x");
  out = create_folder(root.path(), "", "Neu");
  ASSERT_TRUE(out.message);
  EXPECT_TRUE(out.message->starts_with("Ordner nicht gespeichert: ")) << *out.message;
  EXPECT_TRUE(out.library.folders.empty());  // what the file gives, not the refused change
}

}  // namespace
}  // namespace tavrin
