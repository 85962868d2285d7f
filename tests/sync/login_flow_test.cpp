// The login: the typed address's check and normalisation, the addresses the server returns, and
// the whole Login Flow v2 against the fake Nextcloud on loopback (the browser step answered by
// the test through the fake's control address).
#include "sync/login_flow.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "i18n/i18n.h"
#include "support/fake_nextcloud.h"
#include "support/fake_nextcloud_login.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

TEST(LoginFlow, TypedAddressesAreCheckedAndNormalised) {
  // The expected texts are the German ones, and the language is a process-wide setting, so it is
  // set here and not assumed.
  set_ui_is_english(false);
  struct Case {
    const char* typed;
    const char* server;  // empty: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {"  cloud.Example.org/  ", "https://cloud.example.org", ""},
      {"http://192.168.1.5:8080", "http://192.168.1.5:8080", ""},
      {"https://anna:pw@cloud.example:8443/nc/index.php/apps/files/?dir=/x#top", "https://cloud.example:8443/nc", ""},
      {"https://cloud.example/nextcloud/s/AbCdEf", "https://cloud.example/nextcloud", ""},
      {"https://cloud.example:443/", "https://cloud.example", ""},
      {"https://cloud.example/remote.php/dav/files/anna", "https://cloud.example", ""},
      {"   ", "", "Bitte die Adresse des Nextcloud-Servers eingeben"},
      {"ftp://cloud.example", "", "Die Adresse muss mit https:// beginnen"},
      {"https://", "", "Ungültige Adresse: "},
      {"cloud.example:abc", "", "Ungültige Adresse: "},
  };
  for (const Case& c : cases) {
    auto got = normalize_server_address(c.typed);
    if (*c.server) {
      ASSERT_TRUE(got) << c.typed << ": " << got.error();
      EXPECT_EQ(*got, c.server) << c.typed;
    } else {
      ASSERT_FALSE(got) << c.typed;
      // rfind with position 0 can match only at the very start, so this is a prefix test. The
      // refusals that end in a colon may go on with details that the table leaves open.
      EXPECT_EQ(got.error().rfind(c.error, 0), 0u) << c.typed << ": " << got.error();
    }
  }
}

// An address is rebuilt only when its origin differs and its path holds a login endpoint.
TEST(LoginFlow, ReturnedAddressesOfAnotherOriginAreRebuiltOnTheTypedOne) {
  const std::string server = "https://cloud.example/nc";
  EXPECT_EQ(normalize_login_url("https://cloud.example/nc/index.php/login/v2/flow/t", server),
            "https://cloud.example/nc/index.php/login/v2/flow/t");
  // The tail from /index.php on is put behind the typed address, so the scheme, host and port come
  // from there and its folder /nc is kept.
  EXPECT_EQ(normalize_login_url("http://10.0.0.2:8080/index.php/login/v2/poll", server),
            "https://cloud.example/nc/index.php/login/v2/poll");
  // No login endpoint can be recognised in this path, so an address on another host comes back
  // unchanged.
  EXPECT_EQ(normalize_login_url("https://sso.example/start", server), "https://sso.example/start");
}

TEST(LoginFlow, OnlyHttpsOrTheServersOwnHttpLoginPagesMayBeOpened) {
  EXPECT_TRUE(login_page_may_open("https://cloud.example/login", "https://cloud.example"));
  // https is accepted even when the server itself was typed with http; the reverse, two lines
  // down, is refused because it would drop the encryption.
  EXPECT_TRUE(login_page_may_open("https://cloud.example/login", "http://cloud.example"));
  EXPECT_TRUE(login_page_may_open("http://cloud.example/login", "http://cloud.example"));
  EXPECT_FALSE(login_page_may_open("http://cloud.example/login", "https://cloud.example"));
  EXPECT_FALSE(login_page_may_open("file:///etc/passwd", "http://cloud.example"));
  EXPECT_FALSE(login_page_may_open("javascript:alert(1)", "https://cloud.example"));
  EXPECT_FALSE(login_page_may_open("$(touch /tmp/x)", "https://cloud.example"));
}

