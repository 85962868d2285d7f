// The HTTP client against HTTPS servers on 127.0.0.1 with certificates made by the test.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <cctype>

#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace tavrin::net {
namespace {

using test::LoopbackServer;

// The directory and the certificates are made once for the whole suite and shared by its tests,
// while each test starts its own servers. The tests only read them, so their order does not
// matter.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The global setup comes before any request of the suite. The directory must exist next, since
    // the certificates and the routes file are written into it.
    http_global_init();
    dir_ = new test::TempDir;
    certs_ = test::make_test_certificates(dir_->path());
    // Each path tells the server how to answer. The bodies of 10 and 11 bytes lie on either side
    // of the limit set in RepliesAsTheyCome, and the large one is for the streaming test.
    test::write_file(routes(), R"({
      "/hello": {"body": "hello"},
      "/moved": {"status": 302, "headers": {"Location": "/hello"}},
      "/stall": {"stall": true},
      "/ten": {"repeat_bytes": 10},
      "/eleven": {"repeat_bytes": 11},
      "/big": {"repeat_bytes": 200000}
    })");
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::filesystem::path routes() { return dir_->path() / "routes.json"; }

  // A pointer, so that the directory is made in SetUpTestSuite and not during static
  // initialisation, and is gone before the program ends.
  static test::TempDir* dir_;
  static test::TestCertificates certs_;
};
test::TempDir* HttpClientTest::dir_ = nullptr;
test::TestCertificates HttpClientTest::certs_;

HttpRequest get(const std::string& url) { return HttpRequest{"GET", url, {}, std::nullopt}; }

// A certificate signed by the trusted CA is accepted whatever is pinned. The pin matters when that
// check fails, and then it must match the served certificate character for character.
TEST_F(HttpClientTest, CertificateRules) {
  const std::string server_fp = test::openssl_fingerprint(certs_.server_cert);
  const std::string other_fp = test::openssl_fingerprint(certs_.other_cert);
  // 32 bytes written as two hex digits each, with 31 separators between them, make 64 + 31 = 95
  // characters.
  ASSERT_EQ(server_fp.size(), 95u);
  std::string lower_other = other_fp;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, and char may be signed.
  for (char& ch : lower_other) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    bool serve_other;                 // the self-signed certificate instead of the CA's
    std::optional<std::string> pinned;
    bool accepted;
    std::string refused_fingerprint;  // when not accepted
  } cases[] = {
      {"signed by a trusted CA", false, std::nullopt, true, ""},
      {"trusted, with another certificate pinned", false, other_fp, true, ""},
      {"self-signed, not pinned", true, std::nullopt, false, other_fp},
      {"self-signed and pinned", true, other_fp, true, ""},
      {"pin differs only in letter case", true, lower_other, false, other_fp},
      {"the pinned certificate was replaced", true, server_fp, false, other_fp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The certificate is fixed when the server is made, so each case starts its own.
    LoopbackServer server(routes(), c.serve_other ? certs_.other_cert : certs_.server_cert,
                          c.serve_other ? certs_.other_key : certs_.server_key);
    HttpSettings settings;
    settings.ca_file = certs_.ca.string();
    settings.pinned = c.pinned;
    auto reply = http_request(settings, get(server.url("/hello")));
    if (c.accepted) {
      ASSERT_TRUE(reply.ok()) << reply.error().message;
      EXPECT_EQ(reply->head.status, 200);
      EXPECT_EQ(reply->body, "hello");
    } else {
      ASSERT_FALSE(reply.ok());
      EXPECT_EQ(reply.error().failure, HttpFailure::UntrustedCertificate);
      // The error carries the fingerprint of the certificate that was served, not of the pinned
      // one. In the last case server_fp is pinned and other_fp is reported, which is the value a
      // caller would have to pin to accept the new certificate.
      EXPECT_EQ(reply.error().fingerprint, c.refused_fingerprint);
    }
  }
}

// A refusal lists every problem found, so expiry and a changed pin can appear together. The last
// case shows that a matching pin also outweighs expiry: the same expired certificate is refused
// with server_fp pinned and accepted with its own fingerprint.
TEST_F(HttpClientTest, ARefusalSaysWhyTheCertificateWasRefused) {
  const std::string server_fp = test::openssl_fingerprint(certs_.server_cert);
  const std::string expired_fp = test::openssl_fingerprint(certs_.expired_cert);
  CertificateProblems expired, wrong_host, self_signed, changed;
  expired.expired = true;
  wrong_host.wrong_host = true;
  self_signed.unknown_issuer = true;
  // A pin that does not match adds a second flag and leaves the first reason in place; a
  // self-signed certificate still has an unknown issuer.
  changed.unknown_issuer = changed.differs_from_pinned = true;
  CertificateProblems expired_and_changed = expired;
  expired_and_changed.differs_from_pinned = true;
  struct Case {
    const char* what;
    std::filesystem::path cert, key;
    std::optional<std::string> pinned;
    std::optional<CertificateProblems> refused;  // none: accepted
  } cases[] = {
      {"past its end", certs_.expired_cert, certs_.expired_key, std::nullopt, expired},
      {"for another host", certs_.stranger_cert, certs_.stranger_key, std::nullopt, wrong_host},
      {"self-signed", certs_.other_cert, certs_.other_key, std::nullopt, self_signed},
      {"self-signed, another one trusted before", certs_.other_cert, certs_.other_key, server_fp, changed},
      {"expired, another one trusted before", certs_.expired_cert, certs_.expired_key, server_fp, expired_and_changed},
      {"expired and trusted before", certs_.expired_cert, certs_.expired_key, expired_fp, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server(routes(), c.cert, c.key);
    HttpSettings settings;
    settings.ca_file = certs_.ca.string();
    settings.pinned = c.pinned;
    auto reply = http_request(settings, get(server.url("/hello")));
    // An empty optional means the case expects success. The loop must go on from here, because the
    // checks below read the error and *c.refused.
    if (!c.refused) {
      ASSERT_TRUE(reply.ok()) << reply.error().message;
      EXPECT_EQ(reply->body, "hello");
      continue;
    }
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().failure, HttpFailure::UntrustedCertificate);
    EXPECT_EQ(reply.error().fingerprint, test::openssl_fingerprint(c.cert));
    // The whole set of flags is compared, so a flag set without cause fails just as a missing one
    // does.
    EXPECT_EQ(reply.error().certificate, *c.refused);
  }
}

