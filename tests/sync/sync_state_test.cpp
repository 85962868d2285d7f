/*
 * Pins down the record that sync rounds keep between runs: its exact JSON text, when a stored file
 * is accepted, and which relative paths belong to the synced set. The file tests write a record or
 * a hand-made text into a temporary folder and load it with a local root and a remote; unless both
 * match and the text is valid, the loader gives a record without entries. The path tests work on
 * strings alone. The last test changes environment variables of the whole process and puts them
 * back.
 */
#include "sync/sync_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "i18n/i18n.h"
#include "storage/paths.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

const std::string kHash(64, 'a');

// The two file entries differ in their optional part: library.json has a base text, the page has
// none. They are inserted against key order, so that the save test can see the sorting, and the
// ETags carry their own quotes, which the JSON has to escape.
SyncState sample_state(const fs::path& local) {
  SyncState s;
  s.local = local;
  s.remote = "https://cloud.example/anna";
  s.files["nb/page_1.json"] = FileState{"\"e1\"", kHash, 12, 1700000000123456789ull, std::nullopt};
  s.files["library.json"] = FileState{"\"e2\"", kHash, 3, 0, std::string("{}")};
  s.dirs["nb"] = "\"d1\"";
  return s;
}

TEST(SyncStateFile, SavesCompactJsonInKeyOrderAndLoadsItBack) {
  TempDir dir;
  const fs::path file = dir / "nextcloud-sync.json";
  const SyncState s = sample_state("/data/notes");
  ASSERT_TRUE(save_sync_state(s, file).ok());
  // An absent base is left out of the text instead of being written as null, and no "server"
  // member appears while nothing is known of the server.
  EXPECT_EQ(read_file(file),
            "{\"local\":\"/data/notes\",\"remote\":\"https://cloud.example/anna\",\"files\":{"
            "\"library.json\":{\"etag\":\"\\\"e2\\\"\",\"hash\":\"" + kHash + "\",\"size\":3,\"mtime\":0,\"base\":\"{}\"},"
            "\"nb/page_1.json\":{\"etag\":\"\\\"e1\\\"\",\"hash\":\"" + kHash +
            "\",\"size\":12,\"mtime\":1700000000123456789}},\"dirs\":{\"nb\":\"\\\"d1\\\"\"}}");

  const SyncState back = load_sync_state(file, "/data/notes", s.remote);
  EXPECT_EQ(back.files.size(), 2u);
  EXPECT_EQ(back.files.at("library.json").base, std::optional<std::string>("{}"));
  EXPECT_EQ(back.files.at("nb/page_1.json").base, std::nullopt);
  // The value lies above 2^53 and is odd, so a parser that took numbers through a double would
  // return a different time here.
  EXPECT_EQ(back.files.at("nb/page_1.json").mtime, 1700000000123456789ull);
  EXPECT_EQ(back.dirs, s.dirs);
}

// What the rounds found out about the server is stored once known, each part on its own.
TEST(SyncStateFile, KeepsWhatIsKnownOfTheServer) {
  TempDir dir;
  const fs::path file = dir / "nextcloud-sync.json";
  // This text ends with the brace that closes the whole object. Each case cuts that brace off,
  // appends its "server" member and closes the object again. The first case appends nothing and so
  // expects the plain text itself.
  const std::string plain = sync_state_json(sample_state("/data/notes")).value();
  struct Case {
    std::optional<bool> subtree_etags, depth_infinity;
    const char* stored;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {true, std::nullopt, ",\"server\":{\"subtree_etags\":true}"},
      {std::nullopt, false, ",\"server\":{\"depth_infinity\":false}"},
      {false, true, ",\"server\":{\"subtree_etags\":false,\"depth_infinity\":true}"},
  };
  for (const Case& c : cases) {
    SyncState s = sample_state("/data/notes");
    s.server = {c.subtree_etags, c.depth_infinity};
    ASSERT_TRUE(save_sync_state(s, file).ok());
    EXPECT_EQ(read_file(file), plain.substr(0, plain.size() - 1) + c.stored + "}");
    const SyncState back = load_sync_state(file, "/data/notes", s.remote);
    EXPECT_EQ(back.files.size(), 2u) << c.stored;
    EXPECT_EQ(back.server.subtree_etags, c.subtree_etags) << c.stored;
    EXPECT_EQ(back.server.depth_infinity, c.depth_infinity) << c.stored;
  }
  // A value of another kind makes the file unreadable, as anywhere else in it.
  write_file(file, plain.substr(0, plain.size() - 1) + ",\"server\":{\"subtree_etags\":1}}");
  EXPECT_TRUE(load_sync_state(file, "/data/notes", "https://cloud.example/anna").files.empty());
}

