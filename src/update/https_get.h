// GET with the release server's rules: https only (http when allowed), at most five
// redirects followed by hand with each target checked again, and the access token sent only
// to the origin of the first address. The reply's body goes to the caller's sink; error
// replies become the translated texts the update centre shows.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "net/http_client.h"

namespace tavrin {

struct HttpsGetError {
  std::string text;        // translated, ready to be shown
  std::string transport;   // the client's words when the transfer itself failed
  bool in_body = false;    // the failure came while the final reply's body was being read
  net::HttpFailure failure = net::HttpFailure::Transport;
};

// on_body gets the final reply's head (status below 300, or 300, or 309 and up below 400)
// and returns its body sink. The client settings' max_body limits that body.
Result<net::HttpHead, HttpsGetError> https_get(const net::HttpSettings& client, const std::string& url,
                                               const std::optional<std::string>& token, bool allow_http,
                                               const net::HeadHandler& on_body);

// The client settings of the release check and the download.
net::HttpSettings release_client_settings(const std::optional<std::string>& ca_file, uint64_t max_body);

}  // namespace tavrin
