/*
 * Logs in to a server through the browser and turns the result into an Account. nextcloud_connect
 * checks the address, cancels an earlier attempt and starts a detached thread, where run_flow
 * probes the server, starts the login, polls until access is granted and asks for the user id.
 * login_flow then publishes the outcome in SyncShared: an account in login_result, or a failure as
 * the status. Each attempt has its own cancel flag, shared between the handle and the thread, and
 * the mutex in SyncShared decides between a cancel and a late outcome.
 */
#include "sync/login_flow.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "base/text.h"
#include "i18n/i18n.h"
#include "json/document.h"
#include "net/http_client.h"
#include "net/url.h"
#include "update/install.h"

namespace tavrin {

// The replies of the flow, as far as it reads them.
struct LoginPoll {
  std::string token;
  std::string endpoint;
};
struct LoginStart {
  LoginPoll poll;
  std::string login;
};
struct LoginDone {
  std::string login_name;
  std::string app_password;
};

namespace json {
template <>
struct Record<LoginPoll> {
  static constexpr std::string_view kExpecting = "struct Poll";
  // The position in this table is the field number passed to read_field, so the cases below must
  // keep the same order; both records further down follow the same rule.
  static constexpr Field kFields[] = {{"token", Need::Required}, {"endpoint", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, LoginPoll& out) {
    switch (field) {
      case 0: return src.read_string(out.token);
      case 1: return src.read_string(out.endpoint);
    }
    return false;
  }
};
template <>
struct Record<LoginStart> {
  static constexpr std::string_view kExpecting = "struct Start";
  static constexpr Field kFields[] = {{"poll", Need::Required}, {"login", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, LoginStart& out) {
    switch (field) {
      // The nested object is read through the Record<LoginPoll> above.
      case 0: return src.read_record(out.poll);
      case 1: return src.read_string(out.login);
    }
    return false;
  }
};
template <>
struct Record<LoginDone> {
  static constexpr std::string_view kExpecting = "struct Done";
  static constexpr Field kFields[] = {{"loginName", Need::Required}, {"appPassword", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, LoginDone& out) {
    switch (field) {
      case 0: return src.read_string(out.login_name);
      case 1: return src.read_string(out.app_password);
    }
    return false;
  }
};
}  // namespace json

namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The path up to the first part that belongs to a page of the server, not to its base.
std::string base_path(std::string path) {
  // find gives npos, the largest value, for a missing part, so min ignores it and the earliest
  // match wins. In "/cloud/index.php/apps/files" the matches are at 6 and 16, which leaves
  // "/cloud". "/s/" has its closing slash so that a folder like "/shop" is kept.
  size_t cut = path.size();
  for (std::string_view part : {"/index.php", "/apps/", "/login", "/remote.php", "/status.php", "/s/"}) {
    cut = std::min(cut, path.find(part));
  }
  path.resize(cut);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

std::string not_nextcloud() { return std::string(tr("Unter dieser Adresse antwortet kein Nextcloud-Server")); }

using FlowResult = Result<Account, NextcloudError>;

NextcloudError other(std::string text) { return nextcloud_error(NextcloudErrorKind::Other, std::move(text)); }

// A request of the flow: no reply, or a reply of 300 and more, is its error.
Result<net::HttpResponse, NextcloudError> send_checked(NextcloudAgent& agent, const net::HttpRequest& request) {
  auto reply = send_request(agent, request);
  if (!reply) return make_error(check_response(agent, reply.error()));
  if (reply->head.status >= 300) return make_error(check_response(*reply));
  return std::move(reply).value();
}

bool cancelled(const LoginInputs& in) { return in.cancel->load(); }

Status<std::string> open_with_xdg_open(const std::string& url) { return spawn_detached("xdg-open", {url}); }

FlowResult run_flow(LoginInputs& in) {
  NextcloudAgent agent = make_http_agent(in.pinned);

  // 1. Is there a Nextcloud at this address?
  {
    auto reply = send_checked(agent, new_request(agent, "GET", in.server + "/status.php"));
    if (!reply) return make_error(std::move(reply).error());
    auto body = parse_json_value(reply->body);
    const JsonValue* installed = body ? body->find("installed") : nullptr;
    // A reply that is not JSON, lacks the member or says false is treated alike: without a
    // finished installation there is nothing to log in to.
    if (!installed || installed->kind != JsonKind::Bool || !installed->boolean) return make_error(other(not_nextcloud()));
  }

  // 2. Start the flow.
  LoginStart start;
  {
    net::HttpRequest request = new_request(agent, "POST", in.server + "/index.php/login/v2");
    request.body = std::string();
    auto reply = send_checked(agent, request);
    if (!reply) return make_error(std::move(reply).error());
    auto parsed = json::read_json_text<LoginStart>(reply->body, true, json::ReadRecord{});
    if (!parsed) return make_error(other(not_nextcloud()));
    start = std::move(parsed).value();
  }

  // 3.-5. The login page in the browser, then wait for the user.
  const std::string login_page = normalize_login_url(start.login, in.server);
  const std::string poll_url = normalize_login_url(start.poll.endpoint, in.server);
  std::optional<std::string> unsafe;
  // Both addresses are checked before the browser is started or a token sent. The rules differ:
  // the login page may lie on another host if it uses https, while polling must stay on the
  // server's own origin.
  if (!login_page_may_open(login_page, in.server)) {
    unsafe = login_page;
  } else if (!poll_address_allowed(poll_url, in.server)) {
    unsafe = poll_url;  // the token and the app password in its answer would leave the server
  }
  if (unsafe) {
    return make_error(other(format_named(tr("Der Server nennt eine unsichere Anmeldeadresse: {url}"), {{"url", *unsafe}})));
  }
  const bool elsewhere = login_page_elsewhere(login_page, in.server);
  // A page on another host is not opened unasked; its address is published in the status below,
  // with the flag that marks it as foreign.
  if (!elsewhere) {
    // The conditional yields a temporary launcher in either case, and binding it to a const
    // reference keeps it alive for the call. A failed launch does not end the flow, as the user
    // can still open the published address by hand.
    const BrowserLauncher& launch = in.options.open_browser ? in.options.open_browser : BrowserLauncher(open_with_xdg_open);
    if (auto opened = launch(login_page); !opened) {
      std::fprintf(stderr, "[Nextcloud] Browser nicht geöffnet, Anmeldung unter %s\n", login_page.c_str());
    }
  }
  set_sync_status(*in.shared, sync_status::WaitingForLogin{login_page, elsewhere});
  // The steady clock keeps the expiry right when the system time is changed during the wait.
  const auto started = std::chrono::steady_clock::now();
  const net::HttpSettings usual = agent.settings;

  // 6. Poll until the user has granted access.
  LoginDone done;
  for (;;) {
    // The wait ends early when the login expires meanwhile, so the expiry is told on time.
    const auto until_expiry = in.options.expiry - (std::chrono::steady_clock::now() - started);
    // With 400 ms left and an interval of 5 s this sleeps 401 ms; the extra millisecond carries
    // the elapsed time past the expiry, which the check below tests with a strict comparison. An
    // expiry already passed gives a negative wait, clamped to zero.
    std::this_thread::sleep_for(std::clamp<std::chrono::steady_clock::duration>(
        until_expiry + std::chrono::milliseconds(1), std::chrono::steady_clock::duration::zero(), in.options.poll_interval));
    // The flag is looked at once per round, after the sleep, so a cancel interrupts neither the
    // sleep nor a request under way.
    if (cancelled(in)) return make_error(other({}));  // dropped when published
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed > in.options.expiry) {
      return make_error(other(std::string(tr("Anmeldung abgelaufen – bitte erneut verbinden"))));
    }
    // A poll that hangs gives up when the login expires; its time-out is then a poll that did not
    // get through, and the next check ends the flow.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(in.options.expiry - elapsed);
    // Elapsed time is at most the expiry here, so left is not negative, and the added millisecond
    // keeps the limit positive: 250 ms left gives a limit of 251 ms.
    agent.settings.total_timeout_ms = std::max<long>(1, static_cast<long>(left.count()) + 1);
    net::HttpRequest request = new_request(agent, "POST", poll_url);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = form_urlencode({{"token", start.poll.token}});
    auto reply = send_checked(agent, request);
    // Restored before the result is examined, so that no way out of this round carries the
    // shortened limit into the user request below.
    agent.settings = usual;
    if (!reply) {
      const NextcloudErrorKind kind = reply.error().kind;
      // The server answers 404 for as long as the user has not granted access, and a lost
      // connection may come back, so both lead to another round. Other errors end the login.
      if (kind == NextcloudErrorKind::NotFound || kind == NextcloudErrorKind::Unreachable) continue;
      return make_error(std::move(reply).error());
    }
    auto parsed = json::read_json_text<LoginDone>(reply->body, true, json::ReadRecord{});
    if (!parsed) return make_error(other(parsed.error().display()));
    done = std::move(parsed).value();
    break;
  }

  // 7. Whose account is it?
  net::HttpRequest request = new_request(agent, "GET", in.server + "/ocs/v2.php/cloud/user?format=json");
  request.headers.emplace_back("OCS-APIRequest", "true");
  request.headers.emplace_back("Authorization", basic_auth_header(done.login_name, done.app_password));
  auto reply = send_checked(agent, request);
  if (!reply) return make_error(std::move(reply).error());
  auto body = parse_json_value(reply->body);
  if (!body) return make_error(other(body.error().display()));
  const JsonValue* ocs = body->find("ocs");
  const JsonValue* data = ocs ? ocs->find("data") : nullptr;
  // Each step passes on a null from the one before, so a reply of another shape ends in the single
  // check below.
  const JsonValue* id = data ? data->find("id") : nullptr;
  if (!id || id->kind != JsonKind::String) return make_error(other(std::string(tr("Unerwartete Antwort des Servers"))));

  // The login name is what the password authenticates with; the id is the server's own name for
  // the user and may differ from it, for example when someone logs in with a mail address.
  return Account{in.server, done.login_name, id->string, done.app_password, in.pinned};
}

}  // namespace

Result<std::string, std::string> normalize_server_address(std::string_view typed) {
  const std::string_view text = trim_ascii_space(typed);
  if (text.empty()) return make_error(std::string(tr("Bitte die Adresse des Nextcloud-Servers eingeben")));
  // Without a scheme https is assumed; plain http is used only when it was typed out.
  const std::string full = text.find("://") != std::string_view::npos ? std::string(text) : "https://" + std::string(text);
  auto url = net::parse_url(full);
  if (!url) return make_error(format_named(tr("Ungültige Adresse: {e}"), {{"e", url.error()}}));
  if ((url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
    return make_error(std::string(tr("Die Adresse muss mit https:// beginnen")));
  }
  // One server should give one spelling, because the result is the prefix of the request addresses
  // and is stored in the account, where it also serves to find the password. Host case, default
  // ports and trailing slashes are therefore evened out: port 443 on https is dropped, 8443 is
  // kept.
  std::string out = url->scheme + "://" + ascii_lower(url->host);
  const bool default_port = (url->scheme == "https" && url->port == "443") || (url->scheme == "http" && url->port == "80");
  if (!url->port.empty() && !default_port) out += ":" + url->port;
  out += base_path(url->path);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::string normalize_login_url(std::string_view returned, std::string_view server) {
  auto a = net::parse_url(returned);
  auto b = net::parse_url(server);
  // Equal origins need no repair. Otherwise the server may know itself under another name, such as
  // one behind a proxy, and the part from "/login/v2" on is moved to the address the user typed.
  if (a && b && a->origin == b->origin) return std::string(returned);
  const size_t at = returned.find("/login/v2");
  // Without that marker there is nothing to move over, so the address stays foreign and the checks
  // in run_flow decide about it.
  if (at == std::string_view::npos) return std::string(returned);
  return std::string(server) + "/index.php" + std::string(returned.substr(at));
}

bool login_page_may_open(std::string_view url, std::string_view server) {
  auto page = net::parse_url(url);
  if (!page) return false;
  if (page->scheme == "https") return true;
  // Plain http is accepted only if the user's server uses it too. The prefix test relies on the
  // lowercase scheme that normalize_server_address produces.
  return page->scheme == "http" && server.starts_with("http://");
}

bool login_page_elsewhere(std::string_view url, std::string_view server) {
  auto page = net::parse_url(url);
  auto own = net::parse_url(server);
  // An address that cannot be parsed counts as elsewhere, which keeps the browser shut. Only the
  // hosts are compared, so another port on the same host is not elsewhere.
  if (!page || !own) return true;
  return ascii_lower(page->host) != ascii_lower(own->host);
}

bool poll_address_allowed(std::string_view url, std::string_view server) {
  auto poll = net::parse_url(url);
  auto own = net::parse_url(server);
  // The origin covers scheme, host and port, so this is stricter than the host comparison above;
  // an unparsable address is refused.
  return poll && own && poll->origin == own->origin;
}

void login_flow(LoginInputs in) {
  // Runs without the lock, since it may wait for the user until the login expires.
  FlowResult outcome = run_flow(in);
  SyncShared& shared = *in.shared;
  // Checked under the lock: a cancel that sets the flag first never sees a later report.
  std::lock_guard lock(shared.mutex);
  // Either order of the two threads works out: if the cancel takes the lock first, its flag is
  // already set and seen here; if this thread is first, the cancel then clears the login_result
  // left below.
  if (cancelled(in)) return;
  if (outcome) {
    // The status is not touched on success; the account waits here until it is claimed.
    shared.login_result = std::move(outcome).value();
  } else if (outcome.error().kind == NextcloudErrorKind::UntrustedCertificate) {
    shared.status = sync_status::UntrustedCertificate{in.server, outcome.error().text, outcome.error().certificate};
  } else {
    shared.status = sync_status::Error{nextcloud_error_message(outcome.error())};
  }
}

void cancel_nextcloud_login(SyncHandle& handle) {
  if (handle.login_cancel) {
    (*handle.login_cancel)->store(true);
    // This drops only the handle's share of the flag; the login thread holds its own and can still
    // read it.
    handle.login_cancel.reset();
  }
  std::lock_guard lock(handle.shared->mutex);
  // An account a cancelled login left unclaimed is not taken any more.
  handle.shared->login_result.reset();
  // With an account present the status describes its synchronisation, so cancelling a login leaves
  // it alone.
  if (!handle.account) handle.shared->status = sync_status::NotConnected{};
}

void nextcloud_connect(SyncHandle& handle, std::string_view typed, const std::optional<std::string>& pinned,
                       LoginOptions options) {
  auto server = normalize_server_address(typed);
  // A mistyped address is reported before anything is cancelled, so a login already under way goes
  // on.
  if (!server) {
    set_sync_status(*handle.shared, sync_status::Error{std::move(server).error()});
    return;
  }
  // This must come before the new flag is stored, or it would cancel the login about to start. It
  // also precedes the Connecting status, which its own NotConnected would otherwise overwrite.
  cancel_nextcloud_login(handle);
  // A fresh flag per attempt: setting the old one back to false would revive a cancelled thread
  // that has not looked at it yet.
  CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
  handle.login_cancel = flag;
  set_sync_status(*handle.shared, sync_status::Connecting{});
  LoginInputs in{std::move(server).value(), pinned, handle.shared, flag, std::move(options)};
  net::http_global_init();
  // The inputs move into the closure, so the thread depends on neither this call's locals nor the
  // handle. The lambda is mutable because it moves them on into login_flow.
  std::thread([in = std::move(in)]() mutable {
    // An exception leaving a thread's function would end the whole program through std::terminate.
    try {
      login_flow(std::move(in));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[Nextcloud] Anmeldung abgebrochen: %s\n", e.what());
    }
  }).detach();
}

}  // namespace tavrin
