#include "sync/secret_store.h"

#include <libsecret/secret.h>

namespace tavrin {
namespace {

const SecretSchema* app_password_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.tavrin.NextcloudAppPassword";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"login", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The GLib error's text, freeing it.
std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

class SecretServiceStore final : public SecretStore {
 public:
  Status<std::string> store(std::string_view server, std::string_view login, std::string_view password) override {
    const std::string s(server), l(login), p(password);
    const std::string label = "tavrin Nextcloud " + l + "@" + s;
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(app_password_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                   p.c_str(), nullptr, &error, "server", s.c_str(), "login", l.c_str(),
                                                   nullptr);
    if (!ok || error) return make_error(take_message(error));
    return Unit{};
  }

  Result<std::optional<std::string>, std::string> find(std::string_view server, std::string_view login) override {
    const std::string s(server), l(login);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(app_password_schema(), nullptr, &error, "server", s.c_str(), "login",
                                               l.c_str(), nullptr);
    if (error) {
      if (found) secret_password_free(found);
      return make_error(take_message(error));
    }
    if (!found) return std::optional<std::string>();
    std::optional<std::string> password = std::string(found);
    secret_password_free(found);
    return password;
  }

  Status<std::string> remove(std::string_view server, std::string_view login) override {
    const std::string s(server), l(login);
    GError* error = nullptr;
    secret_password_clear_sync(app_password_schema(), nullptr, &error, "server", s.c_str(), "login", l.c_str(),
                               nullptr);
    if (error) return make_error(take_message(error));
    return Unit{};
  }
};

}  // namespace

std::shared_ptr<SecretStore> make_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace tavrin
