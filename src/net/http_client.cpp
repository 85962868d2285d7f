/*
 * Runs one HTTP request at a time on a libcurl handle and turns the outcome into a reply head or a
 * typed error. Both streamed entry points end in `perform`, which sets the options and lends curl
 * a `Transfer`; the callbacks record headers, byte counts and refusals there, and `perform` reads
 * them once curl returns. OpenSSL's own certificate check is replaced by `verify_certificate`,
 * which collects the faults and then consults the pin. A session keeps handle and `Transfer`
 * together between requests, while the variants without one make both afresh. The `http_request`
 * forms are streamed requests whose sink appends to a string.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace tavrin::net {

namespace {

// The sizes are compared first because `std::equal` reads as many characters of `b` as `a` has.
// The casts matter too: `std::tolower` is undefined for a negative `char`.
bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

HttpError failure(HttpFailure kind, std::string message) {
  HttpError e;
  e.failure = kind;
  e.message = std::move(message);
  return e;
}

// What the certificate check and the callbacks of one transfer share.
struct Transfer {
  // The pointers are borrowed from the caller of `perform` and are meant for the length of one
  // request.
  const HttpSettings* settings = nullptr;
  const HeadHandler* on_head = nullptr;
  std::string host;  // checked against the certificate by the standard verification
  // Fingerprint of the refused certificate. A non-empty value is what makes `perform` report
  // UntrustedCertificate instead of Transport.
  std::string rejected;
  CertificateProblems problems;  // of the refused certificate
  HttpHead head;
  bool head_done = false;
  BodySink sink;
  uint64_t received = 0;
  bool too_large = false;
  bool aborted = false;
  CURL* curl = nullptr;
};

// The slot of a store context that holds the problems the standard check records.
int problems_slot() {
  // OpenSSL hands out a new index on each call, so the static keeps one for the whole process; its
  // initialisation is thread-safe.
  static const int slot = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

// Sorts OpenSSL's error codes into the few reasons a caller can show. Codes not listed land in
// `other`, so no fault goes unrecorded.
void note_problem(CertificateProblems& p, int error) {
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED: p.expired = true; break;
    case X509_V_ERR_CERT_NOT_YET_VALID: p.not_yet_valid = true; break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: p.wrong_host = true; break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED: p.unknown_issuer = true; break;
    default: p.other = true; break;
  }
}

// Each fault the standard check finds is noted and the check goes on, so that a refusal can
// name all of them; whether the certificate passes is decided from the notes afterwards.
int note_and_go_on(int ok, X509_STORE_CTX* store) {
  if (ok == 1) return 1;
  if (auto* p = static_cast<CertificateProblems*>(X509_STORE_CTX_get_ex_data(store, problems_slot()))) {
    note_problem(*p, X509_STORE_CTX_get_error(store));
  }
  // Returning 1 tells OpenSSL to carry on in spite of the fault. `X509_verify_cert` can therefore
  // succeed on a bad chain, and its result counts only together with the notes.
  return 1;
}

// Stands in for OpenSSL's whole chain verification during the handshake; 1 accepts the
// certificate, 0 ends the handshake. One that passes the standard check is accepted before the pin
// is looked at, so a pin adds an exception and does not narrow what is accepted.
int verify_certificate(X509_STORE_CTX* store, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
  // Succeeds only when the host is an IP address in text form; otherwise the host is set as a DNS
  // name. The two are matched against different entries of a certificate.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, t->host.c_str()) != 1) {
    X509_VERIFY_PARAM_set1_host(param, t->host.c_str(), 0);
  }
  CertificateProblems problems;
  X509_STORE_CTX_set_ex_data(store, problems_slot(), &problems);
  X509_STORE_CTX_set_verify_cb(store, note_and_go_on);
  const int verified = X509_verify_cert(store);
  // `problems` lives on this stack frame, so the pointer to it is withdrawn as soon as the check
  // is over.
  X509_STORE_CTX_set_ex_data(store, problems_slot(), nullptr);
  if (verified == 1 && problems == CertificateProblems{}) return 1;
  // A check can fail without calling back, for instance on an internal error; the refusal then
  // still carries a reason.
  if (problems == CertificateProblems{}) problems.other = true;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  std::string fingerprint;
  if (leaf) {
    unsigned char* der = nullptr;
    // With a null `der`, OpenSSL allocates the buffer itself, and it has to be released with
    // `OPENSSL_free`.
    int len = i2d_X509(leaf, &der);
    if (len > 0) fingerprint = certificate_fingerprint(std::string_view(reinterpret_cast<char*>(der), len));
    OPENSSL_free(der);
  }
  if (!fingerprint.empty() && t->settings->pinned && *t->settings->pinned == fingerprint) {
    // The noted faults left their code in the store context. It is cleared because curl reads the
    // verification result after the handshake and would refuse the pinned certificate.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  problems.differs_from_pinned = t->settings->pinned.has_value();
  t->rejected = fingerprint;
  t->problems = problems;
  // The handshake reports the last fault found; a check that failed without one, a rejection.
  if (X509_STORE_CTX_get_error(store) == X509_V_OK) X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
  return 0;
}

// curl calls this for each new TLS context, before the handshake. `arg` is the `Transfer`, and the
// context keeps that pointer for later use.
CURLcode set_ssl_context(CURL*, void* ssl_ctx, void* arg) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(ssl_ctx), verify_certificate, arg);
  return CURLE_OK;
}

// Fixes the head and asks the handler for a sink, at most once per request. It runs at the first
// body piece or, for a reply without a body, after curl has succeeded. Waiting that long keeps
// interim replies such as 100 Continue from reaching the handler.
void finish_head(Transfer& t) {
  if (t.head_done) return;
  t.head_done = true;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.head.status);
  if (*t.on_head) t.sink = (*t.on_head)(t.head);
}

// curl passes one header line per call, line ending included, and takes any return value but the
// full length as a failure. The blank line that closes a head has no colon and is passed over.
size_t on_header(char* data, size_t size, size_t count, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    t->head.headers.clear();  // a new reply (after 100 Continue)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

// Relaxed order is enough: the flag stands for itself and publishes no other data.
bool cancel_requested(const HttpSettings& s) { return s.cancel && s.cancel->load(std::memory_order_relaxed); }

// Called by the transfer about once a second even while nothing arrives.
int on_progress(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancel_requested(*static_cast<Transfer*>(arg)->settings) ? 1 : 0;
}

// Returning anything but `n` makes curl stop with a write error, so the reason is left in
// `too_large` or `aborted` for `perform` to read.
size_t on_body(char* data, size_t size, size_t count, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  finish_head(*t);
  size_t n = size * count;
  // Compares with the room left, which cannot wrap around as `received + n` could. With `max_body`
  // 10 and 8 bytes received, a piece of 2 fits and a piece of 3 ends the transfer.
  if (n > t->settings->max_body - std::min(t->received, t->settings->max_body)) {
    t->too_large = true;
    return 0;
  }
  t->received += n;
  if (cancel_requested(*t->settings)) return 0;
  // Without a sink the piece is dropped, though it has already counted towards the limit.
  if (t->sink && !t->sink(std::string_view(data, n))) {
    t->aborted = true;
    return 0;
  }
  return n;
}

std::string host_of(std::string_view url) {
  CURLU* u = curl_url();
  std::string host;
  if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    char* h = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
      host = h;
      curl_free(h);
    }
  }
  curl_url_cleanup(u);
  // The URL parser returns an IPv6 host in its brackets, while the certificate check expects the
  // bare address.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

// One request on a handle. The certificate check reads `t`, which must outlive every
// connection the handle keeps open.
Result<HttpHead, HttpError> perform(CURL* c, Transfer& t, const HttpSettings& settings, const HttpRequest& request,
                                    const HeadHandler& on_head) {
  // Clears what the previous request of a session left behind. The object is overwritten in place,
  // so its address, which open connections may still hold, stays valid.
  t = Transfer{};
  t.settings = &settings;
  t.on_head = &on_head;
  t.host = host_of(request.url);
  t.curl = c;
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back as an ordinary reply with its 3xx status and Location header.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.connect_timeout_ms);
  // A read time-out: less than one byte a second for the whole span counts as stalled.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // curl counts this in whole seconds, and 0 would switch the check off: 120000 ms gives 120,
  // while 900 ms divides to 0 and is raised to 1.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, settings.read_timeout_ms / 1000));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(0L, settings.total_timeout_ms));
  curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);  // the certificate check tests the host itself
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, set_ssl_context);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &t);
  // A resumed TLS session does not present the certificate again, so the check would not run for
  // it; without the cache each new connection makes a full handshake.
  curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  if (settings.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // curl calls `on_progress` only when this option is 0, so the callback costs nothing for
  // requests that cannot be cancelled.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, settings.cancel ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // The size is given explicitly because a body may contain zero bytes. curl does not copy the
    // data; `request` has to stay alive until the transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
  }
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // curl keeps only the pointer to the list, so the owner lives to the end of the function, past
  // the transfer.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    finish_head(t);
    return t.head;
  }
  // Stops made by the callbacks all look like plain curl errors, so the recorded causes are tested
  // before falling back to Transport. Cancellation comes first and wins when several hold.
  if (cancel_requested(settings)) return make_error(failure(HttpFailure::Cancelled, "the transfer was cancelled"));
  if (t.too_large) return make_error(failure(HttpFailure::TooLarge, "the reply is larger than allowed"));
  if (t.aborted) return make_error(failure(HttpFailure::Aborted, "the transfer was stopped"));
  if (!t.rejected.empty()) {
    return make_error(HttpError{HttpFailure::UntrustedCertificate, error_text[0] ? error_text : curl_easy_strerror(rc),
                                t.rejected, t.problems});
  }
  return make_error(failure(HttpFailure::Transport, error_text[0] ? error_text : curl_easy_strerror(rc)));
}

}  // namespace

// A header sent with an empty value gives an empty string; only an absent one gives none.
std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequal(n, name)) return v;
  }
  return std::nullopt;
}

std::string certificate_fingerprint(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(der.data(), der.size(), digest, &len, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte becomes two digits, high half first: 0xA5 gives 10 and 5, hence "A5". The 32 bytes
  // make 64 digits and 31 colons, 95 characters. Pins are compared with this text exactly, so
  // changing the form would invalidate stored ones.
  for (unsigned i = 0; i < len; ++i) {
    if (i) out += ':';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

void http_global_init() {
  // Detached workers (the sync thread, one-shot logins) may still be inside TLS when the
  // process ends: OpenSSL must not tear itself down under them at exit. Only the first call
  // does the work, so every starter of such a worker can call it before it spawns one.
  static std::once_flag once;
  std::call_once(once, [] {
    // Has to come before curl's own set-up, which initialises OpenSSL as well: the option takes
    // effect only in the first initialisation.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

Result<HttpHead, HttpError> http_request_streamed(const HttpSettings& settings, const HttpRequest& request,
                                                  const HeadHandler& on_head) {
  Transfer t;
  // Declared after `t`, so it is destroyed first: the handle closes its connections while the
  // `Transfer` they refer to still exists.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return make_error(failure(HttpFailure::Transport, "curl_easy_init failed"));
  return perform(curl.get(), t, settings, request, on_head);
}

struct HttpSession::Open {
  Transfer transfer;  // declared first: it outlives the handle's connections
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl{nullptr, curl_easy_cleanup};
  std::string checked_with;  // the certificate settings of the open connections
};

HttpSession::HttpSession() = default;
HttpSession::~HttpSession() = default;
// A curl handle cannot be shared between two sessions, so a copy takes over neither the
// connections nor their count.
HttpSession::HttpSession(const HttpSession&) : connections_(0) {}
HttpSession& HttpSession::operator=(const HttpSession& other) {
  if (this != &other) {
    open_.reset();
    connections_ = 0;
  }
  return *this;
}

Result<HttpHead, HttpError> http_request_streamed(HttpSession& session, const HttpSettings& settings,
                                                  const HttpRequest& request, const HeadHandler& on_head) {
  // A connection checked under another pin or trust store is never reused.
  std::string checked_with = (settings.pinned ? "pin " + *settings.pinned : "no pin") + "\n" +
                             (settings.ca_file ? "ca " + *settings.ca_file : "system store");
  // The key joins pin and trust file, for example "no pin" and "system store" on two lines.
  // Time-outs and `max_body` are left out, as they have no bearing on how a connection was
  // verified. Dropping `open_` closes its connections, but `connections_` goes on counting.
  if (session.open_ && session.open_->checked_with != checked_with) session.open_.reset();
  if (!session.open_) {
    auto open = std::make_unique<HttpSession::Open>();
    open->curl.reset(curl_easy_init());
    if (!open->curl) return make_error(failure(HttpFailure::Transport, "curl_easy_init failed"));
    open->checked_with = std::move(checked_with);
    // Stored only once the handle exists, so after a failed start the session is still empty and
    // the next request tries again.
    session.open_ = std::move(open);
  } else {
    curl_easy_reset(session.open_->curl.get());  // options go; open connections stay
  }
  CURL* c = session.open_->curl.get();
  auto result = perform(c, session.open_->transfer, settings, request, on_head);
  long opened = 0;
  // curl reports the connections opened by this transfer alone: 0 when an open one was reused.
  // Failed requests are counted too.
  if (curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK && opened > 0) session.connections_ += opened;
  return result;
}

Result<HttpResponse, HttpError> http_request(HttpSession& session, const HttpSettings& settings,
                                             const HttpRequest& request) {
  std::string body;
  auto head = http_request_streamed(session, settings, request, [&body](const HttpHead&) -> BodySink {
    return [&body](std::string_view piece) {
      body.append(piece);
      return true;
    };
  });
  // What arrived of the body before a failure is discarded; the caller gets either a whole reply
  // or an error.
  if (!head) return make_error(std::move(head).error());
  return HttpResponse{std::move(head).value(), std::move(body)};
}

Result<HttpResponse, HttpError> http_request(const HttpSettings& settings, const HttpRequest& request) {
  std::string body;
  auto head = http_request_streamed(settings, request, [&body](const HttpHead&) -> BodySink {
    return [&body](std::string_view piece) {
      body.append(piece);
      return true;
    };
  });
  if (!head) return make_error(std::move(head).error());
  return HttpResponse{std::move(head).value(), std::move(body)};
}

}  // namespace tavrin::net