// An origin is scheme, host and port together, and a difference in one of them is enough to
// refuse. The path plays no part: "/other" passes on the right origin. A written :443 equals the
// default port of https, whereas 8443 does not.
TEST(LoginFlow, TheTokenIsPolledForOnlyOnTheServersOwnOrigin) {
  EXPECT_TRUE(poll_address_allowed("https://cloud.example/nc/index.php/login/v2/poll", "https://cloud.example/nc"));
  EXPECT_TRUE(poll_address_allowed("https://cloud.example:443/other", "https://cloud.example"));
  EXPECT_TRUE(poll_address_allowed("http://10.0.0.2:8080/index.php/login/v2/poll", "http://10.0.0.2:8080"));
  EXPECT_FALSE(poll_address_allowed("https://collector.example/index.php/login/v2/poll", "https://cloud.example"));
  EXPECT_FALSE(poll_address_allowed("http://cloud.example/index.php/login/v2/poll", "https://cloud.example"));
  EXPECT_FALSE(poll_address_allowed("https://cloud.example:8443/index.php/login/v2/poll", "https://cloud.example"));
  EXPECT_FALSE(poll_address_allowed("not an address", "https://cloud.example"));
}

// The fake server, a handle, and a browser that only notes what it was asked to open.
class Login : public ::testing::Test {
 protected:
  void SetUp() override { set_ui_is_english(false); }
  // A flow still polling ends with the test.
  void TearDown() override { cancel_nextcloud_login(handle); }

  // Every flow of the fixture starts from these options. The short poll interval lets a grant be
  // noticed within milliseconds, and the callback records the address and reports success, so no
  // real browser starts. The list has its own mutex because the flow calls back while the test may
  // be reading.
  LoginOptions options() {
    LoginOptions o;
    o.poll_interval = 20ms;
    o.open_browser = [this](const std::string& url) -> Status<std::string> {
      std::lock_guard lock(opened_mutex);
      opened.push_back(url);
      return Unit{};
    };
    return o;
  }

  std::vector<std::string> opened_urls() {
    std::lock_guard lock(opened_mutex);
    return opened;
  }

  // Returns a copy, which stays valid after the lock is released. It must not be called with
  // handle.shared->mutex held, as it takes that lock itself.
  SyncStatus status() {
    std::lock_guard lock(handle.shared->mutex);
    return handle.shared->status;
  }

