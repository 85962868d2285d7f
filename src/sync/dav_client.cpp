/*
 * Speaks WebDAV to the server for one folder of the user's files, and offers a second store that
 * shows a share's root as one top folder. A path becomes a URL under the client's base, goes out
 * with the authorization header, and the reply turns into entries, bytes, an ETag or an error.
 * Weak ETags met on the way are noted with their time in the client, and a later conditional
 * upload or delete of that file waits on this note before it sends. The share's store does no HTTP
 * itself: it strips its prefix from a path, calls the client, and puts the prefix back on listed
 * paths.
 */
#include "sync/dav_client.h"

#include <thread>

#include "base/text.h"
#include "i18n/i18n.h"
#include "net/url.h"
#include "sync/dav_listing.h"

namespace tavrin {

namespace {

// Asks for two properties: the ETag, and the resource type, which holds a "collection" element for
// a folder. The listing reader looks for these same element names, so both have to change
// together.
constexpr std::string_view kPropfindBody =
    R"(<?xml version="1.0"?><d:propfind xmlns:d="DAV:"><d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>)";

// The whole 2xx range counts, since WebDAV answers a good request with different codes: 207 for a
// listing, 201 or 204 for an upload.
bool succeeded(const net::HttpResponse& reply) { return reply.head.status >= 200 && reply.head.status <= 299; }

NextcloudError other(std::string text) { return nextcloud_error(NextcloudErrorKind::Other, std::move(text)); }

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty path gives one empty part, so
// callers skip or guard against these. The parts are views into the argument and must not outlive
// it.
std::vector<std::string_view> split_at_slash(std::string_view path) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

net::HttpRequest dav_request(DavClient& client, std::string_view method, std::string url) {
  net::HttpRequest request = new_request(client.agent, method, std::move(url));
  request.headers.emplace_back("Authorization", client.auth);
  return request;
}

// One request under a body limit of its own; the agent keeps its other settings.
Result<net::HttpResponse, net::HttpError> send_limited(NextcloudAgent& agent, const net::HttpRequest& request,
                                                       uint64_t limit) {
  // The limit is a setting of the shared agent, not of the request, so it is put back right after
  // the call, also when the request failed. Requests over one agent must not overlap, or one would
  // run under the other's limit.
  const uint64_t kept = agent.settings.max_body;
  agent.settings.max_body = limit;
  auto reply = send_request(agent, request);
  agent.settings.max_body = kept;
  return reply;
}

using Clock = std::chrono::steady_clock;

// How long a server may call a file freshly changed (Apache: one second), with a little room
// for the moment the server took the change's time.
constexpr auto kFreshFor = std::chrono::milliseconds(1050);

void note_changed(DavClient& client, std::string_view path, Clock::time_point when) {
  // Keeps the map from growing with every file ever seen. Entries younger than kFreshFor stay, as
  // a wait may still depend on them, so the map can exceed 256 for a moment during a large
  // listing.
  if (client.changed_at.size() >= 256) {
    std::erase_if(client.changed_at, [&](const auto& entry) { return when - entry.second >= kFreshFor; });
  }
  // A newer sighting replaces the older time, so the wait counts from the last one.
  client.changed_at.insert_or_assign(std::string(path), when);
}

// A condition on a file the server still calls freshly changed would be refused: wait until
// it is not. Runs on the sync thread only; the wait is at most about a second.
void wait_until_settled(DavClient& client, std::string_view path) {
  // The wait is measured from the noted time, not from now: a file noted at 10.000 s is settled at
  // 11.050 s, so a call at 10.300 s sleeps 0.750 s and a call at 12 s does not sleep. A file
  // without a note goes ahead at once.
  auto it = client.changed_at.find(path);
  if (it == client.changed_at.end()) return;
  const Clock::time_point settled = it->second + kFreshFor;
  // The note has done its work after this one wait. The end time is copied out first, because
  // erasing invalidates the iterator.
  client.changed_at.erase(it);
  if (Clock::now() < settled) std::this_thread::sleep_until(settled);
}

NextcloudError too_large() { return other(std::string(tr("Die Datei ist zu groß"))); }

// The server answered; it is its answer that is too big, so it is not shown as unreachable.
NextcloudError listing_too_large(uint64_t limit) {
  constexpr uint64_t kMiB = 1024 * 1024;
  // Whole mebibytes are shown as such, other limits in bytes: 10485760 becomes "10 MiB", 1500
  // becomes "1500 B".
  const std::string max = limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB" : std::to_string(limit) + " B";
  return other(
      format_named(tr("Die Ordnerliste vom Server ist größer als {max} und wird nicht gelesen"), {{"max", max}}));
}

// The shared sending step of the three kinds of listing: depth "0" for the folder itself, "1" for
// it and its direct content, "infinity" for the whole tree. Judging the status is left to the
// caller, because each treats refusals differently.
Result<net::HttpResponse, net::HttpError> send_propfind(DavClient& client, std::string_view folder,
                                                        std::string_view depth, uint64_t limit) {
  net::HttpRequest request = dav_request(client, "PROPFIND", dav_file_url(client, folder, true));
  request.headers.emplace_back("Depth", std::string(depth));
  request.headers.emplace_back("Content-Type", "application/xml; charset=utf-8");
  request.body = std::string(kPropfindBody);
  return send_limited(client.agent, request, limit);
}

// The entries of a successful listing's body.
Result<std::vector<DavEntry>, NextcloudError> read_listing(DavClient& client, const net::HttpResponse& reply,
                                                           std::string_view folder) {
  auto responses = read_multistatus(reply.body);
  if (!responses) return make_error(other(responses.error()));
  // The hrefs were percent-decoded while the body was read, so the base path is decoded too.
  // Compared in its encoded form, a user id or folder with a space would never match.
  auto base = net::parse_url(client.base);
  if (!base) return make_error(other(base.error()));
  auto entries = listing_entries(*responses, percent_decode(base->path), folder);
  if (!entries) return make_error(other(entries.error()));
  // Taken after the reply has arrived, hence no earlier than the server's own look at the files;
  // the wait built on it errs towards too long rather than too short.
  const Clock::time_point answered = Clock::now();
  for (const DavEntry& entry : *entries) {
    if (entry.etag.starts_with("W/")) note_changed(client, entry.path, answered);
  }
  return std::move(entries).value();
}

// Keeps three outcomes apart: an error, no value when the folder does not exist (404), and the
// entries, which may be an empty list for an empty folder. Callers rely on the difference between
// missing and empty.
Result<std::optional<std::vector<DavEntry>>, NextcloudError> propfind(DavClient& client, std::string_view folder,
                                                                      uint64_t limit = kDavListingLimit) {
  auto reply = send_propfind(client, folder, "1", limit);
  if (!reply) {
    if (reply.error().failure == net::HttpFailure::TooLarge) return make_error(listing_too_large(limit));
    return make_error(check_response(client.agent, reply.error()));
  }
  if (reply->head.status == 404) return std::optional<std::vector<DavEntry>>();
  if (!succeeded(*reply)) return make_error(check_response(*reply));
  auto entries = read_listing(client, *reply, folder);
  if (!entries) return make_error(std::move(entries).error());
  return std::optional<std::vector<DavEntry>>(std::move(entries).value());
}

// The ETag a listing of the parent folder gives the file.
Result<std::string, NextcloudError> listed_etag(DavClient& client, std::string_view path) {
  // "a/b.md" is looked up in the listing of "a", and "b.md", having no slash, in that of the
  // store's root.
  size_t slash = path.rfind('/');
  std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  auto listing = propfind(client, parent);
  if (!listing) return make_error(std::move(listing).error());
  if (!*listing) return make_error(nextcloud_error(NextcloudErrorKind::NotFound));
  for (const DavEntry& entry : **listing) {
    // An entry without an ETag is passed over, so the result is never an empty string; such a file
    // ends as NotFound, like one that is not listed.
    if (entry.path == path && !entry.etag.empty()) return entry.etag;
  }
  return make_error(nextcloud_error(NextcloudErrorKind::NotFound));
}

// The upload's reply named no ETag. A listing alone cannot tell whose version it describes:
// another device may have replaced the file since. So the listed ETag is taken only once a
// download shows our bytes under it (the download's own ETag, or an unchanged second
// listing, ties the bytes to it); anything else is Changed, and the round tries again.
Result<std::string, NextcloudError> etag_of_upload(DavClient& client, std::string_view path, std::string_view bytes) {
  // The order matters: the ETag is listed before the download, so that a second listing afterwards
  // can enclose it. An ETag that is the same before and after shows that the bytes in between
  // belong to it.
  auto listed = listed_etag(client, path);
  if (!listed) return listed;
  auto file = dav_get(client, path);
  if (!file) return make_error(std::move(file).error());
  if (file->bytes != bytes) return make_error(nextcloud_error(NextcloudErrorKind::Changed));
  // When the download names the listed ETag itself, the second listing is saved. A download
  // without an ETag gives an empty one and goes on to that listing.
  if (same_etag(file->etag, *listed)) return listed;
  auto again = listed_etag(client, path);
  if (!again) return again;
  if (!same_etag(*again, *listed)) return make_error(nextcloud_error(NextcloudErrorKind::Changed));
  return listed;
}

}  // namespace

Result<DavClient, NextcloudError> dav_url(const Account& account, std::string_view root_path) {
  // The added "/" guarantees a path with a last segment to remove, also for a server address
  // without any path. An address with the path "/cloud" gives "/cloud/", is cut back to "/cloud"
  // and then grows to "/cloud/remote.php/dav/files/…/".
  auto url = net::parse_url(account.server + "/");
  if (!url) return make_error(other(url.error()));
  std::string path = url->path;
  if (path.empty() || path.front() != '/') return make_error(other(account.server));
  path.pop_back();  // the empty last segment the "/" above gave, or the address's own
  for (std::string_view segment : {std::string_view("remote.php"), std::string_view("dav"), std::string_view("files"),
                                   std::string_view(account.user_id)})
    net::append_path_segment(path, segment);
  for (std::string_view segment : split_at_slash(root_path)) {
    // Skipping empty segments lets the root path be written with leading, trailing or doubled
    // slashes: "/Notes/" and "Notes" lead to the same base.
    if (!segment.empty()) net::append_path_segment(path, segment);
  }
  // The ending "/" is an invariant of the base: the listing code matches hrefs against this path
  // as a prefix, and without the slash a neighbour with a longer name would match as well.
  path.push_back('/');
  auto base = net::url_with_path(*url, path);
  if (!base) return make_error(other(base.error()));
  DavClient client;
  client.agent = make_http_agent(account.pinned_cert);
  client.base = std::move(base).value();
  client.auth = basic_auth_header(account.login_name, account.app_password);
  return client;
}

// Builds the URL segment by segment on the base without its last "/". An empty path means the root
// itself and is not split, as that would add an empty segment. Folders end in "/", files do not.
std::string dav_file_url(const DavClient& client, std::string_view path, bool is_folder) {
  std::string url = client.base;
  if (!url.empty() && url.back() == '/') url.pop_back();
  if (!path.empty()) {
    for (std::string_view segment : split_at_slash(path)) net::append_path_segment(url, segment);
  }
  if (is_folder) url.push_back('/');
  return url;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape counts only when two hex digits follow: "%41" becomes "A", while "%zz" and a
    // cut-off "%4" at the end stay as they are. A "+" is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // The UTF-8 check waits until all bytes are there, because one character may span several
  // escapes: "%C3%A4" is two bytes but one letter.
  return utf8_lossy(bytes);
}

// Nextcloud's own OC-ETag header goes first, since a compressing web server in front alters just
// the standard one. Without either header there is no value.
std::optional<std::string> etag_from_response(const net::HttpHead& head) {
  if (auto oc = head.header("OC-ETag")) return oc;
  auto etag = head.header("ETag");
  if (!etag || etag->size() < 4 || etag->back() != '"') return etag;
  // Compressing servers mark the ETag of the encoded form; the file's own is without it.
  std::string_view inner(etag->data(), etag->size() - 1);
  // The suffix sits inside the closing quote, so the quote is taken off, the suffix cut and the
  // quote put back: "abc-gzip" in quotes becomes "abc" in quotes. A leading W/ is kept, which the
  // freshness notes depend on.
  for (std::string_view suffix : {"-gzip", "-br", "-zstd", "-df"}) {
    if (inner.size() >= suffix.size() && inner.substr(inner.size() - suffix.size()) == suffix)
      return std::string(inner.substr(0, inner.size() - suffix.size())) + '"';
  }
  return etag;
}

Result<RemoteFile, NextcloudError> dav_get(DavClient& client, std::string_view path, uint64_t limit) {
  net::HttpRequest request = dav_request(client, "GET", dav_file_url(client, path, false));
  // Asks for the file unencoded, so that the body is the file's own bytes and can be compared with
  // what was uploaded.
  request.headers.emplace_back("Accept-Encoding", "identity");
  // One byte above the limit is let through and the exact rule is applied below: with a limit of
  // 10, a body of 10 bytes passes and one of 11 fails, with the same message whichever check
  // catches it.
  auto reply = send_limited(client.agent, request, limit + 1);
  if (!reply) {
    if (reply.error().failure == net::HttpFailure::TooLarge) return make_error(too_large());
    return make_error(check_response(client.agent, reply.error()));
  }
  if (!succeeded(*reply)) return make_error(check_response(*reply));
  if (reply->body.size() > limit) return make_error(too_large());
  // A missing ETag is no failure here; it is handed on as an empty string.
  std::string etag = etag_from_response(reply->head).value_or("");
  if (etag.starts_with("W/")) note_changed(client, path, Clock::now());
  return RemoteFile{std::move(reply->body), std::move(etag)};
}

Result<std::optional<std::vector<DavEntry>>, NextcloudError> dav_list(DavClient& client, std::string_view folder,
                                                                      uint64_t limit) {
  return propfind(client, folder, limit);
}

Result<std::optional<std::vector<DavEntry>>, NextcloudError> DavClient::list(std::string_view folder) {
  return propfind(*this, folder);
}

Result<RemoteFile, NextcloudError> DavClient::get(std::string_view path) { return dav_get(*this, path); }

// Never overwrites blindly: with an expected ETag the server replaces just that version, without
// one it creates the file and refuses if something is there already. The wait concerns the first
// case alone, as creating carries no ETag to match. The result is the new version's ETag.
Result<std::string, NextcloudError> DavClient::put(std::string_view path, std::string_view bytes,
                                                   const std::optional<std::string>& expected) {
  if (expected) wait_until_settled(*this, path);
  net::HttpRequest request = dav_request(*this, "PUT", dav_file_url(*this, path, false));
  if (expected) {
    request.headers.emplace_back("If-Match", std::string(opaque_etag(*expected)));
  } else {
    request.headers.emplace_back("If-None-Match", "*");
  }
  request.headers.emplace_back("Content-Type", "");  // none: an empty value keeps curl from adding its own
  request.body = std::string(bytes);
  auto reply = send_limited(agent, request, kDavListingLimit);
  if (!reply) return make_error(check_response(agent, reply.error()));
  if (!succeeded(*reply)) return make_error(check_response(*reply));
  auto etag = etag_from_response(reply->head);
  if (!etag) return etag_of_upload(*this, path, bytes);  // its listing notes a weak ETag
  // The next conditional request for this file has to wait out the second that starts with this
  // upload.
  if (etag->starts_with("W/")) note_changed(*this, path, Clock::now());
  return std::move(*etag);
}

// MKCOL makes a single level, so the parent folder has to exist before; an existing folder counts
// as success, and the call can be repeated.
Status<NextcloudError> DavClient::mkcol(std::string_view folder) {
  auto reply = send_request(agent, dav_request(*this, "MKCOL", dav_file_url(*this, folder, true)));
  if (!reply) return make_error(check_response(agent, reply.error()));
  if (succeeded(*reply) || reply->head.status == 405) return Unit{};  // 405: it exists already
  return make_error(check_response(*reply));
}

// Without an ETag the file is deleted whatever its version. With one, a file changed since is
// refused by the server and the refusal is returned as an error.
Status<NextcloudError> DavClient::del(std::string_view path, const std::optional<std::string>& etag) {
  if (etag) wait_until_settled(*this, path);
  net::HttpRequest request = dav_request(*this, "DELETE", dav_file_url(*this, path, false));
  if (etag) request.headers.emplace_back("If-Match", std::string(opaque_etag(*etag)));
  auto reply = send_request(agent, request);
  if (!reply) return make_error(check_response(agent, reply.error()));
  if (succeeded(*reply) || reply->head.status == 404) return Unit{};  // 404: gone already
  return make_error(check_response(*reply));
}

// Three outcomes again: a default TreeListing means that this way of listing is not available and
// the caller has to go folder by folder, true without entries means the folder does not exist, and
// true with entries gives the whole tree. Failures outside these cases are errors.
Result<TreeListing, NextcloudError> DavClient::list_tree(std::string_view folder) {
  auto reply = send_propfind(*this, folder, "infinity", kDavListingLimit);
  if (!reply) {
    // Too big to take in one piece: the folders are listed one by one instead.
    if (reply.error().failure == net::HttpFailure::TooLarge) return TreeListing{};
    return make_error(check_response(agent, reply.error()));
  }
  const long status = reply->head.status;
  if (status == 404) return TreeListing{true, std::nullopt};
  // 403 is how servers refuse Depth infinity (RFC 4918's propfind-finite-depth); some answer
  // 400, 405 or 501 to a depth they do not know.
  if (status == 403 || status == 400 || status == 405 || status == 501) return TreeListing{};
  if (!succeeded(*reply)) return make_error(check_response(*reply));
  auto entries = read_listing(*this, *reply, folder);
  if (!entries) return make_error(std::move(entries).error());
  return TreeListing{true, std::move(entries).value()};
}

Result<std::string, NextcloudError> DavClient::folder_etag(std::string_view folder) {
  auto reply = send_propfind(*this, folder, "0", kDavListingLimit);
  if (!reply) return make_error(check_response(agent, reply.error()));
  if (reply->head.status == 404) return make_error(nextcloud_error(NextcloudErrorKind::NotFound));
  if (!succeeded(*reply)) return make_error(check_response(*reply));
  auto responses = read_multistatus(reply->body);
  if (!responses) return make_error(other(responses.error()));
  auto url = net::parse_url(base);
  if (!url) return make_error(other(url.error()));
  // A reply that does not mention the folder gives an empty string, not an error, so an empty
  // result means "unknown".
  return listed_folder_etag(*responses, percent_decode(url->path), folder);
}

// Removes the prefix: with "@share-x", the path "@share-x/a/b" becomes "a/b" and the prefix alone
// becomes the root "". The character after the prefix must be "/", otherwise "@share-xy/a" would
// pass for a path in this share.
Result<std::string, NextcloudError> relative_to_root(const SharedFolderStore& store, std::string_view path) {
  if (path == store.prefix) return std::string();
  if (path.size() > store.prefix.size() && path.substr(0, store.prefix.size()) == store.prefix &&
      path[store.prefix.size()] == '/')
    return std::string(path.substr(store.prefix.size() + 1));
  return make_error(other(std::string(path) + ": outside of " + store.prefix));
}

Result<std::optional<std::vector<DavEntry>>, NextcloudError> SharedFolderStore::list(std::string_view folder) {
  if (folder.empty()) {
    // The share's folder is the root's only entry, with a new ETag every time, so the round
    // always lists its content: a share's folder ETag is not ours to trust.
    auto listing = client.list("");
    if (!listing) return listing;
    if (!*listing) return make_error(nextcloud_error(NextcloudErrorKind::NotFound));
    ++listed;
    // The counter makes the ETag differ on each call, "listed-1" and then "listed-2", so no
    // comparison with a remembered one can match.
    return std::optional<std::vector<DavEntry>>(
        std::vector<DavEntry>{{prefix, "listed-" + std::to_string(listed), true}});
  }
  auto relative = relative_to_root(*this, folder);
  if (!relative) return make_error(std::move(relative).error());
  auto listing = client.list(*relative);
  if (!listing || !*listing) return listing;
  // Turns the client's paths back into storage paths, the reverse of relative_to_root: "a/b.md"
  // becomes "@share-x/a/b.md". Errors and missing folders were passed on above, as they have no
  // entries to rename.
  for (DavEntry& entry : **listing) entry.path = prefix + "/" + entry.path;
  return listing;
}

Result<RemoteFile, NextcloudError> SharedFolderStore::get(std::string_view path) {
  auto relative = relative_to_root(*this, path);
  if (!relative) return make_error(std::move(relative).error());
  return client.get(*relative);
}

Result<std::string, NextcloudError> SharedFolderStore::put(std::string_view path, std::string_view bytes,
                                                           const std::optional<std::string>& expected) {
  auto relative = relative_to_root(*this, path);
  if (!relative) return relative;
  return client.put(*relative, bytes, expected);
}

Status<NextcloudError> SharedFolderStore::mkcol(std::string_view folder) {
  auto relative = relative_to_root(*this, folder);
  if (!relative) return make_error(std::move(relative).error());
  if (relative->empty()) return Unit{};  // the share's folder exists: it is the share
  return client.mkcol(*relative);
}

Status<NextcloudError> SharedFolderStore::del(std::string_view path, const std::optional<std::string>& etag) {
  auto relative = relative_to_root(*this, path);
  if (!relative) return make_error(std::move(relative).error());
  return client.del(*relative, etag);
}

}  // namespace tavrin
