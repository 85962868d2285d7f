#include "sync/shares_pass.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/temp_dir.h"
#include "support/unused_store.h"
#include "sync/share_ops.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(ShareFolderName, KeepsAsciiLettersDigitsDashAndUnderscore) {
  EXPECT_EQ(share_folder_name("4711"), "@share-4711");
  // The dot, slash, space and ü are dropped and the rest is kept in order. Different inputs can
  // therefore give the same name, which a later test covers.
  EXPECT_EQ(share_folder_name("a.b/c ü-1_x"), "@share-abc-1_x");
  EXPECT_EQ(share_folder_name(""), "@share-");
}

// The server's lists as OCS data, the shares' folders as a listing, and a round that brings a
// share's notebook down as its manifest the first time.
struct Pass {
  // Has to stay the first member, as root and data are built from it.
  test::TempDir dir;
  fs::path root = dir / "root";
  fs::path data = dir / "data";
  Account account{"https://cloud.example", "anna", "anna", "pw", std::nullopt};
  // Both lists are parsed anew at each request, so a test can change the text between two runs.
  // They must be valid JSON, because the parse result is used unchecked.
  std::string own = "[]";
  std::string received = "[]";
  bool received_fails = false;
  std::set<std::string> notebooks_on_server;  // share paths whose folder holds manifest.json
  // Grows over several runs; a test that wants only the latest rounds clears it first.
  std::vector<RoundOptions> rounds;
  RoundOptions main;
  ShareOverview overview;

  Pass() {
    fs::create_directories(root);
    fs::create_directories(data);
  }

  // The functions hold a pointer to this Pass and read its fields when called, so they must not
  // outlive it.
  SharesPassParts parts() {
    SharesPassParts p;
    p.data_folder = [this] { return std::optional<fs::path>(data); };
    p.list_shares = [this](const Account&, const std::string& path) -> Result<JsonValue, NextcloudError> {
      // Both lists come through one function, and the end of the path tells which is meant. Only
      // the received list can be made to fail.
      const bool with_me = path.ends_with("?shared_with_me=true");
      if (with_me && received_fails) return make_error(nextcloud_error(NextcloudErrorKind::Unreachable, "weg"));
      return *parse_json_value(with_me ? received : own);
    };
    // A store has to exist for the round, but the round below never touches it.
    p.make_store = [](const Account&, const std::string&,
                      const std::string&) -> Result<std::unique_ptr<RemoteStore>, NextcloudError> {
      return std::unique_ptr<RemoteStore>(std::make_unique<test::UnusedStore>());
    };
    p.list_share_root = [this](const Account&, const std::string& path)
        -> Result<std::optional<std::vector<DavEntry>>, NextcloudError> {
      // An unknown path gives an empty listing, not an error: the folder is there but is no
      // notebook.
      std::vector<DavEntry> entries;
      if (notebooks_on_server.contains(path)) entries.push_back({"manifest.json", "\"e1\"", false});
      return std::optional(entries);
    };
    p.round = [this](RemoteStore&, const fs::path& r, SyncState&, const RoundOptions& o) -> Result<Report, NextcloudError> {
      rounds.push_back(o);
      Report report;
      // Needs a notebook filter, which is used unchecked; a round without one would be a mistake
      // in the pass.
      const fs::path manifest = r / *o.notebook_filter / "manifest.json";
      // Only the first round in a folder reports a download. Later ones find the manifest and give
      // an empty report, which lets the tests tell a pass with changes from one without.
      if (!fs::exists(manifest)) {
        fs::create_directories(manifest.parent_path());
        test::write_file(manifest, "{}");
        report.downloaded.push_back(*o.notebook_filter + "/manifest.json");
      }
      return report;
    };
    return p;
  }
  bool run() { return sync_shares(account, root, main, overview, parts()); }
  // The manifest is already there, so a round in such a folder downloads nothing. The tests using
  // it also get their round without listing the path in notebooks_on_server.
  void folder_with_marker(const std::string& name, const ShareMarker& m) {
    fs::create_directories(root / name);
    test::write_file(root / name / "manifest.json", "{}");
    test::write_file(root / name / ".share.json", share_marker_json(m));
  }
  // The trash folder does not exist until something is moved there, and that counts as empty.
  std::vector<std::string> trash() {
    return fs::exists(root / ".trash") ? test::list_dir(root / ".trash") : std::vector<std::string>{};
  }
};

