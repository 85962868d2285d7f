/*
 * Checks the rules for folder names and folder paths and the reading and writing of library.json,
 * which holds the folder list and the folder of each notebook. Names and paths are tested as plain
 * strings, while loading and saving run on a fresh temporary root. Loading returns a Library in
 * every tested case: gaps are repaired, and unreadable content gives an empty one. Saving is
 * compared byte for byte and then read back.
 */
#include "storage/library.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::TempDir;
using test::write_file;

TEST(FolderNames, Table) {
  struct Case {
    std::string name;
    std::optional<std::string> trimmed;  // none: refused
  };
  const Case cases[] = {
      {"  Uni  ", "Uni"},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"a/b", std::nullopt},
      {std::string(80, 'x'), std::string(80, 'x')},
      {std::string(81, 'x'), std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = validate_folder_name(c.name);
    EXPECT_EQ(got.ok(), c.trimmed.has_value()) << c.name;
    // Both sides are tested before dereferencing, so a wrong outcome is reported by the check
    // above and does not end in reading an empty value.
    if (got && c.trimmed) {
      EXPECT_EQ(*got, *c.trimmed);
    }
  }
  // 80 characters of two bytes each are allowed: characters are counted, not bytes.
  std::string umlauts;
  for (int i = 0; i < 80; ++i) umlauts += "\xc3\xa4";
  EXPECT_TRUE(validate_folder_name(umlauts).ok());
  // The 81st character makes 162 bytes and crosses the limit, while the 160 bytes above passed.
  EXPECT_EQ(validate_folder_name(umlauts + "\xc3\xa4").error(), "Der Ordnername ist zu lang (höchstens 80 Zeichen)");
}

TEST(FolderPaths, Table) {
  for (const char* ok : {"Uni", "Uni/Mathe", "a b/c"}) EXPECT_TRUE(is_valid_folder_path(ok)) << ok;
  // Empty segments and segments with outer spaces are refused; a space inside a segment, as in "a
  // b/c", is fine.
  for (const char* bad : {"", "/Uni", "Uni/", "Uni//Mathe", " Uni", "Uni/Mathe "}) {
    EXPECT_FALSE(is_valid_folder_path(bad)) << bad;
  }
}

TEST(LoadLibrary, ReadsRepairsAndNeverFails) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no library.json
    Library want;
  };
  // In the repair case "Uni/Mathe/LA" brings in "Uni" and "Uni/Mathe", and the folder of n1 brings
  // in "Kunst" and "Kunst/Alt". The entry n2 is dropped for its trailing slash, but n3 stays: an
  // empty folder is valid for a notebook though not as a folder path.
  const Case cases[] = {
      {"no file", std::nullopt, {}},
      {"the written form", R"({"folders":["Uni","Uni/Mathe"],"notebooks":{"physik":"Uni/Mathe"}})",
       {{"Uni", "Uni/Mathe"}, {{"physik", "Uni/Mathe"}}}},
      {"array form, missing element empty", R"([["A"]])", {{"A"}, {}}},
      {"unknown keys skipped, white space", " { \"x\": [1, {}], \"folders\" : [ \"A\" ] } ", {{"A"}, {}}},
      {"missing ancestors added, invalid paths dropped",
       R"({"folders":["Uni/Mathe/LA","/bad"],"notebooks":{"n1":"Kunst/Alt","n2":"bad/","n3":""}})",
       {{"Kunst", "Kunst/Alt", "Uni", "Uni/Mathe", "Uni/Mathe/LA"}, {{"n1", "Kunst/Alt"}, {"n3", ""}}}},
      {"a key twice makes the file unreadable", R"({"folders":["A"],"folders":["B"]})", {}},
      {"a value of another type makes it unreadable", R"({"folders":[1]})", {}},
      {"null is not an empty list", R"({"folders":null})", {}},
      {"trailing text", R"({"folders":["A"]} x)", {}},
  };
  for (const Case& c : cases) {
    TempDir root;
    if (c.file) write_file(root / "library.json", *c.file);
    EXPECT_EQ(load_library(root.path()), c.want) << c.name;
  }
}

TEST(LoadLibrary, DamagedFileIsReportedOnStderrAndLeftAsItIs) {
  TempDir root;
  write_file(root / "library.json", "{");
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_library(root.path()), Library{});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[Ordner] '" + (root / "library.json").string() +
                     "' ist ungültig (EOF while parsing an object at line 1 column 1), alle Notizbücher auf oberster "
                     "Ebene.\n");
  // Loading must not overwrite a damaged file with the empty library it returned.
  EXPECT_EQ(test::read_file(root / "library.json"), "{");
}

TEST(SaveLibrary, CompactFormRoundTrips) {
  TempDir root;
  // The parent "Uni" is listed explicitly because loading adds missing ancestors, and the result
  // would then differ from lib. The quote in a notebook name tests escaping.
  const Library lib{{"Uni", "Uni/Mathe"}, {{"physik", "Uni/Mathe"}, {"zeichnen\"x", ""}}};
  ASSERT_TRUE(save_library(lib, root.path()).ok());
  EXPECT_EQ(test::read_file(root / "library.json"),
            R"({"folders":["Uni","Uni/Mathe"],"notebooks":{"physik":"Uni/Mathe","zeichnen\"x":""}})");
  EXPECT_EQ(load_library(root.path()), lib);
}

}  // namespace
}  // namespace tavrin
