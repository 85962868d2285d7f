// Requests through one session share a connection, but never across another certificate rule.
#include <gtest/gtest.h>

#include "net/http_client.h"
#include "support/fake_nextcloud.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace tavrin::net {
namespace {

TEST(HttpSession, ReusesTheConnectionUnderTheSameCertificateRule) {
  http_global_init();
  test::TempDir dir;
  const test::TestCertificates certs = test::make_test_certificates(dir.path());
  // A server that keeps connections alive, with a self-signed certificate the settings pin.
  test::FakeNextcloud server({}, certs.other_cert, certs.other_key);
  HttpSettings pinned;
  pinned.pinned = test::openssl_fingerprint(certs.other_cert);
  const HttpRequest hello{"GET", server.base_url() + "/_test/log", {}, std::nullopt};

  HttpSession session;
  for (int i = 0; i < 3; ++i) {
    auto reply = http_request(session, pinned, hello);
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    EXPECT_EQ(reply->head.status, 200);
  }
  EXPECT_EQ(session.connections(), 1u);

  // Without the pin the open connection is not taken: a fresh one is checked, and refused.
  auto unpinned = http_request(session, HttpSettings{}, hello);
  ASSERT_FALSE(unpinned.ok());
  EXPECT_EQ(unpinned.error().failure, HttpFailure::UntrustedCertificate);

  // A copy opens its own.
  HttpSession copy = session;
  EXPECT_EQ(copy.connections(), 0u);
  ASSERT_TRUE(http_request(copy, pinned, hello).ok());
  EXPECT_EQ(copy.connections(), 1u);
}

}  // namespace
}  // namespace tavrin::net
