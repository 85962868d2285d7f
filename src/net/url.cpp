/*
 * Parses, resolves and rebuilds URLs with libcurl's URL API. parse_url and resolve_url put text
 * into a CURLU handle through set, and describe reads the parsed pieces back out of that handle.
 * url_with_path starts from such a Url's text and joins it to an encoded path, which
 * append_path_segment can build piece by piece. Each call owns its handle and frees it on return.
 */
#include "net/url.h"

#include <curl/curl.h>

#include <memory>

namespace tavrin::net {

namespace {

using Handle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// A part that curl does not give comes back as "", so callers test for empty instead of an error
// code.
std::string part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  std::string out;
  if (curl_url_get(u, which, &text, flags) == CURLUE_OK && text) out = text;
  curl_free(text);
  return out;
}

Result<Url, std::string> describe(CURLU* u) {
  Url url;
  url.text = part(u, CURLUPART_URL);
  url.scheme = part(u, CURLUPART_SCHEME);
  std::string host = part(u, CURLUPART_HOST);
  if (host.empty()) return make_error(std::string("empty host"));
  url.origin = url.scheme + "://" + host;
  url.host = host;
  url.port = part(u, CURLUPART_PORT);
  url.path = part(u, CURLUPART_PATH);
  std::string port = part(u, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  if (!port.empty()) url.origin += ":" + port;
  return url;
}

Result<Url, std::string> set(CURLU* u, std::string_view text) {
  // Any scheme parses; the caller's rules decide which ones pass.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return make_error(std::string(curl_url_strerror(rc)));
  return describe(u);
}

}  // namespace

Result<Url, std::string> parse_url(std::string_view text) {
  Handle u(curl_url(), curl_url_cleanup);
  return set(u.get(), text);
}

Result<Url, std::string> resolve_url(const Url& base, std::string_view reference) {
  Handle u(curl_url(), curl_url_cleanup);
  auto first = set(u.get(), base.text);
  if (!first) return first;
  return set(u.get(), reference);  // a relative reference resolves against the URL already set
}

void append_path_segment(std::string& path, std::string_view segment) {
  // Nothing is appended here, not even the "/"; an empty segment does add its "/".
  if (segment == "." || segment == "..") return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kEncoded = " \"#%/<>?\\`{}";
  path.push_back('/');
  for (char ch : segment) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || kEncoded.find(ch) != std::string_view::npos) {
      path.push_back('%');
      // A space is 0x20: 0x20 >> 4 is 2 and 0x20 & 15 is 0, giving "%20".
      path.push_back(kHex[c >> 4]);
      path.push_back(kHex[c & 15]);
    } else {
      path.push_back(ch);
    }
  }
}

Result<std::string, std::string> url_with_path(const Url& url, std::string_view path) {
  Handle u(curl_url(), curl_url_cleanup);
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  // The path is put in by hand: curl would rewrite its percent-escapes in lower case.
  if (rc == CURLUE_OK) rc = curl_url_set(u.get(), CURLUPART_PATH, "/", 0);
  if (rc == CURLUE_OK) rc = curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0);
  if (rc == CURLUE_OK) rc = curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  if (rc != CURLUE_OK) return make_error(std::string(curl_url_strerror(rc)));
  std::string text = part(u.get(), CURLUPART_URL);
  if (text.empty() || text.back() != '/') return make_error(std::string("the address takes no path"));
  text.pop_back();
  return text + std::string(path);
}

}  // namespace tavrin::net