// The values are pasted in without escaping, so they must hold no quotes or backslashes. The
// owner's display name is empty on purpose: the uid then has to stand in for it.
std::string share(std::string id, std::string item_source, uint32_t permissions, std::string path = "/Mathe",
                  std::string owner = "carl") {
  return R"({"id":")" + id + R"(","item_source":")" + item_source + R"(","permissions":)" +
         std::to_string(permissions) + R"(,"item_type":"folder","path":")" + path + R"(","uid_owner":")" + owner +
         R"(","displayname_owner":"","share_type":0})";
}

TEST(SharesPass, OwnSharesAreTheNotebookFoldersDirectlyInTavrin) {
  Pass p;
  // Entries 1 and 2 belong to Mathe, and the second takes its label from share_with as it has no
  // display name. Entry 3 lies too deep, 4 is outside the tavrin folder, 5 is a file and the last
  // has no id, so only Mathe and Physik remain.
  p.own = R"([
    {"id":1,"item_type":"folder","path":"/tavrin/Mathe","share_with":"ben","share_with_displayname":"Ben B.","share_type":0},
    {"id":2,"item_type":"folder","path":"/tavrin/Mathe","share_with":"team","share_type":1},
    {"id":3,"item_type":"folder","path":"/tavrin/Mathe/sub","share_with":"ben"},
    {"id":4,"item_type":"folder","path":"/Anderes/Mathe","share_with":"ben"},
    {"id":5,"item_type":"file","path":"/tavrin/Zettel","share_with":"ben"},
    {"id":6,"item_type":"folder","path":"/tavrin/Physik","share_type":3},
    {"item_type":"folder","path":"/tavrin/Ohne"}])";
  EXPECT_FALSE(p.run());
  ASSERT_EQ(p.overview.own_shares.size(), 2u);
  const auto& mathe = p.overview.own_shares.at("Mathe");
  ASSERT_EQ(mathe.size(), 2u);
  EXPECT_EQ(mathe[0].label, "Ben B.");
  EXPECT_FALSE(mathe[0].is_group);
  EXPECT_EQ(mathe[1].label, "team");
  EXPECT_TRUE(mathe[1].is_group);
  EXPECT_EQ(p.overview.own_shares.at("Physik")[0].label, "");  // a link share
  EXPECT_TRUE(p.overview.shares_loaded);
}

TEST(SharesPass, EntriesOfOneItemShareAFolderAndTheWritableOneIsKept) {
  Pass p;
  // Entries 11 and 12 are the same item 88, so they lead to one folder and one round. Permission
  // 15 allows writing and 1 does not, so 12 is kept although it comes later. The entry for a file
  // is left out.
  p.received = "[" + share("11", "88", 1) + "," + share("12", "88", 15) + "," +
               R"({"id":"13","item_source":"99","item_type":"file","path":"/x"})" + "]";
  p.notebooks_on_server = {"/Mathe"};
  EXPECT_TRUE(p.run());
  ASSERT_EQ(p.rounds.size(), 1u);
  EXPECT_EQ(p.rounds[0].notebook_filter, "@share-88");
  EXPECT_FALSE(p.rounds[0].read_only);
  EXPECT_EQ(read_share_marker(p.root / "@share-88"), (ShareMarker{"12", "carl", "carl", false}));
  EXPECT_EQ(p.overview.incoming_shares, (std::map<std::string, std::string>{{"@share-88", "carl"}}));

  // The next pass: nothing new, the marker is not written again.
  EXPECT_FALSE(p.run());

  Pass viewing;
  // 17 is 16 + 1 and shares with 15 only the bit 1, so neither entry is writable. The first one
  // then stays, and the round is read-only.
  viewing.received = "[" + share("11", "88", 1) + "," + share("12", "88", 17) + "]";
  viewing.notebooks_on_server = {"/Mathe"};
  viewing.run();
  ASSERT_EQ(viewing.rounds.size(), 1u);
  EXPECT_TRUE(viewing.rounds[0].read_only);
  EXPECT_EQ(read_share_marker(viewing.root / "@share-88")->share_id, "11");
}

