// A secret store in memory for the tests of its callers, which can also be made unreachable
// (every call then fails as a missing secret service would).
#pragma once

#include <map>
#include <string>
#include <utility>

#include "sync/secret_store.h"

namespace tavrin::test {

class MemorySecretStore final : public SecretStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> items;  // (server, login) -> password
  bool reachable = true;

  Status<std::string> store(std::string_view server, std::string_view login, std::string_view password) override {
    if (!reachable) return make_error(std::string(kUnreachable));
    items[{std::string(server), std::string(login)}] = std::string(password);
    return Unit{};
  }
  Result<std::optional<std::string>, std::string> find(std::string_view server, std::string_view login) override {
    if (!reachable) return make_error(std::string(kUnreachable));
    auto it = items.find({std::string(server), std::string(login)});
    if (it == items.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Status<std::string> remove(std::string_view server, std::string_view login) override {
    if (!reachable) return make_error(std::string(kUnreachable));
    items.erase({std::string(server), std::string(login)});
    return Unit{};
  }

  static constexpr const char* kUnreachable = "The name org.freedesktop.secrets was not provided";
};

}  // namespace tavrin::test
