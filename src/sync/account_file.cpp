/*
 * Keeps the sync account in two places: server, names and pinned certificate in a JSON file, the
 * app password in the secret store under server and login name. Writing stores the password first
 * and the file second. Reading joins the two again and, when the file still holds a password,
 * moves it into the store and rewrites the file without it. An account is returned only when a
 * password was found in one of the two places.
 */
#include "sync/account_file.h"

#include <sys/stat.h>

#include <system_error>

#include "i18n/i18n.h"
#include "json/document.h"
#include "json/writer.h"
#include "storage/atomic_write.h"
#include "storage/read_file.h"

namespace tavrin {

// The file as it is read: the account's fields and, from older files, the password.
struct AccountFileRecord {
  std::string server;
  std::string login_name;
  std::string user_id;
  std::optional<std::string> pinned_cert;
  // Only read, never written: account_file_json has no key for it, so writing the file again is
  // what removes an old password.
  std::optional<std::string> app_password;
};

namespace json {
template <>
struct Record<AccountFileRecord> {
  static constexpr std::string_view kExpecting = "struct AccountFile";
  // The position in this list is the number read_field receives, so a new or moved entry needs the
  // matching case there.
  static constexpr Field kFields[] = {{"server", Need::Required},
                                      {"login_name", Need::Required},
                                      {"user_id", Need::Required},
                                      {"pinned_cert", Need::Optional},
                                      {"app_password", Need::Optional}};
  template <class Src>
  static bool read_field(Src& src, int field, AccountFileRecord& out) {
    // Reads the value itself; read_optional wraps it for the two fields that may be absent.
    const auto text = [](Src& s, std::string& v) { return s.read_string(v); };
    switch (field) {
      case 0: return src.read_string(out.server);
      case 1: return src.read_string(out.login_name);
      case 2: return src.read_string(out.user_id);
      case 3: return read_optional(src, out.pinned_cert, text);
      case 4: return read_optional(src, out.app_password, text);
    }
    return false;
  }
};
}  // namespace json

namespace {

// Replaces the whole file from the account's fields, which is also how a password left in it
// disappears. Only a failed write is reported; the result of chmod is not looked at.
Status<std::string> write_file_without_password(const std::filesystem::path& file, const Account& account) {
  if (auto written = write_atomic(file, account_file_json(account)); !written) {
    return make_error(format_named(tr("I/O-Fehler: {e}"), {{"e", written.error().display()}}));
  }
  ::chmod(file.c_str(), 0600);
  return Unit{};
}

}  // namespace

std::string account_file_json(const Account& account) {
  JsonWriter w;
  w.begin_object();
  w.key("server");
  w.write_string(account.server);
  w.key("login_name");
  w.write_string(account.login_name);
  w.key("user_id");
  w.write_string(account.user_id);
  // Without a pinned certificate the key is left out, which the reader accepts because the field
  // is optional.
  if (account.pinned_cert) {
    w.key("pinned_cert");
    w.write_string(*account.pinned_cert);
  }
  w.end_object();
  return w.take();
}

Status<std::string> write_account_file(const std::filesystem::path& config_dir, const Account& account,
                                       SecretStore& secrets) {
  std::error_code ec;
  std::filesystem::create_directories(config_dir, ec);
  if (ec) return make_error(ec.message());
  ::chmod(config_dir.c_str(), 0700);
  // Stored before the file is written: if the secret store refuses, the function returns here and
  // no file names an account whose password was never saved.
  if (auto stored = secrets.store(account.server, account.login_name, account.app_password); !stored) {
    return make_error(std::move(stored).error());
  }
  return write_file_without_password(config_dir / kAccountFileName, account);
}

AccountRead read_account_file(const std::filesystem::path& config_dir, SecretStore& secrets) {
  const std::filesystem::path file = config_dir / kAccountFileName;
  const Result<std::string, IoError> bytes = read_file_bytes(file);
  // A missing, unreadable or unparsable file gives an empty result without a notice, the same as
  // having no account.
  if (!bytes) return {};
  auto record = json::read_json_text<AccountFileRecord>(*bytes, true, json::ReadRecord{});
  if (!record) return {};
  // The empty fourth value is the password, which is filled in below from the store or the file.
  Account account{record->server, record->login_name, record->user_id, {}, record->pinned_cert};

  AccountRead read;
  auto found = secrets.find(account.server, account.login_name);
  // Two levels: found is false when the store could not be asked, *found is empty when it answered
  // but has no such entry. The store's password is preferred to one in the file.
  if (found && *found) {
    account.app_password = std::move(**found);
  } else if (record->app_password) {
    account.app_password = *record->app_password;
  } else {
    // Only an unreachable store earns a notice. When it answered and simply has no password, the
    // account is left unset without a word.
    if (!found) {
      read.notice = format_named(tr("Nextcloud-Zugang nicht geladen: kein Schlüsselbund erreichbar ({err})"),
                                 {{"err", found.error()}});
    }
    return read;
  }

  // A password still in the file moves into the secret service, then out of the file.
  if (record->app_password) {
    Status<std::string> moved = Unit{};
    // A password already in the store is not overwritten by the one in the file. The move above
    // emptied only the string, so *found still tells that there was an entry.
    if (!found || !*found) moved = secrets.store(account.server, account.login_name, *record->app_password);
    // Runs only once the password is in the store; after a failed store the file stays as it is,
    // because it holds the only copy.
    if (moved) moved = write_file_without_password(file, account);
    if (!moved) {
      read.notice = format_named(tr("Das App-Passwort liegt noch unverschlüsselt in nextcloud.json: {err}"),
                                 {{"err", moved.error()}});
    }
  }
  // A failed clean-up does not cost the user the account: it is returned with its password, along
  // with the notice, and the next read tries again.
  read.account = std::move(account);
  return read;
}

}  // namespace tavrin
