// The test's side of the fake Nextcloud's login: its /_test/ control addresses (the browser
// step's grant, the valid app passwords, the flows not yet collected) called over loopback.
#pragma once

#include <optional>
#include <string>

#include "net/http_client.h"
#include "support/fake_nextcloud.h"

namespace tavrin::test {

// The body of a control request answered 200; none otherwise. `ca_file` for an https server.
inline std::optional<std::string> fake_control(const FakeNextcloud& server, const std::string& method,
                                               const std::string& path_and_query,
                                               const std::optional<std::string>& ca_file = std::nullopt) {
  net::HttpSettings settings;
  settings.ca_file = ca_file;
  net::HttpRequest request;
  request.method = method;
  request.url = server.base_url() + path_and_query;
  if (method == "POST") request.body = std::string();
  auto reply = net::http_request(settings, request);
  if (!reply || reply->head.status != 200) return std::nullopt;
  return reply->body;
}

// Grants the login flows that wait to `login`; false while none waits.
inline bool grant_login(const FakeNextcloud& server, const std::string& login,
                        const std::optional<std::string>& ca_file = std::nullopt) {
  return fake_control(server, "POST", "/_test/grant?login=" + login, ca_file).has_value();
}

// The user's app passwords the server accepts now, as its JSON list.
inline std::string valid_app_passwords(const FakeNextcloud& server, const std::string& login,
                                       const std::optional<std::string>& ca_file = std::nullopt) {
  return fake_control(server, "GET", "/_test/app_passwords?login=" + login, ca_file).value_or("?");
}

}  // namespace tavrin::test
