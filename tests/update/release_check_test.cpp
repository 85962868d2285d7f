// The release check against a fake release server on 127.0.0.1.
#include "update/release_check.h"

#include <gtest/gtest.h>

#include "fake_release_server.h"
#include "update/https_get.h"
#include "update_fixture.h"

namespace tavrin {
namespace {

using test::shared_certificates;

// The tests go from reading the release JSON, through the decision whether a release is newer, to
// the HTTPS client that follows redirects. The first two tests need no server; the others talk to
// a loopback server that answers from a routes.json file. That file may be written or replaced
// while the server is running, which lets one server play several situations in turn. Failures are
// recognised by the text of their message, often only by its start.
TEST(ReleaseJson, FieldsAndRefusals) {
  auto full = read_release_json(R"({"id": 1, "tag_name": "v1.0.0", "name": "One", "extra": [1, {"a": 2}],
    "published_at": null, "assets": [{"id": 2, "name": "a", "browser_download_url": "https://x/a"}]})");
  ASSERT_TRUE(full.ok()) << full.error();
  // Optional fields that are absent become empty text or, for an asset's size, 0; a null
  // published_at becomes no value. The unknown field "extra" is skipped together with its nested
  // content.
  EXPECT_EQ(full->body, "");
  EXPECT_EQ(full->html_url, "");
  EXPECT_FALSE(full->published_at.has_value());
  ASSERT_EQ(full->assets.size(), 1u);
  EXPECT_EQ(full->assets[0].size, 0u);

  // Each body breaks one rule: a required field missing, a field given twice, text after the
  // closing brace, a string in place of the object, and a negative id.
  struct Case {
    const char* body;
    const char* error_start;
  } cases[] = {
      {R"({"id": 1, "name": "x"})", "Failed to read JSON: missing field `tag_name`"},
      {R"({"id": 1, "tag_name": "a", "tag_name": "b", "name": "x"})", "Failed to read JSON: duplicate field `tag_name`"},
      {R"({"id": 1, "tag_name": "a", "name": "x"} x)", "Failed to read JSON: trailing characters"},
      {R"("text")", "Failed to read JSON: invalid type"},
      {R"({"id": -1, "tag_name": "a", "name": "x"})", "Failed to read JSON: invalid value"},
  };
  for (const Case& c : cases) {
    auto r = read_release_json(c.body);
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << r.error();
    // The position in the input follows the reason, which is why the table holds only the start of
    // each message.
    EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
  }
}

TEST(ReleaseCheck, AddressHasOneSlashBeforeApi) {
  UpdateServerSettings s;
  // Three slashes show that all trailing ones are removed, not just the last.
  s.server = "https://example.org///";
  EXPECT_EQ(latest_release_url(s), "https://example.org/api/v1/repos/tavrin/tavrin/releases/latest");
}

TEST(ReleaseCheck, DecidesFromTheLatestRelease) {
  test::TempDir dir;
  auto key = test::make_minisign_key(dir.path(), "release");
  test::FakeReleaseServer server(dir, shared_certificates());
  struct Case {
    const char* tag;
    bool available;
  } cases[] = {{"v0.53.0", true}, {"v0.52.1", false}, {"0.53.0-beta.1", false}, {"release-0.53.0", false}};
  // run_check uses 0.52.1 as the current version. v0.53.0 is newer, v0.52.1 is equal,
  // 0.53.0-beta.1 is a pre-release and release-0.53.0 does not read as a version. The asset name
  // and "prerelease": false are the same in all four cases, so the tag alone makes the difference.
  for (const Case& c : cases) {
    server.publish(c.tag, {{"tavrin_0.53.0_x86_64.AppImage", "new"}}, key);
    // base() ends without a slash; the one added here must not lead to a double slash in the
    // request, which would miss the route.
    UpdateMsg msg = test::run_check(test::settings_for(server.base() + "/"));
    if (c.available) {
      const auto* a = std::get_if<update_msg::Available>(&msg);
      ASSERT_NE(a, nullptr) << test::error_text(msg);
      EXPECT_EQ(a->release.tag_name, c.tag);
      EXPECT_EQ(a->release.body, "Fixes and speed");
    } else {
      const auto* u = std::get_if<update_msg::UpToDate>(&msg);
      ASSERT_NE(u, nullptr) << c.tag << ": " << test::error_text(msg);
      EXPECT_EQ(u->version, "0.52.1");
    }
  }
}

TEST(ReleaseCheck, RefusesBadServersAndReplies) {
  test::TempDir dir;
  std::string big(kReleaseJsonLimit + 1, ' ');
  test::write_file(dir / "big.json", big);
  test::write_file(dir / "routes.json", R"({"/api/v1/repos/tavrin/tavrin/releases/latest": {"body_file": ")" +
                                            (dir / "big.json").string() + R"("}})");
  test::LoopbackServer server(dir / "routes.json", shared_certificates().server_cert, shared_certificates().server_key);
  // The http case must fail with the message about the protocol, not with a connection error from
  // port 1. In the 404 case /missing becomes the front part of the API path, and no route has that
  // path.
  struct Case {
    std::string server;
    std::string error_start;
  } cases[] = {
      {"http://127.0.0.1:1", "Unsicheres Protokoll 'http' abgewiesen."},
      {"not a url", "Ungültige Server-URL 'not a url': "},
      {server.url("/missing"), "Gitea-Server antwortete mit HTTP 404: no such route"},
      {server.url(""), "Gitea Release-JSON konnte nicht verarbeitet werden: "},  // one byte over the limit
  };
  for (const Case& c : cases) {
    std::string text = test::error_text(test::run_check(test::settings_for(c.server)));
    EXPECT_EQ(text.rfind(c.error_start, 0), 0u) << c.server << ": " << text;
  }
}

