// The WebDAV store against Apache's mod_dav on 127.0.0.1 (started by the test), directly and
// behind a path-prefix reverse proxy. Apache hands out a weak ETag for a file changed within
// the last second, and refuses If-Match with a weak ETag: tests that need a strong one poll
// the listing until it is.
#include "sync/dav_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "i18n/i18n.h"
#include "support/apache_dav.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

class DavApacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    net::http_global_init();
    apache_ = new test::ApacheDav("alice");
  }
  static void TearDownTestSuite() { delete apache_; }

  static DavClient client(const std::string& server, const std::string& root) {
    auto c = dav_url(Account{server, "alice", "alice", "app-password", std::nullopt}, root);
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
  }
  // A fresh root folder on the server.
  static DavClient fresh(const std::string& root) {
    DavClient c = client(apache_->server(), root);
    EXPECT_TRUE(c.mkcol("").ok());
    return c;
  }

  static test::ApacheDav* apache_;
};
test::ApacheDav* DavApacheTest::apache_ = nullptr;

const DavEntry* find(const std::vector<DavEntry>& entries, std::string_view path) {
  for (const DavEntry& e : entries)
    if (e.path == path) return &e;
  return nullptr;
}

// The entry's ETag once Apache lists a strong one (a second after the last change).
std::string strong_etag(DavClient& c, std::string_view folder, std::string_view path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    auto listing = c.list(folder);
    if (listing.ok() && *listing) {
      const DavEntry* e = find(**listing, path);
      if (e && !e->etag.empty() && e->etag.rfind("W/", 0) != 0) return e->etag;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "no strong ETag for " << path;
  return {};
}

TEST_F(DavApacheTest, ListsRootMissingAndNotebookFolders) {
  DavClient c = fresh("list root");
  auto empty = c.list("");
  ASSERT_TRUE(empty.ok()) << empty.error().text;
  ASSERT_TRUE(*empty);
  EXPECT_TRUE((*empty)->empty());

  auto missing = c.list("no such notebook");
  ASSERT_TRUE(missing.ok()) << missing.error().text;
  EXPECT_FALSE(*missing);

  // Spaces and "#" travel percent-encoded and come back decoded.
  ASSERT_TRUE(c.mkcol("my nb #1").ok());
  ASSERT_TRUE(c.mkcol("my nb #1/assets").ok());
  auto put = c.put("my nb #1/manifest.json", "{}", std::nullopt);
  ASSERT_TRUE(put.ok()) << put.error().text;
  EXPECT_TRUE(std::filesystem::exists(apache_->files() / "list root" / "my nb #1" / "manifest.json"));

  auto nb = c.list("my nb #1");
  ASSERT_TRUE(nb.ok()) << nb.error().text;
  ASSERT_TRUE(*nb);
  ASSERT_EQ((*nb)->size(), 2u);
  const DavEntry* manifest = find(**nb, "my nb #1/manifest.json");
  const DavEntry* assets = find(**nb, "my nb #1/assets");
  ASSERT_TRUE(manifest && assets);
  EXPECT_FALSE(manifest->is_dir);
  EXPECT_TRUE(assets->is_dir);
  EXPECT_EQ(manifest->etag, *put);  // the upload's ETag is the one a listing shows

  auto root = c.list("");
  ASSERT_TRUE(root.ok() && *root);
  ASSERT_EQ((*root)->size(), 1u);
  EXPECT_EQ((**root)[0].path, "my nb #1");
  EXPECT_TRUE((**root)[0].is_dir);
}

TEST_F(DavApacheTest, UploadsOnlyUnderTheirCondition) {
  DavClient c = fresh("put");
  ASSERT_TRUE(c.put("a.json", "one", std::nullopt).ok());
  // Without an expected ETag an upload only creates.
  auto again = c.put("a.json", "two", std::nullopt);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, NextcloudErrorKind::Changed);

  const std::string first = strong_etag(c, "", "a.json");
  auto second = c.put("a.json", "two", first);
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_NE(*second, first);
  // The old ETag no longer matches.
  auto stale = c.put("a.json", "three", first);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().kind, NextcloudErrorKind::Changed);
  auto got = c.get("a.json");
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got->bytes, "two");
  EXPECT_FALSE(got->etag.empty());
  // The upload's ETag is weak when Apache gave it within a second of the change. Sent as it
  // stands, a weak tag never matches; it goes as its opaque tag, which matches once the file
  // has settled and Apache lists that same tag strong.
  const std::string settled = strong_etag(c, "", "a.json");
  EXPECT_EQ(opaque_etag(*second), settled);
  auto weak = c.put("a.json", "three", "W/" + settled);
  ASSERT_TRUE(weak.ok()) << weak.error().text;
}

