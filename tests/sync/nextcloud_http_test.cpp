/*
 * Checks how login data and form fields are encoded for Nextcloud requests, and how a failed reply
 * or a failed transport becomes a NextcloudError and then a text for the user. Nothing is sent:
 * replies and transport errors are built by hand and given to check_response, which picks the
 * kind, and nextcloud_error_message words it. The agent carries state between these steps, as a
 * refused certificate noted in it decides how the next transport failure is read. The texts depend
 * on the process-wide language, so tests that compare them set it first.
 */
#include "sync/nextcloud_http.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

TEST(NextcloudHttp, BasicHeaderEncodesLoginColonPassword) {
  EXPECT_EQ(basic_auth_header("alice", "secret"), "Basic YWxpY2U6c2VjcmV0");
  EXPECT_EQ(basic_auth_header("bob", ""), "Basic Ym9iOg==");  // an empty password still sends "bob:"
  // The umlaut goes out as its two UTF-8 bytes, C3 A4, followed by ":x"; a Latin-1 encoding would
  // give another string.
  EXPECT_EQ(basic_auth_header("ä", "x"), "Basic w6Q6eA==");
}

net::HttpResponse reply(long status, net::Headers headers = {}) {
  net::HttpResponse r;
  r.head.status = status;
  r.head.headers = std::move(headers);
  return r;
}

// A redirect names its target only when the reply has a location header: the 301 row does, while
// the 302 row without one falls back to the plain status text. 507 is of kind Other like 500 but
// has its own wording.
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
      {507, {}, NextcloudErrorKind::Other, "Der Server ist voll – kein Platz für weitere Dateien"},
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
  net::HttpError refused{net::HttpFailure::Transport, "Connection refused", "", {}};
  // The same transport error is checked twice in this test; only the filled slot makes it an
  // untrusted certificate the first time.
  agent.rejected = RefusedCertificate{"AB:CD", {}};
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

TEST(NextcloudHttp, ARefusedCertificateSaysWhyAndWhenItIsNotTheTrustedOne) {
  NextcloudAgent agent = make_http_agent(std::nullopt);
  const net::HttpError failure{net::HttpFailure::Transport, "certificate verify failed", "", {}};
  struct Case {
    net::CertificateProblems problems;
    const char* german;
    const char* english;
  };
  net::CertificateProblems self_signed, expired_elsewhere, changed, unknown;
  self_signed.unknown_issuer = true;
  expired_elsewhere.expired = expired_elsewhere.wrong_host = true;
  // Both problems are set, yet the text expected below speaks only of the changed certificate:
  // differing from the pin outweighs the unknown issuer.
  changed.unknown_issuer = changed.differs_from_pinned = true;
  unknown.other = true;
  const Case cases[] = {
      {self_signed, "Zertifikat nicht vertrauenswürdig (SHA-256 AB:CD): von keiner bekannten Stelle signiert",
       "Certificate not trusted (SHA-256 AB:CD): signed by no known authority"},
      {expired_elsewhere,
       "Zertifikat nicht vertrauenswürdig (SHA-256 AB:CD): abgelaufen, für einen anderen Servernamen ausgestellt",
       "Certificate not trusted (SHA-256 AB:CD): expired, issued for another server name"},
      {changed,
       "Das Zertifikat des Servers ist nicht das, dem du vertraut hast (SHA-256 AB:CD) – vielleicht fängt jemand die "
       "Verbindung ab",
       "The server's certificate is not the one you trusted (SHA-256 AB:CD) – someone may be intercepting the "
       "connection"},
      {unknown, "Zertifikat nicht vertrauenswürdig (SHA-256 AB:CD): ungültig",
       "Certificate not trusted (SHA-256 AB:CD): invalid"},
  };
  for (const Case& c : cases) {
    agent.rejected = RefusedCertificate{"AB:CD", c.problems};
    const NextcloudError e = check_response(agent, failure);
    ASSERT_EQ(e.kind, NextcloudErrorKind::UntrustedCertificate);
    EXPECT_EQ(e.text, "AB:CD");
    set_ui_is_english(false);
    // The error holds the kind and details but no finished sentence, so one and the same `e` gives
    // the German text here and the English one after the switch.
    EXPECT_EQ(nextcloud_error_message(e), c.german);
    set_ui_is_english(true);
    EXPECT_EQ(nextcloud_error_message(e), c.english);
  }
  // Puts German back, since the setting would otherwise outlive this test.
  set_ui_is_english(false);
}

TEST(NextcloudHttp, FormBodyIsUrlEncoded) {
  // A space becomes "+", while "&" and "/" are percent-encoded, so the "&" inside a value cannot
  // be taken for the one between fields. The fields keep their given order.
  EXPECT_EQ(form_urlencode({{"shareWith", "a b&c"}, {"path", "/tavrin/nb"}}), "shareWith=a+b%26c&path=%2Ftavrin%2Fnb");
  EXPECT_EQ(form_urlencode({}), "");
}

}  // namespace
}  // namespace tavrin
