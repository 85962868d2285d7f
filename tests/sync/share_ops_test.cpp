/*
 * Checks how share records and sharee lists are read from JSON, then runs the search, create and
 * delete operations against a fake server. An operation does its request on a thread of its own
 * and reports through the record behind handle.shared. The tests therefore start one, poll that
 * record under its mutex until the awaited change shows, and then look at the outcome. What
 * reached the server is read back through the fake's /_test/ paths, so local state and server
 * state are checked separately.
 */
#include "sync/share_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "json/value.h"
#include "net/http_client.h"
#include "support/fake_nextcloud.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Text that does not parse marks the test as failed but does not stop it: the caller goes on with
// a null value. A fatal ASSERT is not possible here, as it needs a function returning void.
JsonValue parse(std::string_view text) {
  auto v = parse_json_value(text);
  EXPECT_TRUE(v.ok()) << text;
  return v ? *v : JsonValue::make_null();
}

TEST(ParseShare, IdAsTextOrNumberAndEveryOtherMemberOptional) {
  // 4294967311 is 2^32 + 15 and 257 is 256 + 1, so cutting them to 32 and 8 bits leaves 15 and 1.
  // Both ids arrive as numbers and are kept as text.
  auto s = parse_share(parse(R"({"id":42,"uid_owner":"carl","displayname_owner":"Carl C.","path":"/Mathe",
      "share_with":"anna","share_with_displayname":"Anna","item_source":88,"permissions":4294967311,
      "item_type":"folder","share_type":257})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->id, "42");
  EXPECT_EQ(s->item_source, "88");
  EXPECT_EQ(s->permissions, 15u);  // the low 32 bits
  EXPECT_EQ(s->share_type, 1);     // the low 8 bits
  EXPECT_TRUE(s->is_folder);
  EXPECT_EQ(s->displayname_owner, "Carl C.");

  // A negative permission becomes 0 instead of wrapping round to a value with the high bits set. A
  // member of the wrong type, here the number in share_with, reads as empty and does not reject
  // the record.
  auto bare = parse_share(parse(R"({"id":"7","permissions":-1,"item_type":"file","share_with":3})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->id, "7");
  EXPECT_EQ(bare->permissions, 0u);
  EXPECT_FALSE(bare->is_folder);
  EXPECT_EQ(bare->share_with, "");

  // Only the id is required: a record without one, with a null one, or a value that is no object
  // gives no share.
  EXPECT_FALSE(parse_share(parse(R"({"path":"/Mathe"})")));
  EXPECT_FALSE(parse_share(parse(R"({"id":null})")));
  EXPECT_FALSE(parse_share(parse(R"(["id"])")));
}

TEST(Sharees, ExactFirstEachOnceAndBrokenPartsSkipped) {
  // "ben" of type 0 stands under exact and again under users. The exact entry comes first and
  // wins, so its label stays. The entry without shareWith is dropped, which leaves ben, bea and
  // the group ben.
  auto data = parse(R"({
    "exact": {"users": [{"label": "Ben B.", "value": {"shareType": 0, "shareWith": "ben"}}], "groups": []},
    "users": [{"label": "Ben again", "value": {"shareType": 0, "shareWith": "ben"}},
              {"value": {"shareType": 0, "shareWith": "bea"}},
              {"label": "nobody", "value": {"shareType": 0}}],
    "groups": [{"label": "ben", "value": {"shareType": 1, "shareWith": "ben"}}]})");
  std::vector<Sharee> list = sharees_of(data);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "Ben B.");
  EXPECT_EQ(list[1].label, "bea");  // no label: the id
  EXPECT_EQ(list[2].share_type, 1);  // a group with a user's id is another entry

  // Here users is an object where an array belongs. Only that part is skipped, and the groups are
  // still read.
  auto partial = parse(R"({"users": {"not": "an array"}, "groups": [{"label": "Team", "value": {"shareType": 1,
      "shareWith": "team"}}]})");
  ASSERT_EQ(sharees_of(partial).size(), 1u);
  EXPECT_TRUE(sharees_of(parse("{}")).empty());
}

