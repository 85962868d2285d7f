// The WebDAV store against the fake Nextcloud of tests/support (started by the test): what
// Apache lacks, folder ETags that follow their members, OC-ETag, the trash, and uploads whose
// reply names no ETag.
#include "sync/dav_client.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fake_nextcloud.h"

namespace tavrin {
namespace {

class DavNextcloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net::http_global_init();
    server_ = std::make_unique<test::FakeNextcloud>(std::vector<test::FakeNextcloudUser>{
        {"alice", "pw", "alice", "Alice"}});
  }

  DavClient client(const std::string& root, const std::string& password = "pw") {
    auto c = dav_url(Account{server_->base_url(), "alice", "alice", password, std::nullopt}, root);
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
  }
  DavClient fresh() {
    DavClient c = client("tavrin");
    EXPECT_TRUE(c.mkcol("").ok());
    return c;
  }
  std::string control(const std::string& method, const std::string& path, const std::string& body = "") {
    auto reply = net::http_request(net::HttpSettings{}, net::HttpRequest{method, server_->base_url() + path, {},
                                                                         body.empty() ? std::nullopt
                                                                                      : std::optional(body)});
    EXPECT_TRUE(reply.ok());
    return reply.ok() ? reply->body : "";
  }
  // How many WebDAV requests with this method the server has seen.
  size_t requests(const std::string& method) {
    const std::string log = control("GET", "/_test/log");
    const std::string entry = "[\"" + method + "\", \"/remote.php/";
    size_t n = 0;
    for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) ++n;
    return n;
  }

  std::unique_ptr<test::FakeNextcloud> server_;
};

std::string etag_of(DavClient& c, std::string_view folder, std::string_view path) {
  auto listing = c.list(folder);
  EXPECT_TRUE(listing.ok() && *listing);
  if (!listing.ok() || !*listing) return {};
  for (const DavEntry& e : **listing)
    if (e.path == path) return e.etag;
  return {};
}

TEST_F(DavNextcloudTest, RefusedWithoutTheRightPassword) {
  DavClient c = client("tavrin", "wrong");
  auto listing = c.list("");
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().kind, NextcloudErrorKind::AuthRejected);
}

TEST_F(DavNextcloudTest, FolderEtagsFollowTheirMembers) {
  DavClient c = fresh();
  ASSERT_TRUE(c.mkcol("nb").ok());
  ASSERT_TRUE(c.mkcol("nb/assets").ok());
  const std::string before = etag_of(c, "", "nb");
  auto put = c.put("nb/assets/x.png", "png", std::nullopt);
  ASSERT_TRUE(put.ok()) << put.error().text;
  EXPECT_EQ(*put, etag_of(c, "nb/assets", "nb/assets/x.png"));  // OC-ETag is the listed ETag
  const std::string after = etag_of(c, "", "nb");
  EXPECT_NE(after, before);  // a change two levels down reaches the notebook folder
  EXPECT_EQ(etag_of(c, "", "nb"), after);  // and nothing else moves it
}

TEST_F(DavNextcloudTest, UploadWithoutEtagInTheReplyChecksTheContentIsOurs) {
  DavClient c = fresh();
  control("POST", "/_test/dav/put-etag?on=0");
  auto put = c.put("page.json", "ours", std::nullopt);
  ASSERT_TRUE(put.ok()) << put.error().text;
  EXPECT_EQ(*put, etag_of(c, "", "page.json"));
  // One upload, then the listing of its parent and a download that shows our bytes.
  EXPECT_EQ(requests("PUT"), 1u);
  EXPECT_EQ(requests("GET"), 1u);
  EXPECT_EQ(requests("PROPFIND"), 2u);  // the fallback's and this test's own

  // Another device replaces the file right after our upload: its ETag is not ours to take.
  control("POST", "/_test/dav/race?user=alice&path=tavrin/page.json", "theirs");
  auto raced = c.put("page.json", "ours again", *put);
  ASSERT_FALSE(raced.ok());
  EXPECT_EQ(raced.error().kind, NextcloudErrorKind::Changed);
  auto got = c.get("page.json");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->bytes, "theirs");

  // A file at the root of the store is looked up in the root's listing.
  DavClient whole = client("");
  auto at_root = whole.put("top.json", "t", std::nullopt);
  ASSERT_TRUE(at_root.ok()) << at_root.error().text;
  EXPECT_EQ(*at_root, etag_of(whole, "", "top.json"));
}