TEST(SyncStateFile, LocalRootComparedByComponentsRemoteByBytes) {
  TempDir dir;
  const fs::path file = dir / "state.json";
  ASSERT_TRUE(save_sync_state(sample_state("/data/notes"), file).ok());
  const std::string remote = "https://cloud.example/anna";
  // An extra slash at the end, a doubled slash and a "." component all leave the path components
  // equal. The remote gets no such tolerance: one added slash makes it another server folder, and
  // the entries are dropped.
  for (const char* same : {"/data/notes", "/data/notes/", "/data//notes", "/data/./notes"}) {
    EXPECT_EQ(load_sync_state(file, same, remote).files.size(), 2u) << same;
  }
  EXPECT_TRUE(load_sync_state(file, "/data/other", remote).files.empty());
  EXPECT_TRUE(load_sync_state(file, "/data/notes", remote + "/").files.empty());
  // On a mismatch the new record carries the requested root and remote, not the stored ones, so
  // saving it later binds the file to the new pair.
  const SyncState fresh = load_sync_state(file, "/data/notes", "https://other/anna");
  EXPECT_EQ(fresh.remote, "https://other/anna");
  EXPECT_EQ(fresh.local, fs::path("/data/notes"));
}

TEST(SyncStateFile, DamagedOrIncompleteFilesGiveAFreshRecord) {
  const std::string entry = "\"etag\":\"x\",\"hash\":\"h\",\"size\":1,\"mtime\":2";
  // Local root and remote match what the loader is asked for below, so an empty result can only
  // come from the damage under test. The tail is what follows "files", which lets a case drop
  // "dirs" or add members.
  auto doc = [](const std::string& files, const std::string& tail = ",\"dirs\":{}") {
    return "{\"local\":\"/r\",\"remote\":\"x\",\"files\":{" + files + "}" + tail + "}";
  };
  struct Case {
    std::string text;
    size_t files;  // entries loaded; 0 for a fresh record
  };
  // Unknown members and a null base are accepted, as the second row shows. Damage in a single
  // entry costs the whole record, not just that entry.
  const Case cases[] = {
      {doc("\"nb/page_1.json\":{" + entry + "}"), 1},
      {doc("\"nb/page_1.json\":{" + entry + ",\"base\":null,\"extra\":[1]}", ",\"dirs\":{},\"more\":1"), 1},
      {doc("\"nb/page_1.json\":{" + entry + "}", ""), 0},                                   // no "dirs"
      {doc("\"a/page_1.json\":{\"etag\":\"x\",\"hash\":\"h\",\"size\":-1,\"mtime\":2}"), 0},  // negative size
      {doc("\"a/page_1.json\":{\"etag\":\"x\",\"hash\":\"h\",\"size\":1,\"mtime\":1.5}"), 0},  // fractional time
      {doc("\"a/page_1.json\":{\"etag\":\"x\",\"hash\":\"h\",\"size\":1}"), 0},                // no mtime
      {doc("\"a/page_1.json\":{" + entry + "},\"a/page_1.json\":{" + entry + "}"), 0},       // key twice
      {doc("\"a/page_1.json\":{" + entry + ",\"size\":3}"), 0},                                // member twice
      {doc("\"a/page_1.json\":{" + entry + "}") + " x", 0},                                    // trailing text
      {"{", 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "s.json", c.text);
    EXPECT_EQ(load_sync_state(dir / "s.json", "/r", "x").files.size(), c.files) << c.text;
  }
  EXPECT_TRUE(load_sync_state(dir / "missing.json", "/r", "x").files.empty());
}

TEST(SyncStateFile, SaveFailuresGiveTheStorageErrorTextAndKeepTheOldFile) {
  // The expected messages are German, so the language is fixed before any error text is made.
  set_ui_is_english(false);
  TempDir dir;
  const fs::path file = dir / "s.json";
  write_file(file, "old");
  // The byte 0xFF occurs nowhere in valid UTF-8, so this root cannot be written as JSON, and the
  // file on disk must keep its old content.
  SyncState bad = sample_state(std::string("/data/\xff"));
  auto saved = save_sync_state(bad, file);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Serialisierungsfehler: ungültiger JSON-Inhalt (path contains invalid UTF-8 characters)");
  EXPECT_EQ(read_file(file), "old");

  write_file(dir / "plain", "x");
  // A regular file stands where the parent folder should be. That makes the write fail even for
  // root, which removed permissions would not.
  auto io = save_sync_state(sample_state("/r"), dir / "plain" / "s.json");
  ASSERT_FALSE(io.ok());
  EXPECT_TRUE(io.error().starts_with("I/O-Fehler: ")) << io.error();
}

TEST(SyncStateOps, TopLevelFoldersAndForgettingAFolder) {
  SyncState s;
  for (const char* p : {"library.json", "nb/page_1.json", "nb/assets/x.png", "nb2/page_1.json"}) s.files[p] = {};
  s.dirs = {{"nb", "a"}, {"nb/assets", "b"}, {"nb2", "c"}};
  // One name comes back per tracked file, duplicates included: nb appears twice, for its page and
  // its asset. library.json lies in no folder and adds nothing.
  EXPECT_EQ(top_level_folders(s), (std::vector<std::string>{"nb", "nb", "nb2"}));
  forget_folder_state(s, "nb");
  // library.json and nb2/page_1.json remain. The match has to end at a slash, since a bare prefix
  // test for nb would take nb2 along.
  EXPECT_EQ(s.files.size(), 2u);
  EXPECT_TRUE(s.files.count("nb2/page_1.json"));
  EXPECT_EQ(s.dirs, (std::map<std::string, std::string>{{"nb2", "c"}}));
}

