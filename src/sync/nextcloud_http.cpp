/*
 * Builds requests to a Nextcloud server, sends them and turns failures into errors and user text.
 * ocs_request walks the whole path: make_http_agent, new_request, send_request, then one of the
 * two check_response overloads, with nextcloud_error_message left to the caller. A refused
 * certificate travels between these steps in the agent's `rejected` slot: new_request empties it,
 * send_request fills it and check_response reads it. A failure must therefore be checked with the
 * same agent, before its next new_request.
 */
#include "sync/nextcloud_http.h"

#include <array>

#include "base/text.h"
#include "i18n/i18n.h"
#include "storage/paths.h"

namespace tavrin {

// Collects the hex digits in upper case, then writes them out again in pairs. Colons are skipped
// wherever they stand, so "ab:cd" and "abcd" contribute the same four digits.
std::string canonical_fingerprint(std::string_view text) {
  std::string digits;
  for (char c : trim_ascii_space(text)) {
    if (c == ':') continue;
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    // Any other character gives back the text as it came, surrounding blanks included.
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::string(text);
    digits.push_back(c);
  }
  // A SHA-256 digest has 32 bytes, hence 64 hex digits; the result is 95 characters long, 64
  // digits and 31 colons.
  if (digits.size() != 64) return std::string(text);
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (i > 0) out.push_back(':');
    out.append(digits, i, 2);
  }
  return out;
}

NextcloudAgent make_http_agent(const std::optional<std::string>& pinned) {
  NextcloudAgent agent;
  agent.user_agent = "tavrin (" + device_name() + ")";
  agent.settings.connect_timeout_ms = 10'000;
  agent.settings.read_timeout_ms = 120'000;
  if (pinned) agent.settings.pinned = canonical_fingerprint(*pinned);
  // A download may be a whole notebook's PDF: the store checks its own limits.
  agent.settings.max_body = 536'870'913;
  return agent;
}

net::HttpRequest new_request(NextcloudAgent& agent, std::string_view method, std::string url) {
  agent.rejected.reset();
  net::HttpRequest request;
  request.method = std::string(method);
  request.url = std::move(url);
  request.headers.emplace_back("User-Agent", agent.user_agent);
  return request;
}

Result<net::HttpResponse, net::HttpError> send_request(NextcloudAgent& agent, const net::HttpRequest& request) {
  auto reply = net::http_request(agent.session, agent.settings, request);
  // check_response looks at this slot and not at the kind of the HttpError, so it must be filled
  // before the reply goes back. Other failures leave it empty.
  if (!reply && reply.error().failure == net::HttpFailure::UntrustedCertificate)
    agent.rejected = RefusedCertificate{reply.error().fingerprint, reply.error().certificate};
  return reply;
}