// The share operations against the fake Nextcloud's sharing API.
struct ShareServer {
  test::FakeNextcloud server{{{"anna", "pw", "anna", "Anna A."}, {"ben", "pw", "ben", "Ben B."}}};
  SyncHandle handle;

  ShareServer() { handle.account = Account{server.base_url(), "anna", "anna", "pw", std::nullopt}; }

  // Sends no credentials, and sets a body only when there is one. A failed request marks the test
  // as failed and gives null.
  JsonValue control(std::string method, std::string path, std::string body = {}) {
    net::HttpRequest request;
    request.method = std::move(method);
    request.url = server.base_url() + path;
    if (!body.empty()) request.body = std::move(body);
    auto reply = net::http_request(net::HttpSettings{}, request);
    EXPECT_TRUE(reply.ok()) << path;
    return reply ? parse(reply->body) : JsonValue::make_null();
  }
  // The path is the second element of a log entry; at() throws if an entry is shorter.
  std::vector<std::string> logged_paths() {
    std::vector<std::string> paths;
    for (const JsonValue& entry : control("GET", "/_test/log").array) paths.push_back(entry.array.at(1).string);
    return paths;
  }
  // Polls the shared record, which the operation's thread writes at its end.
  template <typename F>
  bool eventually(F done) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      {
        // The lock ends with this inner block, before the sleep. Held across the sleep, it would
        // keep the operation's thread from writing the very change that is awaited.
        std::lock_guard lock(handle.shared->mutex);
        if (done(*handle.shared)) return true;
      }
      // Tested after the condition, so the condition is looked at once more after the last sleep.
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(1ms);
    }
  }
};

TEST(ShareOps, SearchNeedsTwoCharactersAndEncodesTheQuery) {
  ShareServer s;
  s.handle.shared->overview.sharee_search = ShareeSearch{"old", {}};
  // Trimmed, this is the single character "b". There is no wait before the check, so the old
  // result has to be cleared by the call itself.
  start_sharee_search(s.handle, "  b ");
  EXPECT_FALSE(s.handle.shared->overview.sharee_search);

  start_sharee_search(s.handle, " be ");
  ASSERT_TRUE(s.eventually([](SyncShared& r) { return r.overview.sharee_search.has_value(); }));
  EXPECT_EQ(s.handle.shared->overview.sharee_search->query, "be");
  ASSERT_EQ(s.handle.shared->overview.sharee_search->results.size(), 1u);
  EXPECT_EQ(s.handle.shared->overview.sharee_search->results[0].share_with, "ben");

  // The inner space stays, unlike the outer ones, and both it and the ampersand must be encoded:
  // "a &b" goes out as a+%26b. A bare ampersand would end the search parameter early.
  start_sharee_search(s.handle, "a &b");
  ASSERT_TRUE(s.eventually([](SyncShared& r) { return r.overview.sharee_search->query == "a &b"; }));
  EXPECT_TRUE(s.handle.shared->overview.sharee_search->results.empty());
  int searches = 0;
  bool encoded = false;
  for (const std::string& p : s.logged_paths()) {
    if (p.find("/sharees?") == std::string::npos) continue;
    searches += 1;
    encoded = encoded || p.find("search=a+%26b&itemType=folder&perPage=20&format=json") != std::string::npos;
  }
  EXPECT_EQ(searches, 2);  // the one-character query sent nothing
  EXPECT_TRUE(encoded);

  SyncHandle no_account;
  start_sharee_search(no_account, "ben");
  EXPECT_FALSE(no_account.shared->overview.sharee_search);
}

