#include "sync/nextcloud_http.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

TEST(NextcloudHttp, BasicHeaderEncodesLoginColonPassword) {
  EXPECT_EQ(basic_auth_header("alice", "secret"), "Basic YWxpY2U6c2VjcmV0");
  EXPECT_EQ(basic_auth_header("bob", ""), "Basic Ym9iOg==");  // an empty password still sends "bob:"
  EXPECT_EQ(basic_auth_header("ä", "x"), "Basic w6Q6eA==");
}

net::HttpResponse reply(long status, net::Headers headers = {}) {
  net::HttpResponse r;
  r.head.status = status;
  r.head.headers = std::move(headers);
  return r;
}

TEST(NextcloudHttp, FailedRepliesBecomeTheirErrors) {
  set_ui_is_english(false);
  struct Case {
    long status;
    net::Headers headers;
    NextcloudErrorKind kind;
    const char* message;
  };
  const Case cases[] = {
      {401, {}, NextcloudErrorKind::AuthRejected, "Anmeldung abgelehnt – bitte neu verbinden"},
      {403, {}, NextcloudErrorKind::Other, "Server-Fehler 403"},
      {404, {}, NextcloudErrorKind::NotFound, "Nicht gefunden"},
      {412, {}, NextcloudErrorKind::Changed, "Inzwischen geändert"},
      {500, {}, NextcloudErrorKind::Other, "Server-Fehler 500"},
      {301, {{"location", "https://b.example/"}}, NextcloudErrorKind::Other,
       "Der Server leitet nach https://b.example/ weiter – bitte diese Adresse verwenden"},
      {302, {}, NextcloudErrorKind::Other, "Server-Fehler 302"},
  };
  for (const Case& c : cases) {
    NextcloudError e = check_response(reply(c.status, c.headers));
    EXPECT_EQ(e.kind, c.kind) << c.status;
    EXPECT_EQ(nextcloud_error_message(e), c.message) << c.status;
  }
}

TEST(NextcloudHttp, TransportFailureIsUntrustedOnlyWhenThisRequestRefusedTheCertificate) {
  NextcloudAgent agent = make_http_agent(std::nullopt);
  net::HttpError refused{net::HttpFailure::Transport, "Connection refused", ""};
  agent.rejected = "AB:CD";
  EXPECT_EQ(check_response(agent, refused).kind, NextcloudErrorKind::UntrustedCertificate);
  // The next request starts with an empty slot, so its own failure is what it reports.
  net::HttpRequest r = new_request(agent, "GET", "https://127.0.0.1:9/");
  EXPECT_FALSE(agent.rejected);
  NextcloudError e = check_response(agent, refused);
  EXPECT_EQ(e.kind, NextcloudErrorKind::Unreachable);
  set_ui_is_english(false);
  EXPECT_EQ(nextcloud_error_message(e), "Server nicht erreichbar: Connection refused");
  ASSERT_FALSE(r.headers.empty());
  EXPECT_EQ(r.headers[0].first, "User-Agent");
  EXPECT_EQ(r.headers[0].second.rfind("tavrin (", 0), 0u);
}

TEST(NextcloudHttp, FormBodyIsUrlEncoded) {
  EXPECT_EQ(form_urlencode({{"shareWith", "a b&c"}, {"path", "/tavrin/nb"}}), "shareWith=a+b%26c&path=%2Ftavrin%2Fnb");
  EXPECT_EQ(form_urlencode({}), "");
}

}  // namespace
}  // namespace tavrin
