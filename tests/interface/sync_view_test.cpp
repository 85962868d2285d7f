// The account section's choice of view for each sync state, the "last synchronised" wording at
// its borders, and the address checks of the connect form.
#include "interface/sync_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

// Two inputs decide the view: the sync state, and whether an account is stored. The two
// NotConnected rows and the two Error rows differ only in the account, and so does the view
// expected of them.
TEST(AccountView, EachStateShowsItsView) {
  using namespace sync_status;
  struct Case {
    SyncStatus status;
    bool account;
    AccountView view;
  };
  const Case cases[] = {
      {NotConnected{}, false, AccountView::ConnectForm},
      // A stored account whose sync has not reported yet waits instead of offering the form.
      {NotConnected{}, true, AccountView::Connecting},
      {Connecting{}, false, AccountView::Connecting},
      {UntrustedCertificate{"s", "f", {}}, false, AccountView::Certificate},
      {WaitingForLogin{"https://x/login"}, false, AccountView::BrowserLogin},
      {Idle{}, true, AccountView::Account},
      {Syncing{}, true, AccountView::Account},
      {Offline{"down"}, true, AccountView::Account},
      {Error{"bad"}, true, AccountView::Account},
      // Without an account the form stays usable under the error.
      {Error{"bad"}, false, AccountView::ErrorAndConnectForm},
  };
  for (const Case& c : cases) {
    SyncView view;
    view.status = c.status;
    // The label stands for the stored account. Without it the view keeps its default label, which
    // has to count as no account.
    if (c.account) view.account_label = "anna@cloud";
    // The index is the state's position in the variant, so a failure names its row together with
    // the account flag.
    EXPECT_EQ(account_view_of(view), c.view) << c.status.index() << " account " << c.account;
  }
}

TEST(AccountView, LastRoundIsWordedByItsAge) {
  // The language is a process-wide setting, so the test sets the one its expected texts are
  // written in.
  set_ui_is_english(false);
  struct Case {
    int64_t seconds;
    const char* text;
  };
  // Each unit is cut, not rounded: 3599 s are 59 whole minutes, and 7 * 3600 + 5 = 25205 s are 7
  // hours with the 5 s dropped. At 60 and 3600 the next larger unit takes over.
  for (const Case& c : {Case{0, "gerade eben"}, Case{59, "gerade eben"}, Case{60, "vor 1 min"}, Case{3599, "vor 59 min"},
                        Case{3600, "vor 1 h"}, Case{7 * 3600 + 5, "vor 7 h"}}) {
    EXPECT_EQ(synced_when(c.seconds), c.text) << c.seconds;
  }
}

