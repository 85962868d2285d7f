// URLs as the release server's rules need them: parsing an absolute address, resolving a
// redirect target against the current one, and the origin that decides where a token may go;
// and as WebDAV addresses need them: appending path segments under the URL Standard's rule.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrin::net {

struct Url {
  std::string text;    // the serialised form
  std::string scheme;  // lower case
  std::string origin;  // scheme "://" host, and ":" port when it is not the scheme's default
  std::string host;
  std::string port;    // as the address names it, also the scheme's default; empty when not named
  std::string path;    // percent-encoded as parsed, beginning with "/"
};

// The error text is the parser's own.
Result<Url, std::string> parse_url(std::string_view text);
Result<Url, std::string> resolve_url(const Url& base, std::string_view reference);

// Appends "/" and one segment to an encoded path, as the URL Standard appends a path segment:
// "." and ".." are skipped; every byte that is a control, DEL or not ASCII, and space, '"', '#',
// '%', '/', '<', '>', '?', '\', '`', '{' and '}' become "%" and two uppercase hex digits.
void append_path_segment(std::string& path, std::string_view segment);

// The URL's serialised form with its path replaced by an encoded path (query and fragment
// dropped).
Result<std::string, std::string> url_with_path(const Url& url, std::string_view path);

}  // namespace tavrin::net
