#include "sync/secret_store.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <optional>
#include <string_view>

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

// A yes/no question to the session bus about the secret service's name; none when it cannot
// be asked.
std::optional<bool> ask_bus(GDBusConnection* bus, const char* method) {
  GError* error = nullptr;
  const bool listing = std::string_view(method) == "ListActivatableNames";
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      listing ? nullptr : g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE(listing ? "(as)" : "(b)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  bool yes = false;
  if (listing) {
    GVariantIter* names = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply, "(as)", &names);
    while (g_variant_iter_next(names, "&s", &name)) yes = yes || std::string_view(name) == "org.freedesktop.secrets";
    g_variant_iter_free(names);
  } else {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    yes = owned != FALSE;
  }
  g_variant_unref(reply);
  return yes;
}

// False only when it is certain that no secret service exists for this process: no session bus
// can be reached, or the bus has the service neither running nor able to start it. Nothing can
// be stored in such a place, so there is nothing to remove from it.
bool secret_service_may_exist() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  const std::optional<bool> running = ask_bus(bus, "NameHasOwner");
  const std::optional<bool> startable = running.value_or(false) ? running : ask_bus(bus, "ListActivatableNames");
  g_object_unref(bus);
  // A bus that does not answer is no proof of absence: the removal is tried and its error shown.
  return !running || !startable || *running || *startable;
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
    if (!secret_service_may_exist()) return Unit{};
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
