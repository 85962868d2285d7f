// The program's one HTTP client: single requests over libcurl with OpenSSL, no redirects
// followed, connect and read time-outs, a cap on the body, and a certificate check that runs
// the standard verification first and then lets through exactly the certificate whose
// fingerprint the caller pinned. A refused certificate's fingerprint comes back with the
// error, with what the standard check found wrong and whether a certificate other than the
// pinned one was shown, so the interface can say why and the user can choose to pin it.
//
// The body either comes back whole (`http_request`) or is handed piece by piece to a sink once
// the status and headers are known (`http_request_streamed`), so downloads never sit in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tavrin::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpSettings {
  long connect_timeout_ms = 10'000;
  long read_timeout_ms = 120'000;        // the longest wait for any byte of the reply
  long total_timeout_ms = 0;             // the whole request at most this long; 0: no limit
  std::optional<std::string> pinned;     // fingerprint form, compared byte for byte
  std::optional<std::string> ca_file;    // trust anchors in PEM; none: the system's store
  uint64_t max_body = 10'485'760;        // bytes; one more ends the request
  // Set by another thread, it ends the request within about a second, also while no byte
  // comes; the request then fails as Cancelled.
  std::shared_ptr<const std::atomic<bool>> cancel;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;
};

struct HttpHead {
  long status = 0;
  Headers headers;  // names as the server wrote them
  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
  HttpHead head;
  std::string body;
};

enum class HttpFailure {
  Transport,             // below HTTP: name lookup, connection, TLS, time-out, broken transfer
  UntrustedCertificate,  // the certificate check refused the server's certificate
  TooLarge,              // the body went past max_body
  Aborted,               // the sink asked to stop
  Cancelled,             // the settings' cancel flag was set
};

// Why the certificate check refused a server's certificate; several can hold at once.
struct CertificateProblems {
  bool expired = false;         // it, or a certificate of its chain, is past its end
  bool not_yet_valid = false;   // its validity starts in the future
  bool wrong_host = false;      // issued for other names than the server's
  bool unknown_issuer = false;  // self-signed, or no trusted authority vouches for it
  bool other = false;           // any other fault the standard check found
  // A certificate was pinned and this one is another: not the one the user trusted.
  bool differs_from_pinned = false;
  friend bool operator==(const CertificateProblems&, const CertificateProblems&) = default;
};

struct HttpError {
  HttpFailure failure = HttpFailure::Transport;
  std::string message;      // the client's own words
  std::string fingerprint;  // UntrustedCertificate: the refused certificate
  CertificateProblems certificate;  // UntrustedCertificate: why it was refused
};

// Called once the head is known; returns the sink for the body pieces, or nothing to drop the
// body (it is still read, within max_body). A sink returning false stops the transfer.
using BodySink = std::function<bool(std::string_view piece)>;
using HeadHandler = std::function<BodySink(const HttpHead&)>;

Result<HttpResponse, HttpError> http_request(const HttpSettings& settings, const HttpRequest& request);
Result<HttpHead, HttpError> http_request_streamed(const HttpSettings& settings, const HttpRequest& request,
                                                  const HeadHandler& on_head);

// A connection kept between requests: requests sent through one session reuse its open
// connection when the server keeps it alive, so a series of requests to one server pays for
// the TCP and TLS set-up once. A connection is reused only under the settings it was verified
// with; other settings start a fresh one. Used by one thread at a time; a copy starts empty.
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&);
  HttpSession& operator=(const HttpSession&);

  // How many connections the session's requests have opened so far.
  uint64_t connections() const { return connections_; }

  struct Open;  // the curl handle and what its connections were checked with

 private:
  friend Result<HttpHead, HttpError> http_request_streamed(HttpSession& session, const HttpSettings& settings,
                                                           const HttpRequest& request, const HeadHandler& on_head);
  std::unique_ptr<Open> open_;  // made on the first request
  uint64_t connections_ = 0;
};

Result<HttpResponse, HttpError> http_request(HttpSession& session, const HttpSettings& settings,
                                             const HttpRequest& request);
Result<HttpHead, HttpError> http_request_streamed(HttpSession& session, const HttpSettings& settings,
                                                  const HttpRequest& request, const HeadHandler& on_head);

// SHA-256 of a certificate's DER bytes as 32 uppercase hex pairs joined by ":".
std::string certificate_fingerprint(std::string_view der);

// Before any thread makes a request; later calls do nothing.
void http_global_init();

}  // namespace tavrin::net