  // Waits up to 20 s for `ready` on the shared record (under its lock).
  bool until(const std::function<bool(SyncShared&)>& ready) {
    // The steady clock keeps the limit at 20 s even when the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      {
        // The inner block releases the lock before the sleep; held across it, the lock would keep
        // the flow from writing the very state that is waited for.
        std::lock_guard lock(handle.shared->mutex);
        if (ready(*handle.shared)) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  template <class S>
  bool until_status() {
    // Looks only at the kind of status that stands, not at which flow wrote it. A test that starts
    // several flows needs a further check to tell them apart.
    return until([](SyncShared& s) { return std::holds_alternative<S>(s.status); });
  }

  std::string error_text() {
    // The copy must be a named variable, since get_if returns a pointer into it that is used on
    // the next line.
    const SyncStatus s = status();
    const auto* e = std::get_if<sync_status::Error>(&s);
    return e ? e->message : "(no error)";
  }

  test::TempDir dir;
  // Login name, main password, user id and display name all differ, so a test notices when one is
  // stored in place of another.
  test::FakeNextcloud server{{{"anna", "main-pw", "anna-id", "Anna A."}}};
  SyncHandle handle;
  std::mutex opened_mutex;
  std::vector<std::string> opened;
};

TEST_F(Login, TheBrowserLoginGivesTheAccountAndLeavesTheStatusWaiting) {
  // The address is typed with an app path behind it, so the checks against base_url() below also
  // prove that the connect normalises it.
  nextcloud_connect(handle, server.base_url() + "/index.php/apps/files/", std::nullopt, options());
  ASSERT_TRUE(until_status<sync_status::WaitingForLogin>()) << error_text();
  const std::string url = std::get<sync_status::WaitingForLogin>(status()).url;
  EXPECT_EQ(url.rfind(server.base_url() + "/index.php/login/v2/flow/", 0), 0u) << url;
  // Comparing the whole list proves that the page was opened exactly once and with the same
  // address the status shows.
  EXPECT_EQ(opened_urls(), std::vector<std::string>{url});

  ASSERT_TRUE(test::grant_login(server, "anna"));
  ASSERT_TRUE(until([](SyncShared& s) { return s.login_result.has_value(); }));
  // The lock is held to the end of the test because `a` refers into the shared record. That is
  // also why the last check reads the status directly and does not call status().
  std::lock_guard lock(handle.shared->mutex);
  const Account& a = *handle.shared->login_result;
  EXPECT_EQ(a.server, server.base_url());
  EXPECT_EQ(a.login_name, "anna");
  EXPECT_EQ(a.user_id, "anna-id");
  // The password in the account has to appear among the app passwords the server holds valid for
  // anna.
  EXPECT_NE(test::valid_app_passwords(server, "anna").find(a.app_password), std::string::npos);
  EXPECT_FALSE(a.pinned_cert);
  EXPECT_TRUE(std::holds_alternative<sync_status::WaitingForLogin>(handle.shared->status));
}

TEST_F(Login, ConnectingAgainCancelsTheFirstFlowWhichNeverReports) {
  nextcloud_connect(handle, server.base_url(), std::nullopt, options());
  ASSERT_TRUE(until_status<sync_status::WaitingForLogin>());
  // The flag is copied out first because the second connect puts its own into the handle. Both
  // copies share one value, so the cancelling can be seen through this one.
  CancelFlag first = *handle.login_cancel;
  nextcloud_connect(handle, server.base_url(), std::nullopt, options());
  EXPECT_TRUE(first->load());
  // Waiting for the status would not do here, as the first flow already left it at
  // WaitingForLogin. Two opened addresses show that the second flow got that far. The condition
  // takes opened_mutex while the shared lock is held, so nothing may take the two in the opposite
  // order.
  ASSERT_TRUE(until([&](SyncShared&) { return opened_urls().size() == 2; }));
  ASSERT_TRUE(test::grant_login(server, "anna"));  // both flows granted at the server
  ASSERT_TRUE(until([](SyncShared& s) { return s.login_result.has_value(); }));
  // The status is the second flow's.
  EXPECT_EQ(std::get<sync_status::WaitingForLogin>(status()).url, opened_urls().at(1));
}

TEST_F(Login, CancellingWhileWaitingEndsInNotConnectedWithNoAccount) {
  nextcloud_connect(handle, server.base_url(), std::nullopt, options());
  ASSERT_TRUE(until_status<sync_status::WaitingForLogin>());
  cancel_nextcloud_login(handle);
  // Checked without waiting: the cancel has to set the status and clear the handle's flag before
  // it returns.
  EXPECT_TRUE(std::holds_alternative<sync_status::NotConnected>(status()));
  EXPECT_FALSE(handle.login_cancel);
  // Grants the abandoned flow at the server, so that a poll still running would have something to
  // report.
  ASSERT_TRUE(test::grant_login(server, "anna"));
  // A later connect's flow is the only one that reports.
  nextcloud_connect(handle, server.base_url(), std::nullopt, options());
  ASSERT_TRUE(until_status<sync_status::WaitingForLogin>());
  ASSERT_TRUE(test::grant_login(server, "anna"));
  ASSERT_TRUE(until([](SyncShared& s) { return s.login_result.has_value(); }));
  EXPECT_TRUE(std::holds_alternative<sync_status::WaitingForLogin>(status()));
}

TEST_F(Login, ServerAnswersThatEndTheFlowWithAnError) {
  struct Case {
    const char* control;  // set up at the fake server first
    const char* message;  // the beginning of the status text
  };
  const Case cases[] = {
      {"/_test/installed?value=0", "Unter dieser Adresse antwortet kein Nextcloud-Server"},
      {"/_test/login_address?url=file:///etc/passwd", "Der Server nennt eine unsichere Anmeldeadresse: file:///etc/passwd"},
  };
  for (const Case& c : cases) {
    // A new fake for each row keeps the answer set up for one case from leaking into the next. The
    // handle is reused, and as the two messages differ, an error left by the first row could not
    // pass for the second.
    test::FakeNextcloud fake{{{"anna", "main-pw", "anna-id", "Anna"}}};
    ASSERT_TRUE(test::fake_control(fake, "POST", c.control));
    nextcloud_connect(handle, fake.base_url(), std::nullopt, options());
    ASSERT_TRUE(until_status<sync_status::Error>()) << c.control;
    EXPECT_EQ(error_text().rfind(c.message, 0), 0u) << error_text();
  }
  EXPECT_TRUE(opened_urls().empty());
}

// A second fake plays the foreign host, so its request log can show whether the token went there.
// The refusal comes before the browser step too, hence no opened address and no account.
TEST_F(Login, APollAddressOutsideTheServerIsRefusedBeforeAnythingIsSent) {
  test::FakeNextcloud collector{{}};
  const std::string elsewhere = collector.base_url() + "/collect";
  ASSERT_TRUE(test::fake_control(server, "POST", "/_test/poll_address?url=" + elsewhere));
  nextcloud_connect(handle, server.base_url(), std::nullopt, options());
  ASSERT_TRUE(until_status<sync_status::Error>());
  EXPECT_EQ(error_text(), "Der Server nennt eine unsichere Anmeldeadresse: " + elsewhere);
  EXPECT_TRUE(opened_urls().empty());
  const std::string reached = test::fake_control(collector, "GET", "/_test/log").value_or("?");
  EXPECT_EQ(reached.find("/collect"), std::string::npos) << reached;
  std::lock_guard lock(handle.shared->mutex);
  EXPECT_FALSE(handle.shared->login_result);
}

TEST_F(Login, AFlowNobodyGrantsExpires) {
  LoginOptions o = options();
  // With no time allowed the flow is over as soon as it checks its deadline, so the test need not
  // wait for a real expiry.
  o.expiry = 0s;
  nextcloud_connect(handle, server.base_url(), std::nullopt, o);
  ASSERT_TRUE(until_status<sync_status::Error>());
  EXPECT_EQ(error_text(), "Anmeldung abgelaufen – bitte erneut verbinden");
}

TEST_F(Login, APollThatHangsEndsWhenTheLoginExpires) {
  // The poll would hang for 60 s, but until() gives up after 20 s. The test therefore passes only
  // if the 1 s expiry cuts off the request already under way, and not if it is looked at just
  // between polls.
  ASSERT_TRUE(test::fake_control(server, "POST", "/_test/poll_hang?seconds=60"));
  LoginOptions o = options();
  o.expiry = 1s;
  nextcloud_connect(handle, server.base_url(), std::nullopt, o);
  // Well before the hanging poll would be answered.
  ASSERT_TRUE(until_status<sync_status::Error>());
  EXPECT_EQ(error_text(), "Anmeldung abgelaufen – bitte erneut verbinden");
}

// Unlike the file: address above, an https page on another host is no error: the flow keeps
// waiting, marks the page as elsewhere and leaves the opening to the user's answer.
TEST_F(Login, ALoginPageOnAnotherHostIsNotOpenedButShownToBeAskedAbout) {
  ASSERT_TRUE(test::fake_control(server, "POST", "/_test/login_address?url=https://evil.example/sso/start"));
  nextcloud_connect(handle, server.base_url(), std::nullopt, options());
  ASSERT_TRUE(until_status<sync_status::WaitingForLogin>()) << error_text();
  const auto waiting = std::get<sync_status::WaitingForLogin>(status());
  EXPECT_EQ(waiting.url, "https://evil.example/sso/start");
  EXPECT_TRUE(waiting.elsewhere);
  EXPECT_TRUE(opened_urls().empty());
  // The flow itself goes on at the server: a person who logs in there is connected.
  ASSERT_TRUE(test::grant_login(server, "anna"));
  ASSERT_TRUE(until([](SyncShared& s) { return s.login_result.has_value(); }));
}

// Only the host counts, without regard to case, so another scheme or port is not elsewhere. The
// whole name must match: "cloud.example.evil.example" merely begins like the server's. An address
// that cannot be parsed counts as elsewhere, so it is not taken for the server's own.
TEST(LoginFlowAddresses, ALoginPageIsElsewhereWhenItsHostIsNotTheServers) {
  EXPECT_FALSE(login_page_elsewhere("https://cloud.example/nc/index.php/login/v2/flow/t", "https://cloud.example/nc"));
  EXPECT_FALSE(login_page_elsewhere("https://Cloud.Example:8443/login", "http://cloud.example"));
  EXPECT_TRUE(login_page_elsewhere("https://evil.example/login/v2/flow/t", "https://cloud.example"));
  EXPECT_TRUE(login_page_elsewhere("https://cloud.example.evil.example/login", "https://cloud.example"));
  EXPECT_TRUE(login_page_elsewhere("not an address", "https://cloud.example"));
}

TEST_F(Login, AnUnreachableServerIsReportedWithItsText) {
  nextcloud_connect(handle, "http://127.0.0.1:9", std::nullopt, options());
  ASSERT_TRUE(until_status<sync_status::Error>());
  EXPECT_EQ(error_text().rfind("Server nicht erreichbar: ", 0), 0u) << error_text();
}

// Connects twice: the first attempt has no pin and ends in a question, the second passes the
// fingerprint from that question as the pin and reaches the login. The account must then carry the
// pin, so that later connections can use it.
TEST_F(Login, AnUntrustedCertificateIsAskedAboutAndThePinnedOneGetsThrough) {
  const test::TestCertificates certs = test::make_test_certificates(dir.path());
  test::FakeNextcloud tls{{{"anna", "main-pw", "anna-id", "Anna"}}, certs.other_cert, certs.other_key};
  nextcloud_connect(handle, tls.base_url(), std::nullopt, options());
  ASSERT_TRUE(until_status<sync_status::UntrustedCertificate>()) << error_text();
  const auto question = std::get<sync_status::UntrustedCertificate>(status());
  EXPECT_EQ(question.server, tls.base_url());
  EXPECT_EQ(question.fingerprint, test::openssl_fingerprint(certs.other_cert));
  EXPECT_TRUE(question.problems.unknown_issuer);
  // No pin was given, so there is nothing the certificate could differ from.
  EXPECT_FALSE(question.problems.differs_from_pinned);

  nextcloud_connect(handle, question.server, question.fingerprint, options());
  ASSERT_TRUE(until_status<sync_status::WaitingForLogin>()) << error_text();
  ASSERT_TRUE(test::grant_login(tls, "anna", certs.other_cert.string()));
  ASSERT_TRUE(until([](SyncShared& s) { return s.login_result.has_value(); }));
  std::lock_guard lock(handle.shared->mutex);
  EXPECT_EQ(handle.shared->login_result->pinned_cert, std::optional<std::string>(question.fingerprint));
}

TEST_F(Login, APinWrittenInLowerCaseOrWithoutColonsIsTheSameCertificate) {
  const test::TestCertificates certs = test::make_test_certificates(dir.path());
  test::FakeNextcloud tls{{{"anna", "main-pw", "anna-id", "Anna"}}, certs.other_cert, certs.other_key};
  const std::string fingerprint = test::openssl_fingerprint(certs.other_cert);
  std::string lower, bare;
  for (char c : fingerprint) {
    // tolower is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char.
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (c != ':') bare.push_back(c);
  }
  for (const std::string& pin : {lower, bare}) {
    nextcloud_connect(handle, tls.base_url(), pin, options());
    // Waits for any end of Connecting, so a refused pin fails at the next line with its error text
    // and not after 20 s. This relies on the connect setting Connecting before it returns, because
    // the NotConnected left by the cancel below would satisfy it as well.
    ASSERT_TRUE(until([](SyncShared& s) { return !std::holds_alternative<sync_status::Connecting>(s.status); }));
    EXPECT_TRUE(std::holds_alternative<sync_status::WaitingForLogin>(status())) << pin << ": " << error_text();
    cancel_nextcloud_login(handle);
  }
}

TEST(LoginFlowAddresses, FingerprintsAreComparedInOneForm) {
  std::string upper;
  // Builds 32 bytes as "AB:0F:AB:…", with a colon before each but the first: 64 digits and 31
  // colons. The bare form below has the same 64 digits in lower case.
  for (int i = 0; i < 32; ++i) upper += (i ? ":" : "") + std::string(i % 2 ? "0F" : "AB");
  std::string lower_bare;
  for (int i = 0; i < 32; ++i) lower_bare += i % 2 ? "0f" : "ab";
  EXPECT_EQ(canonical_fingerprint(upper), upper);
  EXPECT_EQ(canonical_fingerprint(lower_bare), upper);
  EXPECT_EQ(canonical_fingerprint("  " + lower_bare + "\n"), upper);
  // Not a SHA-256 fingerprint: left alone, so it matches no certificate.
  EXPECT_EQ(canonical_fingerprint("AB:CD"), "AB:CD");
  // 33 bytes are one too many, so the text comes back as it was and is not cut down to a valid
  // fingerprint.
  EXPECT_EQ(canonical_fingerprint(upper + ":00"), upper + ":00");
  EXPECT_EQ(canonical_fingerprint("xyz"), "xyz");
}

}  // namespace
}  // namespace tavrin
