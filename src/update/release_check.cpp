/*
 * Asks the release server for the latest release and turns the outcome into one UpdateMsg. Control
 * runs straight down through check: the server address is judged before anything is requested, the
 * reply is collected in memory, read_release_json parses it, and the tag is compared with the
 * running version. A step that fails returns an Error at once. The Record specialisations tell the
 * JSON reader which keys to expect and where each value goes.
 */
#include "update/release_check.h"

#include "i18n/i18n.h"
#include "json/document.h"
#include "json/record.h"
#include "net/url.h"
#include "update/https_get.h"
#include "update/version.h"

namespace tavrin::json {

// An entry's position in kFields is the number its case in read_field must carry: "size" is entry
// 2, so case 2 fills out.size. Adding or moving a key means changing both together.
template <>
struct Record<GiteaAsset> {
  static constexpr std::string_view kExpecting = "struct GiteaAsset";
  static constexpr Field kFields[] = {{"id", Need::Required},
                                      {"name", Need::Required},
                                      {"size", Need::Default},
                                      {"download_count", Need::Default},
                                      {"browser_download_url", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, GiteaAsset& out) {
    switch (field) {
      case 0: return src.read_u64(out.id);
      case 1: return src.read_string(out.name);
      case 2: return src.read_u64(out.size);
      case 3: return src.read_u64(out.download_count);
      case 4: return src.read_string(out.browser_download_url);
    }
    return false;
  }
};

// The same pairing of table position and case holds here; "assets" is entry 7 and reads its
// elements as a list of records.
template <>
struct Record<GiteaRelease> {
  static constexpr std::string_view kExpecting = "struct GiteaRelease";
  static constexpr Field kFields[] = {{"id", Need::Required},         {"tag_name", Need::Required},
                                      {"name", Need::Required},       {"body", Need::Default},
                                      {"prerelease", Need::Default},  {"published_at", Need::Optional},
                                      {"html_url", Need::Default},    {"assets", Need::Default}};
  template <class Src>
  static bool read_field(Src& src, int field, GiteaRelease& out) {
    switch (field) {
      case 0: return src.read_u64(out.id);
      case 1: return src.read_string(out.tag_name);
      case 2: return src.read_string(out.name);
      case 3: return src.read_string(out.body);
      case 4: return src.read_bool(out.prerelease);
      case 5: return read_optional(src, out.published_at, [](Src& s, std::string& v) { return s.read_string(v); });
      case 6: return src.read_string(out.html_url);
      case 7: return read_record_list(src, out.assets);
    }
    return false;
  }
};

}  // namespace tavrin::json

namespace tavrin {

Result<GiteaRelease, std::string> read_release_json(std::string_view body) {
  auto release = json::read_json_text<GiteaRelease>(body, true, json::ReadRecord{});
  if (!release) return make_error("Failed to read JSON: " + release.error().display());
  return std::move(release).value();
}

std::string latest_release_url(const UpdateServerSettings& settings) {
  // Works on a copy and drops every trailing slash, so a server typed with "//" at its end still
  // gives a single slash before "api".
  std::string server = settings.server;
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server + "/api/v1/repos/" + settings.owner + "/" + settings.repo + "/releases/latest";
}

namespace {

UpdateMsg check(const UpdateConfig& config) {
  const UpdateServerSettings& s = config.settings;
  auto error = [](std::string text) -> UpdateMsg { return update_msg::Error{std::move(text)}; };
  auto server = net::parse_url(s.server);
  if (!server) {
    return error(format_named(tr("Ungültige Server-URL '{url}': {e}"), {{"url", s.server}, {"e", server.error()}}));
  }
  // Runs before the request, so the token is not handed to https_get for a refused scheme;
  // allow_http lifts the refusal.
  if (server->scheme != "https" && !s.allow_http) {
    return error(format_named(
        tr("Unsicheres Protokoll '{scheme}' abgewiesen. Es wird zwingend HTTPS verlangt (z. B. https://git.tavrin.org)."),
        {{"scheme", server->scheme}}));
  }
  std::string body;
  auto head = https_get(release_client_settings(s.ca_file, kReleaseJsonLimit), latest_release_url(s), s.token,
                        s.allow_http, [&body](const net::HttpHead&) -> net::BodySink {
                          return [&body](std::string_view piece) {
                            body.append(piece);
                            return true;
                          };
                        });
  if (!head) {
    const HttpsGetError& e = head.error();
    // A failure before the body is shown with its own text. One inside the body is reported as a
    // release that could not be processed, with an abort worded as an oversized reply.
    if (!e.in_body) return error(e.text);
    std::string why = e.failure == net::HttpFailure::Aborted ? "the reply is larger than allowed" : e.transport;
    return error(format_named(tr("Gitea Release-JSON konnte nicht verarbeitet werden: {e}"), {{"e", why}}));
  }
  auto release = read_release_json(body);
  if (!release) {
    return error(format_named(tr("Gitea Release-JSON konnte nicht verarbeitet werden: {e}"), {{"e", release.error()}}));
  }
  // The server's prerelease flag is checked apart from the tag, because a release flagged so may
  // carry a plain tag such as "1.2.0".
  if (release->prerelease && !s.allow_prerelease) return update_msg::UpToDate{config.current_version};
  // A tag that is no version also compares as not newer and ends as UpToDate, not as an Error.
  if (version_is_newer(release->tag_name, config.current_version, s.allow_prerelease)) {
    return update_msg::Available{std::move(release).value()};
  }
  return update_msg::UpToDate{config.current_version};
}

}  // namespace

// Takes the config by value, so the job works on its own strings and sender.
void check_for_updates(UpdateConfig config) { config.sender.send(check(config)); }

}  // namespace tavrin