TEST(SyncPathRules, SyncedFiles) {
  const std::string hex(64, 'a');
  struct Case {
    std::string path;
    bool synced;
  };
  // 18446744073709551615 is 2^64 - 1, the largest page number that fits 64 bits; one more is
  // refused, not wrapped to 0. A single plus sign is accepted, a second one or a minus is not.
  // Presence names take 1 to 64 hex digits in either case, while the upper-case asset extension is
  // refused.
  const Case cases[] = {
      {"nb/manifest.json", true},
      {"manifest.json", false},
      {"library.json", true},
      {"stamps.json", true},
      {"nb/sub/page_1.json", false},
      {"nb/page_+1.json", true},
      {"nb/page_007.json", true},
      {"nb/page_18446744073709551615.json", true},
      {"nb/page_18446744073709551616.json", false},
      {"nb/page_-1.json", false},
      {"nb/page_++1.json", false},
      {"nb/page_.json", false},
      {".hidden/manifest.json", false},
      {"a:b/manifest.json", false},
      {"a\\b/manifest.json", false},
      {"a\x01/manifest.json", false},
      {"a\xc2\x85/manifest.json", false},  // U+0085, a C1 control
      {"Notizen 2024 @home/manifest.json", true},
      {"nb/presence_0A.json", true},
      {"nb/presence_.json", false},
      {"nb/presence_" + std::string(64, 'f') + ".json", true},
      {"nb/presence_" + std::string(65, 'f') + ".json", false},
      {"nb/presence_0g.json", false},
      {"nb/.opened_by.json", true},
      {"nb/.lock", false},
      {"nb/assets/" + hex + ".jpg", true},
      {"nb/assets/" + hex + ".PNG", false},
      {"nb/assets/" + hex + ".png.png", false},
      {"nb/assets/x/" + hex + ".png", false},
      {"nb//page_1.json", false},
      {"nb/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_synced_file(c.path), c.synced) << c.path;
}

TEST(SyncPathRules, FoldersScopeAndPageNames) {
  EXPECT_TRUE(is_synced_dir("nb"));
  EXPECT_TRUE(is_synced_dir("nb/assets"));
  EXPECT_TRUE(is_synced_dir("@share-x"));
  EXPECT_FALSE(is_synced_dir("nb/assets/x"));
  EXPECT_FALSE(is_synced_dir("nb/other"));
  EXPECT_FALSE(is_synced_dir(".trash"));
  EXPECT_FALSE(is_synced_dir(".sync-base"));
  EXPECT_FALSE(is_synced_dir(""));

  // Without a named scope, a share folder stays outside. With one, only that folder is inside,
  // which shuts out even library.json, and the whole name must match: @share-x does not cover
  // @share-xy.
  EXPECT_FALSE(sync_path_in_scope("@share-x/manifest.json", std::nullopt));
  EXPECT_TRUE(sync_path_in_scope("@share-x/manifest.json", std::string("@share-x")));
  EXPECT_TRUE(sync_path_in_scope("nb/page_1.json", std::nullopt));
  EXPECT_FALSE(sync_path_in_scope("library.json", std::string("@share-x")));
  EXPECT_FALSE(sync_path_in_scope("@share-xy/manifest.json", std::string("@share-x")));

  // Leading zeros and one plus sign do not change the number, so different file names can stand
  // for the same page.
  EXPECT_EQ(parse_synced_page_file_name("page_007.json"), 7u);
  EXPECT_EQ(parse_synced_page_file_name("page_+3.json"), 3u);
  EXPECT_EQ(parse_synced_page_file_name("page_+.json"), std::nullopt);
  EXPECT_TRUE(is_page_file_path("nb/page_3.json"));
  EXPECT_TRUE(is_page_file_path("page_3.json"));
  EXPECT_FALSE(is_page_file_path("nb/page_3.json.bak"));
}

// The data folder is the storage layer's: a blank variable counts as unset, a relative value
// is kept as it stands.
TEST(SyncDataDir, BlankIsUnsetRelativeIsKept) {
  // The old values are copied into strings before the first setenv, because setenv may invalidate
  // what getenv returned. Afterwards the pointers only tell whether a variable was set.
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const std::string saved = old_xdg ? old_xdg : "";
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  ::setenv("XDG_DATA_HOME", "   ", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(data_dir(), fs::path("/home/u/.local/share/tavrin"));
  ::setenv("XDG_DATA_HOME", "rel", 1);
  EXPECT_EQ(data_dir(), fs::path("rel/tavrin"));
  // A variable that was unset is removed again, since an empty value would still count as present
  // for code that only checks for null.
  if (old_xdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
  else ::unsetenv("HOME");
}

}  // namespace
}  // namespace tavrin