// Changes stay here only while the server cannot be reached: offline, or retrying after that.
TEST(AccountView, ChangesAreUnsyncedSinceTheServerWasFirstFoundUnreachable) {
  set_ui_is_english(false);
  struct Case {
    SyncStatus status;
    std::optional<int64_t> since;
    std::optional<int64_t> unsynced;
  };
  // An instant left in offline_since counts only in Offline and Syncing. Idle, Error and
  // NotConnected give nothing even with 500 still set, so a stale value can't bring the note back.
  const Case cases[] = {
      {sync_status::Offline{"refused"}, 500, 500},
      {sync_status::Syncing{}, 500, 500},
      {sync_status::Syncing{}, std::nullopt, std::nullopt},
      {sync_status::Idle{600}, std::nullopt, std::nullopt},
      {sync_status::Idle{600}, 500, std::nullopt},
      {sync_status::Error{"x"}, 500, std::nullopt},
      {sync_status::NotConnected{}, 500, std::nullopt},
  };
  for (const Case& c : cases) {
    SyncView v;
    v.account_label = "anna@cloud.example";
    v.status = c.status;
    v.offline_since = c.since;
    EXPECT_EQ(unsynced_since(v), c.unsynced) << c.status.index();
  }
  // Local time: the clock on the same day, the date before it on another.
  const char* was = std::getenv("TZ");
  // The value is copied before setenv, which may invalidate the pointer getenv returned. An empty
  // optional keeps "unset" apart from "set to an empty text".
  const std::optional<std::string> zone = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("TZ", "UTC", 1);
  // The C library takes over the changed TZ here. Without a fixed zone the hours expected below
  // would depend on the machine.
  tzset();
  const int64_t noon = 1'766'059'200;  // 2025-12-18 12:00 UTC
  // The first argument is the instant to word, the second is now: 12:32 seen from 13:00 of the
  // same day needs no date.
  EXPECT_EQ(local_clock_text(noon + 32 * 60, noon + 3600), "12:32");
  // 86'400 s back from noon is the 17th at 12:00, and five minutes more give 12:05. The day
  // differs from now's, so the date goes in front.
  EXPECT_EQ(local_clock_text(noon - 86'400 + 5 * 60, noon), "17.12. 12:05");
  EXPECT_EQ(unsynced_note(noon + 32 * 60, noon + 3600), "Nicht synchronisiert – Server nicht erreichbar seit 12:32");
  set_ui_is_english(true);
  EXPECT_EQ(unsynced_note(noon + 32 * 60, noon + 3600), "Not synced – server unreachable since 12:32");
  set_ui_is_english(false);
  // The zone belongs to the whole process, so it is put back for the tests that follow, or removed
  // if there was none.
  if (zone) {
    setenv("TZ", zone->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(AccountView, TypedAddressChecks) {
  struct Case {
    const char* typed;
    bool can_connect;
    bool unencrypted;
  };
  for (const Case& c : {Case{"", false, false}, Case{"   ", false, false}, Case{"https://cloud.example.com", true, false},
                        Case{"  http://192.168.1.5", true, true}, Case{"HTTP://cloud", true, false},
                        Case{"http://", true, true}, Case{"http:/", true, false}}) {
    EXPECT_EQ(address_can_connect(c.typed), c.can_connect) << c.typed;
    EXPECT_EQ(address_is_unencrypted(c.typed), c.unencrypted) << c.typed;
  }
}

TEST(AccountView, TheCertificateQuestionSaysWhyItWasRefused) {
  set_ui_is_english(false);
  sync_status::UntrustedCertificate status{"https://cloud.example", "AB:CD", {}};
  // An unknown issuer as the only problem has a sentence of its own, without the list in brackets.
  status.problems.unknown_issuer = true;
  EXPECT_EQ(certificate_question(status),
            "⚠ Das Zertifikat von https://cloud.example ist von keiner bekannten Stelle signiert. Nur vertrauen, wenn "
            "dieser Fingerabdruck mit dem des Servers übereinstimmt:");
  // The issuer flag is still set, so two problems now share the list. Expiry comes first although
  // it was set last: the order of the list is fixed.
  status.problems.expired = true;
  EXPECT_EQ(certificate_question(status),
            "⚠ Das Zertifikat von https://cloud.example ist nicht vertrauenswürdig (abgelaufen, von keiner bekannten "
            "Stelle signiert). Nur vertrauen, wenn dieser Fingerabdruck mit dem des Servers übereinstimmt:");
  // Both flags are cleared, so that the wrong host is worded alone. It still takes the bracketed
  // form, unlike the single unknown issuer.
  status.problems = {};
  status.problems.wrong_host = true;
  set_ui_is_english(true);
  EXPECT_EQ(certificate_question(status),
            "⚠ The certificate of https://cloud.example is not trusted (issued for another server name). Only trust it "
            "if this fingerprint matches the server's:");
  // The wrong host stays set, yet the text opens with the changed certificate, which takes
  // precedence.
  status.problems.differs_from_pinned = true;
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with these words.
  EXPECT_EQ(certificate_question(status).rfind("⚠ The certificate of https://cloud.example is not the one you trusted", 0),
            0u)
      << certificate_question(status);
  set_ui_is_english(false);
}

}  // namespace
}  // namespace tavrin