TEST(SharesPass, AFolderThatIsNoNotebookOnTheServerGetsNoLocalFolder) {
  Pass p;
  // The server folder holds no manifest.json, so neither a round nor a local folder follows. The
  // check is made again in the next pass, which is why the folder appears once a manifest is
  // there.
  p.received = "[" + share("11", "", 15, "/Fotos") + "]";
  EXPECT_FALSE(p.run());
  EXPECT_TRUE(p.rounds.empty());
  EXPECT_FALSE(fs::exists(p.root / "@share-11"));
  // Grouped by its id when the item source is empty.
  p.notebooks_on_server = {"/Fotos"};
  EXPECT_TRUE(p.run());
  EXPECT_TRUE(fs::is_directory(p.root / "@share-11"));
}

TEST(SharesPass, AFolderNamedByAShareIdTakesTheItemsName) {
  {
    Pass p;
    // The marker holds share id 5, and the list now gives that share the item 88. The folder is
    // recognised by its marker and renamed.
    p.folder_with_marker("@share-5", {"5", "carl", "carl", false});
    test::write_file(p.data / "nextcloud-shares" / "@share-5.json", "{}");
    p.received = "[" + share("5", "88", 15) + "]";
    testing::internal::CaptureStdout();
    p.run();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[Nextcloud] @share-5 → @share-88\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(p.root / "@share-88"));
    EXPECT_FALSE(fs::exists(p.root / "@share-5"));
    EXPECT_FALSE(fs::exists(p.data / "nextcloud-shares" / "@share-5.json"));
  }
  {
    // The item's folder exists already: the old one stays and then goes to the trash.
    Pass p;
    // Both folders carry the marker of share 5. The wanted name is taken, so no rename is
    // possible: @share-88 is used and @share-5 is left without a share.
    p.folder_with_marker("@share-5", {"5", "carl", "carl", false});
    p.folder_with_marker("@share-88", {"5", "carl", "carl", false});
    p.received = "[" + share("5", "88", 15) + "]";
    EXPECT_TRUE(p.run());
    ASSERT_EQ(p.trash().size(), 1u);
    EXPECT_TRUE(p.trash()[0].starts_with("@share-5_"));
  }
  {
    // Open in the window: used as it is, and the item's other folder goes to the trash.
    Pass p;
    p.folder_with_marker("@share-5", {"5", "carl", "carl", false});
    p.folder_with_marker("@share-88", {"4", "carl", "carl", false});
    // Renaming an open notebook would move its files away from under the window, so the old name
    // has to be kept for this pass.
    p.main.open_notebook = "@share-5";
    p.received = "[" + share("5", "88", 15) + "]";
    p.run();
    ASSERT_EQ(p.rounds.size(), 1u);
    EXPECT_EQ(p.rounds[0].notebook_filter, "@share-5");
    EXPECT_EQ(p.rounds[0].open_notebook, "@share-5");
    ASSERT_EQ(p.trash().size(), 1u);
    EXPECT_TRUE(p.trash()[0].starts_with("@share-88_"));
  }
}