// Base64 by hand: three bytes make a 24-bit number that is cut into four 6-bit indexes. Login "a"
// and password "b" give the bytes 61 3A 62, the indexes 24, 19, 41, 34 and so "Basic YTpi".
std::string basic_auth_header(std::string_view login, std::string_view password) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string plain;
  plain.reserve(login.size() + 1 + password.size());
  plain.append(login).push_back(':');
  plain.append(password);
  std::string out = "Basic ";
  size_t i = 0;
  for (; i + 3 <= plain.size(); i += 3) {
    // Without the uint8_t casts, a UTF-8 byte from 0x80 up would be negative where char is signed,
    // and its sign bits would overwrite the neighbouring bytes.
    uint32_t n = (uint8_t(plain[i]) << 16) | (uint8_t(plain[i + 1]) << 8) | uint8_t(plain[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(n >> s) & 63]);
  }
  // One or two bytes left over are padded to four characters: "a:" becomes "YTo=" and ":" alone
  // becomes "Og==".
  if (size_t rest = plain.size() - i; rest > 0) {
    uint32_t n = uint8_t(plain[i]) << 16;
    if (rest == 2) n |= uint8_t(plain[i + 1]) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

NextcloudError check_response(const NextcloudAgent& agent, const net::HttpError& failure) {
  // The slot decides, whatever kind of failure is passed in.
  if (agent.rejected) {
    return NextcloudError{NextcloudErrorKind::UntrustedCertificate, agent.rejected->fingerprint,
                          agent.rejected->problems};
  }
  return nextcloud_error(NextcloudErrorKind::Unreachable, failure.message);
}

NextcloudError check_response(const net::HttpResponse& reply) {
  long status = reply.head.status;
  if (status == 401) return nextcloud_error(NextcloudErrorKind::AuthRejected);
  if (status == 404) return nextcloud_error(NextcloudErrorKind::NotFound);
  if (status == 412) return nextcloud_error(NextcloudErrorKind::Changed);
  // 507 Insufficient Storage: the account's quota or the server's disk is used up.
  if (status == 507) {
    return nextcloud_error(NextcloudErrorKind::Other, std::string(tr("Der Server ist voll – kein Platz für weitere Dateien")));
  }
  // A redirect arrives here as a reply because the agent follows none. One without a Location,
  // such as a plain 304, falls through to the general text with its code.
  if (status >= 300 && status <= 399) {
    if (auto to = reply.head.header("Location"))
      return nextcloud_error(NextcloudErrorKind::Other,
                             format_named(tr("Der Server leitet nach {to} weiter – bitte diese Adresse verwenden"),
                                          {{"to", *to}}));
  }
  return nextcloud_error(NextcloudErrorKind::Other,
                         format_named(tr("Server-Fehler {code}"), {{"code", static_cast<int64_t>(status)}}));
}

std::string nextcloud_error_message(const NextcloudError& error) {
  switch (error.kind) {
    case NextcloudErrorKind::UntrustedCertificate: {
      if (error.certificate.differs_from_pinned) {
        return format_named(tr("Das Zertifikat des Servers ist nicht das, dem du vertraut hast (SHA-256 {fingerprint}) – "
                               "vielleicht fängt jemand die Verbindung ab"),
                            {{"fingerprint", error.text}});
      }
      std::string text =
          format_named(tr("Zertifikat nicht vertrauenswürdig (SHA-256 {fingerprint})"), {{"fingerprint", error.text}});
      if (const std::string why = certificate_problems_text(error.certificate); !why.empty()) text += ": " + why;
      return text;
    }
    case NextcloudErrorKind::Unreachable:
      return format_named(tr("Server nicht erreichbar: {msg}"), {{"msg", error.text}});
    case NextcloudErrorKind::AuthRejected: return std::string(tr("Anmeldung abgelehnt – bitte neu verbinden"));
    case NextcloudErrorKind::NotFound: return std::string(tr("Nicht gefunden"));
    case NextcloudErrorKind::Changed: return std::string(tr("Inzwischen geändert"));
    case NextcloudErrorKind::Other: return error.text;
  }
  // Each enumerator returns above; this return serves a value outside the enumeration.
  return error.text;
}

std::string certificate_problems_text(const net::CertificateProblems& p) {
  std::string out;
  const auto add = [&out](std::string_view why) {
    if (!out.empty()) out += ", ";
    out += why;
  };
  if (p.expired) add(tr("abgelaufen"));
  if (p.not_yet_valid) add(tr("noch nicht gültig"));
  if (p.wrong_host) add(tr("für einen anderen Servernamen ausgestellt"));
  if (p.unknown_issuer) add(tr("von keiner bekannten Stelle signiert"));
  // The vague reason is added only when no precise one was found: expired and other together give
  // just "abgelaufen".
  if (p.other && out.empty()) add(tr("ungültig"));
  return out;
}

// Encodes byte by byte: a=x y and an empty b become "a=x+y&b=", and "ä" becomes "%C3%A4".
// form_value in share_ops.cpp relies on an empty name giving "=" followed by the value.
std::string form_urlencode(const FormFields& form) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, std::string_view text) {
    // The unsigned type keeps c >> 4 within 0 to 15, the range of kHex.
    for (unsigned char c : text) {
      bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                   c == '-' || c == '.' || c == '_';
      if (plain) {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : form) {
    // Every field writes at least its "=", so an empty `out` means the first field.
    if (!out.empty()) out.push_back('&');
    encode(out, name);
    out.push_back('=');
    encode(out, value);
  }
  return out;
}

namespace {

// The result points into `body` and is valid only as long as that lives; ocs_request copies the
// value before its parsed body goes away.
const JsonValue* ocs_member(const JsonValue& body, std::string_view inner) {
  const JsonValue* ocs = body.find("ocs");
  if (!ocs || !ocs->is_object()) return nullptr;
  return ocs->find(inner);
}

}  // namespace

Result<JsonValue, NextcloudError> ocs_request(const Account& account, std::string_view method, std::string_view path,
                                              const FormFields& form) {
  NextcloudAgent agent = make_http_agent(account.pinned_cert);
  // A path with a query of its own, like "sharees?search=x", gets "&format=json", one without gets
  // "?format=json".
  std::string url = account.server + "/" + std::string(path) +
                    (path.find('?') != std::string_view::npos ? "&" : "?") + "format=json";
  net::HttpRequest request = new_request(agent, method, std::move(url));
  // Nextcloud refuses OCS calls that lack this header.
  request.headers.emplace_back("OCS-APIRequest", "true");
  request.headers.emplace_back("Accept", "application/json");
  request.headers.emplace_back("Authorization", basic_auth_header(account.login_name, account.app_password));
  if (!form.empty()) {
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = form_urlencode(form);
  }
  auto reply = send_request(agent, request);
  if (!reply) return make_error(check_response(agent, reply.error()));
  long status = reply->head.status;
  // A success status with unreadable JSON is still an error, while readable JSON without "data" is
  // a success holding null.
  if (status >= 200 && status <= 299) {
    auto body = parse_json_value(reply->body);
    if (!body) return make_error(nextcloud_error(NextcloudErrorKind::Other, "Failed to read JSON: " + body.error().display()));
    const JsonValue* data = body->is_object() ? ocs_member(*body, "data") : nullptr;
    return data ? *data : JsonValue::make_null();
  }
  // These are judged before the body is read, so a message in it cannot replace AuthRejected or
  // the redirect's address.
  if (status == 401 || (status >= 300 && status <= 399)) return make_error(check_response(*reply));
  if (auto body = parse_json_value(reply->body); body && body->is_object()) {
    if (const JsonValue* meta = ocs_member(*body, "meta"); meta && meta->is_object()) {
      if (const JsonValue* message = meta->find("message");
          message && message->kind == JsonKind::String && !message->string.empty())
        return make_error(nextcloud_error(NextcloudErrorKind::Other, message->string));
    }
  }
  // Reached when the body gave no message: a 404 with a text in "meta" has already left as Other
  // with that text.
  if (status == 404) return make_error(nextcloud_error(NextcloudErrorKind::NotFound));
  return make_error(nextcloud_error(NextcloudErrorKind::Other,
                                    format_named(tr("Server-Fehler {code}"), {{"code", static_cast<int64_t>(status)}})));
}

}  // namespace tavrin