TEST(ShareOps, CreateSharesTheNotebookFolderWritablyAndWakesTheSyncThread) {
  ShareServer s;
  // An hour ahead, so that the operation pulling the deadline to the present can be seen.
  s.handle.shared->deadline = SyncClock::now() + 1h;
  s.handle.shared->overview.share_message = "old";
  start_create_share(s.handle, "Mathe", "ben", 0);
  ASSERT_TRUE(s.eventually([](SyncShared& r) { return r.overview.share_message.has_value(); }));
  // The message names the display name, although the call was given only the id "ben".
  EXPECT_EQ(*s.handle.shared->overview.share_message, "Geteilt mit Ben B.");
  // Checked as soon as the message is seen, so the deadline has to be moved no later than the
  // message is written.
  EXPECT_LE(s.handle.shared->deadline, SyncClock::now());
  JsonValue shares = s.control("GET", "/_test/shares");
  ASSERT_EQ(shares.array.size(), 1u);
  EXPECT_EQ(shares.array[0].find("path")->string, "/tavrin/Mathe");
  EXPECT_EQ(shares.array[0].find("permissions")->number.u, 15u);

  // Before the notebook is on the server.
  s.control("POST", "/_test/shares/missing", R"(["/tavrin/Neu"])");
  start_create_share(s.handle, "Neu", "ben", 0);
  // The message of the first share is still in the record, so waiting for just some message could
  // end too early. The wait is for the new text's beginning.
  ASSERT_TRUE(s.eventually([](SyncShared& r) {
    return r.overview.share_message && r.overview.share_message->starts_with("Das Notizbuch");
  }));
  EXPECT_EQ(*s.handle.shared->overview.share_message,
            "Das Notizbuch ist noch nicht auf dem Server – gleich noch einmal versuchen");
}

TEST(ShareOps, DeleteDropsTheEntryAtOnceAndReportsOnlyFailures) {
  ShareServer s;
  // A real share comes first, so that the server has an id to delete. It also leaves a message
  // behind, which the deletion must clear.
  start_create_share(s.handle, "Mathe", "ben", 0);
  ASSERT_TRUE(s.eventually([](SyncShared& r) { return r.overview.share_message.has_value(); }));
  const std::string id = s.control("GET", "/_test/shares").array.at(0).find("id")->string;
  {
    std::lock_guard lock(s.handle.shared->mutex);
    // One entry has the id the server knows, the other an id it does not, for the failing case
    // below.
    s.handle.shared->overview.own_shares["Mathe"] = {OwnShare{id, "Ben B.", false}, OwnShare{"9", "Team", true}};
    s.handle.shared->deadline = SyncClock::now() + 1h;
  }
  start_delete_share(s.handle, id);
  {
    // Looked at straight after the call: the entry and the old message must be gone without
    // waiting for the server's answer.
    std::lock_guard lock(s.handle.shared->mutex);
    ASSERT_EQ(s.handle.shared->overview.own_shares["Mathe"].size(), 1u);
    EXPECT_EQ(s.handle.shared->overview.own_shares["Mathe"][0].share_id, "9");
    EXPECT_FALSE(s.handle.shared->overview.share_message);
  }
  // A successful deletion writes no message, so the deadline moving to the present is the sign
  // that it has ended.
  ASSERT_TRUE(s.eventually([](SyncShared& r) { return r.deadline <= SyncClock::now(); }));
  EXPECT_FALSE(s.handle.shared->overview.share_message);
  EXPECT_TRUE(s.control("GET", "/_test/shares").array.empty());

  // The server has no share 9, and its own error text becomes the message.
  start_delete_share(s.handle, "9");
  ASSERT_TRUE(s.eventually([](SyncShared& r) { return r.overview.share_message.has_value(); }));
  EXPECT_EQ(*s.handle.shared->overview.share_message, "Wrong share ID, share does not exist");
  // The emptied list stays in the map.
  EXPECT_TRUE(s.handle.shared->overview.own_shares.contains("Mathe"));
}

}  // namespace
}  // namespace tavrin