TEST_F(HttpClientTest, SystemStoreRefusesTheTestCa) {
  LoopbackServer server(routes(), certs_.server_cert, certs_.server_key);
  // Default settings name no CA file. The certificate accepted elsewhere in this suite is refused
  // here, which shows that the trust comes from ca_file and not from the machine.
  auto reply = http_request(HttpSettings{}, get(server.url("/hello")));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().failure, HttpFailure::UntrustedCertificate);
  EXPECT_EQ(reply.error().fingerprint, test::openssl_fingerprint(certs_.server_cert));
}

TEST_F(HttpClientTest, RepliesAsTheyCome) {
  LoopbackServer server(routes(), certs_.server_cert, certs_.server_key);
  HttpSettings settings;
  settings.ca_file = certs_.ca.string();

  // A redirect is handed back, not followed.
  auto moved = http_request(settings, get(server.url("/moved")));
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(moved->head.status, 302);
  // The route spells the header "Location" and the lookup uses lower case, as header names do not
  // depend on case.
  EXPECT_EQ(moved->head.header("location"), "/hello");

  auto missing = http_request(settings, get(server.url("/nothing")));
  ASSERT_TRUE(missing.ok());
  // An HTTP error status is still a reply: ok() is true and the caller has to look at the status
  // itself.
  EXPECT_EQ(missing->head.status, 404);

  // A body of exactly the limit passes; one byte more is refused.
  settings.max_body = 10;
  auto ten = http_request(settings, get(server.url("/ten")));
  ASSERT_TRUE(ten.ok()) << ten.error().message;
  EXPECT_EQ(ten->body, std::string(10, 'x'));
  auto eleven = http_request(settings, get(server.url("/eleven")));
  ASSERT_FALSE(eleven.ok());
  EXPECT_EQ(eleven.error().failure, HttpFailure::TooLarge);
}

TEST_F(HttpClientTest, StreamsTheBodyAndStopsWhenAsked) {
  LoopbackServer server(routes(), certs_.server_cert, certs_.server_key);
  HttpSettings settings;
  settings.ca_file = certs_.ca.string();
  size_t total = 0;
  long seen_status = 0;
  // The head callback runs before the body and returns the sink that takes the pieces. A piece may
  // be any part of the body, so the test adds up sizes and does not count calls.
  auto head = http_request_streamed(settings, get(server.url("/big")), [&](const HttpHead& h) -> BodySink {
    seen_status = h.status;
    // The sink is used after this callback has returned. It may refer to total, which lives in the
    // test until the request ends, but a reference to h could be left dangling.
    return [&](std::string_view piece) {
      total += piece.size();
      return true;
    };
  });
  ASSERT_TRUE(head.ok()) << head.error().message;
  EXPECT_EQ(seen_status, 200);
  EXPECT_EQ(total, 200000u);

  auto stopped = http_request_streamed(settings, get(server.url("/big")), [](const HttpHead&) -> BodySink {
    // Returning false from the sink ends the transfer, and the caller sees Aborted, which sets its
    // own choice to stop apart from a network failure.
    return [](std::string_view) { return false; };
  });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().failure, HttpFailure::Aborted);
}

TEST_F(HttpClientTest, TransportFailures) {
  HttpSettings settings;
  settings.ca_file = certs_.ca.string();
  // The stalled route never completes its reply, so the read timeout is what ends the request; one
  // second keeps the test short.
  settings.read_timeout_ms = 1000;
  {
    LoopbackServer server(routes(), certs_.server_cert, certs_.server_key);
    auto stalled = http_request(settings, get(server.url("/stall")));
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().failure, HttpFailure::Transport);
  }
  // A refused certificate does not colour the next request's failure.
  int port = 0;
  {
    LoopbackServer server(routes(), certs_.other_cert, certs_.other_key);
    // The port is saved because the server is gone at the end of this block, and the next request
    // needs an address where it no longer listens.
    port = server.port();
    auto refused = http_request(settings, get(server.url("/hello")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().failure, HttpFailure::UntrustedCertificate);
  }
  auto gone = http_request(settings, get("https://127.0.0.1:" + std::to_string(port) + "/hello"));
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().failure, HttpFailure::Transport);
  // The same settings were just used for a refused certificate. An empty fingerprint shows that
  // nothing from that refusal was carried over into this error, which a caller could otherwise
  // take for a certificate question.
  EXPECT_TRUE(gone.error().fingerprint.empty());
}

}  // namespace
}  // namespace tavrin::net