// Apache refuses If-Match on a file changed within the last second. Whether the client holds
// that file's ETag from its own upload, a listing or a download, the next conditional request
// waits that second out and goes through; an unconditional create does not wait.
TEST_F(DavApacheTest, AConditionOnAFreshlyChangedFileWaitsInsteadOfBeingRefused) {
  DavClient c = fresh("fresh");
  const auto timed = [](auto&& request) {
    const auto start = std::chrono::steady_clock::now();
    auto result = request();
    return std::pair{std::move(result), std::chrono::steady_clock::now() - start};
  };
  auto [made, create_took] = timed([&] { return c.put("a.json", "one", std::nullopt); });
  ASSERT_TRUE(made.ok()) << made.error().text;
  EXPECT_LT(create_took, std::chrono::milliseconds(900));
  // Its own upload a moment ago.
  auto [own, own_took] = timed([&] { return c.put("a.json", "two", *made); });
  ASSERT_TRUE(own.ok()) << own.error().text;
  EXPECT_GE(own_took, std::chrono::milliseconds(500));
  // Another device's change, seen weak in a listing.
  DavClient other = client(apache_->server(), "fresh");
  auto theirs = other.put("a.json", "three", strong_etag(other, "", "a.json"));
  ASSERT_TRUE(theirs.ok()) << theirs.error().text;
  auto listing = c.list("");
  ASSERT_TRUE(listing.ok() && *listing);
  const DavEntry* listed = find(**listing, "a.json");
  ASSERT_NE(listed, nullptr);
  auto after_listing = c.put("a.json", "four", listed->etag);
  ASSERT_TRUE(after_listing.ok()) << after_listing.error().text;
  // ... and in a download, then deleted under that ETag.
  auto again = other.put("a.json", "five", strong_etag(other, "", "a.json"));
  ASSERT_TRUE(again.ok()) << again.error().text;
  auto got = c.get("a.json");
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got->bytes, "five");
  ASSERT_TRUE(c.del("a.json", got->etag).ok());
  auto gone = c.get("a.json");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().kind, NextcloudErrorKind::NotFound);
}

TEST_F(DavApacheTest, DeletesFoldersAndMisses) {
  DavClient c = fresh("delete");
  ASSERT_TRUE(c.put("b.json", "bytes", std::nullopt).ok());
  const std::string etag = strong_etag(c, "", "b.json");
  auto stale = c.del("b.json", "\"not-its-etag\"");
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().kind, NextcloudErrorKind::Changed);
  EXPECT_TRUE(c.del("b.json", etag).ok());
  EXPECT_TRUE(c.del("b.json", std::nullopt).ok());  // already gone
  auto gone = c.get("b.json");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().kind, NextcloudErrorKind::NotFound);

  ASSERT_TRUE(c.mkcol("nb").ok());
  EXPECT_TRUE(c.mkcol("nb").ok());  // 405: it exists already
  auto orphan = c.mkcol("no parent/nb");
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().kind, NextcloudErrorKind::Other);
}

TEST_F(DavApacheTest, DownloadsUpToTheLimit) {
  set_ui_is_english(false);
  DavClient c = fresh("limit");
  const std::string bytes(4096, 'x');
  ASSERT_TRUE(c.put("big.bin", bytes, std::nullopt).ok());
  auto exact = dav_get(c, "big.bin", bytes.size());
  ASSERT_TRUE(exact.ok()) << exact.error().text;
  EXPECT_EQ(exact->bytes, bytes);
  auto over = dav_get(c, "big.bin", bytes.size() - 1);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, NextcloudErrorKind::Other);
  EXPECT_EQ(over.error().text, "Die Datei ist zu groß");
  EXPECT_EQ(kDavFileLimit, 536'870'912u);
}

// The server answered: a listing over the limit says so, not that the server is unreachable.
TEST_F(DavApacheTest, AListingOverItsLimitSaysWhatHappened) {
  DavClient c = fresh("biglist");
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(c.put("page_" + std::to_string(i) + ".json", "{}", std::nullopt).ok());
  ASSERT_TRUE(dav_list(c, "").ok());
  for (const bool english : {false, true}) {
    set_ui_is_english(english);
    auto over = dav_list(c, "", 1000);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, NextcloudErrorKind::Other);
    EXPECT_EQ(nextcloud_error_message(over.error()),
              english ? "The server's folder listing is larger than 1000 B and is not read"
                      : "Die Ordnerliste vom Server ist größer als 1000 B und wird nicht gelesen");
  }
  set_ui_is_english(false);
  EXPECT_EQ(kDavListingLimit, 10u * 1024 * 1024);
}

TEST_F(DavApacheTest, ReusesItsConnection) {
  DavClient c = fresh("reuse");
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(c.put("f" + std::to_string(i), "x", std::nullopt).ok());
    ASSERT_TRUE(c.list("").ok());
  }
  EXPECT_EQ(c.agent.session.connections(), 1u);
}

TEST_F(DavApacheTest, BehindAPathPrefixProxy) {
  DavClient direct = fresh("proxied");
  ASSERT_TRUE(direct.put("seen.json", "{}", std::nullopt).ok());

  // The server knows the prefix: the store finds its folder under it.
  DavClient cloud = client(apache_->proxy("/cloud"), "proxied");
  EXPECT_EQ(cloud.base, apache_->proxy("/cloud") + "/remote.php/dav/files/alice/proxied/");
  auto listing = cloud.list("");
  ASSERT_TRUE(listing.ok()) << listing.error().text;
  ASSERT_TRUE(*listing);
  ASSERT_EQ((*listing)->size(), 1u);
  EXPECT_EQ((**listing)[0].path, "seen.json");
  auto got = cloud.get("seen.json");
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got->bytes, "{}");

  // The server never sees the prefix, so its hrefs lack it: the listing fails clearly rather
  // than coming back empty.
  DavClient bare = client(apache_->proxy("/bare"), "proxied");
  auto refused = bare.list("");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, NextcloudErrorKind::Other);
  EXPECT_EQ(refused.error().text, "/remote.php/dav/files/alice/proxied/: outside of /bare/remote.php/dav/files/alice/proxied/");
}

}  // namespace
}  // namespace tavrin