// The routes of a chain of redirects: /hop/1 → /hop/2 → … → /hop/n → /end.
std::string hop_routes(int hops, const std::string& end_target) {
  std::string routes = "{";
  for (int i = 1; i <= hops; ++i) {
    // With hops = 2, /hop/1 leads to /hop/2 and /hop/2 leads to end_target.
    std::string next = i == hops ? end_target : "/hop/" + std::to_string(i + 1);
    routes += "\"/hop/" + std::to_string(i) + "\": {\"status\": 302, \"headers\": {\"Location\": \"" + next + "\"}},";
  }
  // Each hop entry ends with a comma, so these fixed routes must follow to complete the JSON.
  // /nowhere is a redirect that names no target.
  return routes + "\"/end\": {\"body\": \"done\"}, \"/auth\": {\"echo_auth\": true}, \"/nowhere\": {\"status\": 301}}";
}

Result<std::string, std::string> get_text(const std::string& url, const std::optional<std::string>& token,
                                          bool allow_http = false) {
  std::string body;
  auto head = https_get(release_client_settings(shared_certificates().ca.string(), 1 << 20), url, token, allow_http,
                        [&body](const net::HttpHead&) -> net::BodySink {
                          // Both lambdas refer to the one local body, which outlives the call.
                          // Parts are appended because a body can arrive in several pieces.
                          return [&body](std::string_view p) {
                            body += p;
                            return true;
                          };
                        });
  if (!head) return make_error(head.error().text);
  return body;
}

TEST(HttpsGet, RedirectsByHand) {
  test::TempDir dir;
  test::write_file(dir / "routes.json", hop_routes(5, "/end"));
  test::LoopbackServer server(dir / "routes.json", shared_certificates().server_cert, shared_certificates().server_key);

  // Five redirects are the most that are followed: /hop/1 to /hop/5, then /end as the sixth
  // request.
  auto five = get_text(server.url("/hop/1"), std::nullopt);
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(*five, "done");
  test::write_file(dir / "routes.json", hop_routes(6, "/end"));
  // The sixth redirect is one too many, although /end would answer.
  auto six = get_text(server.url("/hop/1"), std::nullopt);
  ASSERT_FALSE(six.ok());
  EXPECT_EQ(six.error(), "Zu viele Weiterleitungen (Redirect-Schleife abgebrochen).");

  test::write_file(dir / "routes.json", hop_routes(1, "http://127.0.0.1:9/plain"));
  // The first address is https and allow_http is false, so this shows that the protocol is checked
  // again for a redirect's target.
  auto downgrade = get_text(server.url("/hop/1"), std::nullopt);
  ASSERT_FALSE(downgrade.ok());
  EXPECT_EQ(downgrade.error(),
            "Unsicheres Protokoll 'http' für 'http://127.0.0.1:9/plain' abgewiesen. Es wird zwingend HTTPS verlangt.");

  // The routes written for the downgrade still apply here, since hop_routes adds /nowhere each
  // time.
  auto no_location = get_text(server.url("/nowhere"), std::nullopt);
  ASSERT_FALSE(no_location.ok());
  EXPECT_EQ(no_location.error(), "HTTP 301 Weiterleitung ohne Location-Header erhalten");
}

TEST(HttpsGet, TokenGoesOnlyToTheFirstOrigin) {
  test::TempDir dir_a, dir_b;
  const auto& certs = shared_certificates();
  // Both servers start before their routes are written, because each routes file contains the
  // other server's address with its port.
  test::LoopbackServer b(dir_b / "routes.json", certs.server_cert, certs.server_key, dir_b / "log");
  test::LoopbackServer a(dir_a / "routes.json", certs.server_cert, certs.server_key, dir_a / "log");
  // a → b (another port: another origin) → back to a.
  test::write_file(dir_a / "routes.json", R"({"/start": {"status": 302, "headers": {"Location": ")" + b.url("/away") +
                                              R"("}}, "/auth": {"echo_auth": true}})");
  test::write_file(dir_b / "routes.json", R"({"/away": {"status": 307, "headers": {"Location": ")" + a.url("/auth") +
                                              R"("}}})");
  auto back = get_text(a.url("/start"), std::string("  secret \n"));
  ASSERT_TRUE(back.ok()) << back.error();
  // The token is sent again once the chain returns to a, so leaving the first origin does not drop
  // it for good. The blanks and the newline around it are trimmed.
  EXPECT_EQ(*back, "token secret");
  // The whole log is compared: b received exactly one request, and it carried no token.
  EXPECT_EQ(test::read_file(dir_b / "log"), "/away\tnone\n");

  // A token made only of white space counts as none, so no authorization is sent even to the first
  // origin.
  auto blank = get_text(a.url("/auth"), std::string(" \t "));
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(*blank, "none");
}

}  // namespace
}  // namespace tavrin