TEST(SharesPass, VanishedSharesGoToTheTrashOnlyWithAMarkerAndWhenNotOpen) {
  Pass p;
  p.folder_with_marker("@share-1", {"1", "carl", "carl", false});
  p.folder_with_marker("@share-2", {"2", "carl", "carl", false});
  fs::create_directories(p.root / "@share-3");  // no marker: never moved
  fs::create_directories(p.root / "@share-4");
  // A marker that is not valid JSON counts as no marker, so this folder stays as well.
  test::write_file(p.root / "@share-4" / ".share.json", "{");
  p.main.open_notebook = "@share-2";

  p.received_fails = true;  // a failed list moves nothing
  EXPECT_FALSE(p.run());
  EXPECT_TRUE(p.trash().empty());

  p.received_fails = false;
  // An answer that arrives but is no array counts as an empty list, unlike a failed request. Share
  // 1 has therefore vanished and its folder is moved.
  p.received = R"({"not":"a list"})";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(p.run());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Nextcloud] @share-1: nicht mehr geteilt, in den Papierkorb\n");
  ASSERT_EQ(p.trash().size(), 1u);
  EXPECT_TRUE(p.trash()[0].starts_with("@share-1_"));
  EXPECT_TRUE(fs::exists(p.root / "@share-2"));
  EXPECT_TRUE(fs::exists(p.root / "@share-3"));
  EXPECT_TRUE(fs::exists(p.root / "@share-4"));
  // @share-2 is still on disk because it is open, but it is no longer listed as a received share.
  EXPECT_TRUE(p.overview.incoming_shares.empty());
}

TEST(SharesPass, SharesWhoseNamesReduceAlikeGetFoldersOfTheirOwn) {
  Pass p;
  // "a.b" and "ab" give the same name by the character rule; an id key equal to another
  // entry's item source is another item too.
  p.received = "[" + share("1", "ab", 15, "/Eins") + "," + share("2", "a.b", 15, "/Zwei") + "," +
               share("ab", "", 15, "/Drei") + "]";
  p.notebooks_on_server = {"/Eins", "/Zwei", "/Drei"};
  p.run();
  ASSERT_EQ(p.rounds.size(), 3u);
  std::set<std::string> folders;
  for (const RoundOptions& o : p.rounds) folders.insert(*o.notebook_filter);
  EXPECT_EQ(folders.size(), 3u);
  EXPECT_TRUE(folders.contains("@share-ab"));
  EXPECT_EQ(p.overview.incoming_shares.size(), 3u);

  // Folders stay with their items from pass to pass.
  p.rounds.clear();
  p.run();
  std::set<std::string> again;
  for (const RoundOptions& o : p.rounds) again.insert(*o.notebook_filter);
  EXPECT_EQ(again, folders);
  // Had a folder changed hands between the passes, a left-over one would show up here.
  EXPECT_TRUE(p.trash().empty());
}

TEST(SharesPass, AFolderOfAnotherOwnersShareIsNeverSyncedWithThisOne) {
  Pass p;
  // Carl's notebook, received earlier under the item 88.
  p.folder_with_marker("@share-88", {"5", "carl", "Carl", false});
  test::write_file(p.root / "@share-88" / "page_1.json", "Carls Seite");
  // Now Dora shares an item that has the same key.
  p.received = "[" + share("9", "88", 15, "/Doras", "dora") + "]";
  p.notebooks_on_server = {"/Doras"};
  p.run();
  ASSERT_EQ(p.rounds.size(), 1u);
  EXPECT_NE(p.rounds[0].notebook_filter, "@share-88");
  EXPECT_EQ(read_share_marker(p.root / *p.rounds[0].notebook_filter)->owner, "dora");
  // Carl's folder is no current share any more: it goes to the trash whole, with his page.
  ASSERT_EQ(p.trash().size(), 1u);
  EXPECT_EQ(test::read_file(p.root / ".trash" / p.trash()[0] / "page_1.json"), "Carls Seite");
}

}  // namespace
}  // namespace tavrin
