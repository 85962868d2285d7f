/*
 * Runs one logical GET as a loop of single requests, each starting with the scheme check and
 * ending in a returned head, an error or the next address to ask. The head callback sorts a reply
 * by its status before its body is read: a redirect gets no sink, an error reply is gathered in
 * memory, anything else flows to the caller's sink. What the callback learns is kept in locals of
 * the pass, because a transfer that a sink breaks off may come back without a head.
 */
#include "update/https_get.h"

#include "base/text.h"
#include "i18n/i18n.h"
#include "net/url.h"

namespace tavrin {

namespace {

constexpr uint64_t kErrorBodyLimit = 10'485'760;
// The first request plus five redirects: the sixth reply may still be the final one, but a
// redirect in it is an error.
constexpr int kMaxRequests = 6;

}  // namespace

net::HttpSettings release_client_settings(const std::optional<std::string>& ca_file, uint64_t max_body) {
  net::HttpSettings s;
  s.connect_timeout_ms = 10'000;
  s.read_timeout_ms = 180'000;
  s.ca_file = ca_file;
  s.max_body = max_body;
  return s;
}

Result<net::HttpHead, HttpsGetError> https_get(const net::HttpSettings& client, const std::string& url,
                                               const std::optional<std::string>& token, bool allow_http,
                                               const net::HeadHandler& on_body) {
  auto fail = [](std::string text) { return make_error(HttpsGetError{std::move(text), {}, false, {}}); };
  auto first = net::parse_url(url);
  if (!first) {
    return fail(format_named(tr("Ungültige URL '{initial_url_str}': {e}"), {{"initial_url_str", url}, {"e", first.error()}}));
  }
  const std::string first_origin = first->origin;
  std::string trimmed_token;
  // A token that is not valid UTF-8 counts as none, and the requests then go out without an
  // Authorization header.
  if (token && is_valid_utf8(*token)) trimmed_token = std::string(trim_unicode_space(*token));
  net::Url current = *first;
  for (int request = 1; request <= kMaxRequests; ++request) {
    // Tested on every pass, so an https address that redirects to http is refused too unless
    // allow_http is set.
    if (current.scheme != "https" && !(current.scheme == "http" && allow_http)) {
      return fail(format_named(tr("Unsicheres Protokoll '{scheme}' für '{url}' abgewiesen. Es wird zwingend HTTPS verlangt."),
                               {{"scheme", current.scheme}, {"url", current.text}}));
    }
    net::HttpRequest get{"GET", current.text, {}, std::nullopt};
    // The comparison is with the first origin, not the previous one: in a chain A, B, A the token
    // goes out with the first and third request but not the second.
    if (!trimmed_token.empty() && current.origin == first_origin) {
      get.headers.emplace_back("Authorization", "token " + trimmed_token);
    }
    std::string error_body;
    bool error_body_whole = true;
    bool body_started = false;
    long seen_status = 0;
    net::HttpSettings settings = client;
    // Raised so that an error text can be read even under a small caller limit. With max_body 1000
    // the client allows 10485760 bytes, and the counting sink below holds the final body to 1000.
    settings.max_body = std::max(client.max_body, kErrorBodyLimit);
    auto head = net::http_request_streamed(settings, get, [&](const net::HttpHead& h) -> net::BodySink {
      seen_status = h.status;
      if (h.status >= 301 && h.status <= 308) return nullptr;
      if (h.status >= 400) {
        return [&](std::string_view piece) {
          if (error_body.size() + piece.size() > kErrorBodyLimit) {
            error_body_whole = false;
            return false;
          }
          error_body.append(piece);
          return true;
        };
      }
      body_started = true;
      net::BodySink sink = on_body(h);
      uint64_t limit = client.max_body, seen = 0;
      // The piece that crosses the limit is not passed on at all: with limit 100 and two pieces of
      // 60, the first is delivered and the second makes 120 and stops the transfer.
      return [sink, limit, seen](std::string_view piece) mutable {
        seen += piece.size();
        if (seen > limit) return false;
        return !sink || sink(piece);
      };
    });
    if (!head) {
      const net::HttpError& e = head.error();
      // An error body over the limit also ends as a failed transfer, though the server did answer.
      // It is then reported below by its seen status with an empty body, not as a network failure.
      bool error_reply = !body_started && !error_body_whole;
      if (!error_reply) {
        HttpsGetError out{format_named(tr("Netzwerk-Transportfehler: {t}"), {{"t", e.message}}), e.message, body_started,
                          e.failure};
        return make_error(std::move(out));
      }
    }
    long status = head ? head->status : seen_status;
    net::HttpHead reply = head ? std::move(head).value() : net::HttpHead{};
    if (status >= 301 && status <= 308) {
      auto location = reply.header("Location");
      if (!location) {
        return fail(format_named(tr("HTTP {code} Weiterleitung ohne Location-Header erhalten"), {{"code", static_cast<int64_t>(status)}}));
      }
      auto next = net::resolve_url(current, *location);
      if (!next) {
        return fail(format_named(tr("Ungültiges Weiterleitungsziel '{loc}': {e}"), {{"loc", *location}, {"e", next.error()}}));
      }
      if (request == kMaxRequests) return fail(std::string(tr("Zu viele Weiterleitungen (Redirect-Schleife abgebrochen).")));
      current = std::move(next).value();
      continue;
    }
    if (status >= 400) {
      std::string body = error_body_whole ? utf8_lossy(error_body) : std::string();
      return fail(format_named(tr("Gitea-Server antwortete mit HTTP {code}: {body}"),
                               {{"code", static_cast<int64_t>(status)}, {"body", body}}));
    }
    return reply;
  }
  return fail(std::string(tr("Zu viele Weiterleitungen (Redirect-Schleife abgebrochen).")));
}

}  // namespace tavrin
