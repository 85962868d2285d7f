// What every request to a Nextcloud server is made with: the connected account, an agent that
// names the program and the device and carries the pinned certificate, the Basic header, the
// reply check that turns a failed request into a NextcloudError, that error's user text, and
// the request function of the server's OCS API.
//
// A server whose certificate the standard check refuses fails with UntrustedCertificate, the
// certificate's fingerprint and what was wrong with it; once the user confirms it and it is
// stored as `pinned_cert`, agents made afterwards let exactly that certificate through. The app password goes only
// into the Authorization header: no error text or log line here contains it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/value.h"
#include "net/http_client.h"

namespace tavrin {

struct Account {
  std::string server;      // base address without a trailing "/"
  std::string login_name;  // the Basic user name
  std::string user_id;     // the folder name under remote.php/dav/files/
  std::string app_password;
  std::optional<std::string> pinned_cert;  // fingerprint form (certificate_fingerprint)
};

enum class NextcloudErrorKind {
  UntrustedCertificate,  // text: the refused certificate's fingerprint
  Unreachable,           // text: the client's words (below HTTP, or the body could not be read)
  AuthRejected,          // 401
  NotFound,              // 404, or an operation could not find what it needed
  Changed,               // 412: an If-Match / If-None-Match condition failed
  Other,                 // text: ready to be shown
};

struct NextcloudError {
  NextcloudErrorKind kind = NextcloudErrorKind::Other;
  std::string text;
  net::CertificateProblems certificate;  // UntrustedCertificate: why it was refused
};

inline NextcloudError nextcloud_error(NextcloudErrorKind kind, std::string text = {}) {
  return NextcloudError{kind, std::move(text), {}};
}

// A certificate the check refused during a request.
struct RefusedCertificate {
  std::string fingerprint;
  net::CertificateProblems problems;
};

// One per series of requests, used by one thread at a time.
struct NextcloudAgent {
  std::string user_agent;       // "tavrin ({device})"
  net::HttpSettings settings;   // time-outs, no redirects, the pinned certificate
  // The fingerprint the certificate check refused during the current request; emptied at the
  // start of each, so an earlier refusal never colours a later, different failure.
  std::optional<RefusedCertificate> rejected;
  // The agent's requests reuse its connections; a copied agent opens its own.
  net::HttpSession session;
};

// A fingerprint as the certificate check writes it (upper-case hex pairs joined by ":"), from
// one written in either case, with or without the colons, blanks around it dropped; other text stays as it is, so it
// matches no certificate.
std::string canonical_fingerprint(std::string_view text);

// The pinned fingerprint is compared in its canonical form.
NextcloudAgent make_http_agent(const std::optional<std::string>& pinned);

// A request with the agent's User-Agent; empties the agent's `rejected` slot.
net::HttpRequest new_request(NextcloudAgent& agent, std::string_view method, std::string url);

// Sends a request made by new_request. A reply of any status is a value here; the caller
// decides which statuses count as success and hands the rest to check_response. A refused
// certificate is remembered in the agent's `rejected` slot.
Result<net::HttpResponse, net::HttpError> send_request(NextcloudAgent& agent, const net::HttpRequest& request);

// "Basic " + base64(login ":" password).
std::string basic_auth_header(std::string_view login, std::string_view password);

// A transport failure: UntrustedCertificate when the agent's slot holds a fingerprint, else
// Unreachable with the client's text.
NextcloudError check_response(const NextcloudAgent& agent, const net::HttpError& failure);
// A reply whose status is not a success: 401, 404, 412, a redirect with its Location, or
// "Server-Fehler {code}".
NextcloudError check_response(const net::HttpResponse& reply);

// The user text of an error, translated. A refused certificate's text says why it was refused,
// and plainly when it is not the certificate the user trusted before.
std::string nextcloud_error_message(const NextcloudError& error);

// What the standard check found wrong with a certificate, translated, joined by ", ";
// empty when nothing is known.
std::string certificate_problems_text(const net::CertificateProblems& problems);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// A request of the OCS API at {server}/{path}, with "format=json" added to its query. The
// result is the reply's "ocs"/"data" value (null when missing).
Result<JsonValue, NextcloudError> ocs_request(const Account& account, std::string_view method, std::string_view path,
                                              const FormFields& form);

// The x-www-form-urlencoded body of the form fields.
std::string form_urlencode(const FormFields& form);

}  // namespace tavrin