TEST_F(DavNextcloudTest, ConditionsOnPutAndDelete) {
  DavClient c = fresh();
  ASSERT_TRUE(c.mkcol("nb").ok());
  auto first = c.put("nb/manifest.json", "1", std::nullopt);
  ASSERT_TRUE(first.ok());
  auto exists = c.put("nb/manifest.json", "2", std::nullopt);
  ASSERT_FALSE(exists.ok());
  EXPECT_EQ(exists.error().kind, NextcloudErrorKind::Changed);
  auto second = c.put("nb/manifest.json", "2", *first);
  ASSERT_TRUE(second.ok());
  auto stale = c.put("nb/manifest.json", "3", *first);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().kind, NextcloudErrorKind::Changed);

  // A folder is deleted only while its ETag is the listed one: a file uploaded meanwhile by
  // another device changes it, and the folder stays.
  const std::string listed = etag_of(c, "", "nb");
  ASSERT_TRUE(c.put("nb/page-2.json", "other device", std::nullopt).ok());
  auto refused = c.del("nb", listed);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, NextcloudErrorKind::Changed);
  EXPECT_EQ(control("GET", "/_test/dav/trash"), R"({"alice": []})");
  EXPECT_TRUE(c.del("nb", etag_of(c, "", "nb")).ok());
  EXPECT_EQ(control("GET", "/_test/dav/trash"), R"({"alice": ["tavrin/nb"]})");
  EXPECT_TRUE(c.del("nb", std::nullopt).ok());  // gone already
  auto listing = c.list("nb");
  ASSERT_TRUE(listing.ok());
  EXPECT_FALSE(*listing);
}

TEST_F(DavNextcloudTest, SharedFolderSeenAsOneTopFolder) {
  DavClient owner = client("Shared notes");
  ASSERT_TRUE(owner.mkcol("").ok());
  ASSERT_TRUE(owner.put("manifest.json", "m", std::nullopt).ok());
  SharedFolderStore store(client("Shared notes"), "@share-1a2b");

  for (int round = 1; round <= 2; ++round) {
    auto root = store.list("");
    ASSERT_TRUE(root.ok() && *root);
    ASSERT_EQ((*root)->size(), 1u);
    EXPECT_EQ((**root)[0].path, "@share-1a2b");
    EXPECT_EQ((**root)[0].etag, "listed-" + std::to_string(round));
    EXPECT_TRUE((**root)[0].is_dir);
  }
  auto content = store.list("@share-1a2b");
  ASSERT_TRUE(content.ok() && *content);
  ASSERT_EQ((*content)->size(), 1u);
  EXPECT_EQ((**content)[0].path, "@share-1a2b/manifest.json");
  ASSERT_TRUE(store.put("@share-1a2b/page.json", "p", std::nullopt).ok());
  auto got = owner.get("page.json");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->bytes, "p");
  auto outside = store.get("@share-1a2bc/page.json");
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error().text, "@share-1a2bc/page.json: outside of @share-1a2b");

  // The share's folder gone: listing the root is NotFound, not an empty share.
  SharedFolderStore gone(client("Not shared any more"), "@share-9");
  auto missing = gone.list("");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, NextcloudErrorKind::NotFound);
}

TEST_F(DavNextcloudTest, MovedFolderKeepsItsContent) {
  DavClient c = fresh();
  ASSERT_TRUE(c.mkcol("old").ok());
  ASSERT_TRUE(c.put("old/manifest.json", "m", std::nullopt).ok());
  ASSERT_TRUE(c.mkcol("taken").ok());
  auto move = [&](const std::string& to, const std::string& overwrite) {
    net::HttpRequest request = new_request(c.agent, "MOVE", dav_file_url(c, "old", true));
    request.headers.emplace_back("Authorization", c.auth);
    request.headers.emplace_back("Destination", dav_file_url(c, to, true));
    request.headers.emplace_back("Overwrite", overwrite);
    auto reply = send_request(c.agent, request);
    return reply.ok() ? reply->head.status : 0;
  };
  EXPECT_EQ(move("taken", "F"), 412);
  EXPECT_EQ(move("new name", "F"), 201);
  auto moved = c.list("new name");
  ASSERT_TRUE(moved.ok() && *moved);
  ASSERT_EQ((*moved)->size(), 1u);
  EXPECT_EQ((**moved)[0].path, "new name/manifest.json");
  auto old = c.list("old");
  ASSERT_TRUE(old.ok());
  EXPECT_FALSE(*old);
}

TEST_F(DavNextcloudTest, OneRequestPerOperationOnOneConnection) {
  DavClient c = fresh();
  ASSERT_TRUE(c.mkcol("nb").ok());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(c.put("nb/p" + std::to_string(i), "x", std::nullopt).ok());
  const size_t before = requests("PROPFIND");
  auto listing = c.list("nb");
  ASSERT_TRUE(listing.ok() && *listing);
  EXPECT_EQ((*listing)->size(), 10u);
  EXPECT_EQ(requests("PROPFIND"), before + 1);  // one listing, whatever the folder holds
  EXPECT_EQ(requests("PUT"), 10u);              // one request per upload when the reply names the ETag
  EXPECT_EQ(c.agent.session.connections(), 1u);
  EXPECT_EQ(control("GET", "/_test/dav/connections"), "1");
}

}  // namespace
}  // namespace tavrin
