// URLs as the release server's rules need them: parsing an absolute address, resolving a
// redirect target against the current one, and the origin that decides where a token may go.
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

}  // namespace tavrin::net
