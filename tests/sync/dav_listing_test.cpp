// The WebDAV store's rules that need no server: addresses, percent-decoding, reply ETags, the
// reading of listings and the share store's path mapping.
#include "sync/dav_listing.h"

#include <gtest/gtest.h>

#include "sync/dav_client.h"

namespace tavrin {
namespace {

// The login name is fixed to "alice" while the user id can vary, because the two are used in
// different places: the user id in the address, the login name in the authorization header.
Account account(std::string server, std::string user_id = "alice") {
  return Account{std::move(server), "alice", std::move(user_id), "secret", std::nullopt};
}

// The root is split at slashes, and empty, "." and ".." segments are dropped, so "/a//b/" becomes
// "a/b/" and "../x/." becomes "x/", which keeps the base below the user's files. What remains is
// percent-encoded segment by segment as UTF-8: "jörg" becomes "j%C3%B6rg". The base ends in a
// slash even for an empty root.
TEST(DavUrl, RootFolderUnderTheUsersFiles) {
  struct Case {
    const char* server;
    const char* user_id;
    const char* root;
    const char* base;
  } cases[] = {
      {"https://cloud.example", "alice", "tavrin", "https://cloud.example/remote.php/dav/files/alice/tavrin/"},
      {"https://cloud.example:8443/nc", "alice", "tavrin",
       "https://cloud.example:8443/nc/remote.php/dav/files/alice/tavrin/"},
      {"http://127.0.0.1:8080", "a b#c", "my notes/sub", "http://127.0.0.1:8080/remote.php/dav/files/a%20b%23c/my%20notes/sub/"},
      {"https://cloud.example", "alice", "", "https://cloud.example/remote.php/dav/files/alice/"},
      {"https://cloud.example", "alice", "/a//b/", "https://cloud.example/remote.php/dav/files/alice/a/b/"},
      {"https://cloud.example", "alice", "../x/.", "https://cloud.example/remote.php/dav/files/alice/x/"},
      {"https://cloud.example", "jörg", "100%?{}", "https://cloud.example/remote.php/dav/files/j%C3%B6rg/100%25%3F%7B%7D/"},
  };
  for (const Case& c : cases) {
    auto client = dav_url(account(c.server, c.user_id), c.root);
    ASSERT_TRUE(client.ok()) << c.server << " " << client.error().text;
    EXPECT_EQ(client->base, c.base);
    // The same header is expected in every case, also where the user id is "a b#c" or "jörg": it
    // is built from the login name.
    EXPECT_EQ(client->auth, basic_auth_header("alice", "secret"));
  }
  auto bad = dav_url(account("no address at all"), "tavrin");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, NextcloudErrorKind::Other);
  EXPECT_FALSE(bad.error().text.empty());
}

// The folder flag decides the trailing slash: "nb" as a folder ends in "/nb/", and the empty path
// as a file gives the root without its slash. Unlike the root's, a path's empty segments are kept,
// so "a//b" does not turn into the address of "a/b".
TEST(DavUrl, FileAndFolderAddresses) {
  auto client = dav_url(account("https://cloud.example"), "tavrin");
  ASSERT_TRUE(client.ok());
  const std::string base = "https://cloud.example/remote.php/dav/files/alice/tavrin";
  struct Case {
    const char* path;
    bool folder;
    std::string url;
  } cases[] = {
      {"", true, base + "/"},
      {"", false, base},
      {"nb", true, base + "/nb/"},
      {"nb/page 1.json", false, base + "/nb/page%201.json"},
      {"nb#2/a", false, base + "/nb%232/a"},
      {"ä/%", false, base + "/%C3%A4/%25"},
      {"a//b", false, base + "/a//b"},  // empty segments stay in a path
  };
  for (const Case& c : cases) EXPECT_EQ(dav_file_url(*client, c.path, c.folder), c.url) << c.path;
}

// A percent sign is decoded only with two hex digits of either case after it, otherwise it stays
// as it is. In "%%41" the first sign is followed by "%4" and stays, then "%41" gives "A", so the
// result is "%A". The byte from "%FF" is not valid UTF-8 and comes out as the replacement
// character U+FFFD.
TEST(DavText, PercentDecoding) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b", "a b"}, {"%41%4a%4A", "AJJ"}, {"100%", "100%"}, {"%2", "%2"},       {"%zz%2g", "%zz%2g"},
      {"%C3%A4", "ä"},  {"%FF", "\xEF\xBF\xBD"}, {"%%41", "%A"}, {"plain/path", "plain/path"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

// A compression suffix before the closing quote is cut off, so "abc-gzip" and "abc" in quotes
// count as the same version, and a weak tag keeps its W/ mark. OC-ETag wins over ETag and is taken
// unchanged, suffix included. Header names match in any case, and a reply with neither header
// gives none.
TEST(DavText, EtagOfAReply) {
  struct Case {
    net::Headers headers;
    std::optional<std::string> etag;
  } cases[] = {
      {{{"ETag", "\"abc\""}}, "\"abc\""},
      {{{"etag", "\"abc-gzip\""}}, "\"abc\""},
      {{{"ETag", "W/\"abc-br\""}}, "W/\"abc\""},
      {{{"ETag", "\"abc-zstd\""}}, "\"abc\""},
      {{{"ETag", "\"abc-df\""}}, "\"abc\""},
      {{{"ETag", "abc-gzip"}}, "abc-gzip"},   // no closing quote: as it stands
      {{{"ETag", "\"-\""}}, "\"-\""},         // shorter than four characters
      {{{"OC-ETag", "\"abc-gzip\""}}, "\"abc-gzip\""},
      {{{"ETag", "\"e\""}, {"OC-ETag", "\"oc\""}}, "\"oc\""},
      {{{"Content-Type", "text/plain"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    net::HttpHead head;
    head.headers = c.headers;
    EXPECT_EQ(etag_from_response(head), c.etag) << c.headers.front().second;
  }
}

// A multistatus body from responses written as (href, inner XML of the response after href).
std::string multistatus(const std::string& prefix, const std::vector<std::pair<std::string, std::string>>& responses) {
  // Href and inner XML go in unescaped, so a caller can place entities, comments or CDATA there
  // and must itself escape a literal "&". The inner XML has to use the same prefix, as that is the
  // one bound to DAV: here.
  std::string body = "<?xml version=\"1.0\"?><" + prefix + ":multistatus xmlns:" + prefix + "=\"DAV:\">";
  for (const auto& [href, inner] : responses)
    body += "<" + prefix + ":response><" + prefix + ":href>" + href + "</" + prefix + ":href>" + inner + "</" +
            prefix + ":response>";
  return body + "</" + prefix + ":multistatus>";
}

// One propstat with status 200. The ETag goes in as written, so callers can add white space or
// entities around it, and `p` must equal the prefix given to multistatus.
std::string ok_props(const std::string& etag, bool folder, const std::string& p = "d") {
  return "<" + p + ":propstat><" + p + ":prop><" + p + ":getetag>" + etag + "</" + p + ":getetag><" + p +
         ":resourcetype>" + (folder ? "<" + p + ":collection/>" : "") + "</" + p + ":resourcetype></" + p +
         ":prop><" + p + ":status>HTTP/1.1 200 OK</" + p + ":status></" + p + ":propstat>";
}

// The path part of the base address, without scheme and host, with the closing slash that
// separates it from an entry's path.
const std::string kBase = "/remote.php/dav/files/alice/tavrin/";

// Runs both steps of reading a listing: XML to responses, then responses to entries relative to
// kBase. `folder` is the listed folder, whose own response is left out. A failure in either step
// is recorded and gives an empty list, so a test that expects no entries still fails on it.
std::vector<DavEntry> entries_of(const std::string& body, std::string_view folder) {
  auto responses = read_multistatus(body);
  // The error is fetched only on failure, because the message is evaluated whenever it is streamed
  // and a successful result has no error to show.
  EXPECT_TRUE(responses.ok()) << (responses.ok() ? "" : responses.error());
  if (!responses.ok()) return {};
  auto entries = listing_entries(*responses, kBase, folder);
  EXPECT_TRUE(entries.ok()) << (entries.ok() ? "" : entries.error());
  return entries.ok() ? *entries : std::vector<DavEntry>{};
}

// Order counts: entries are compared by position, as the server listed them.
void expect_entries(const std::vector<DavEntry>& got, const std::vector<DavEntry>& want) {
  // Ends this function when the sizes differ, so the loop cannot index past the shorter list. The
  // calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].path, want[i].path);
    EXPECT_EQ(got[i].etag, want[i].etag) << got[i].path;
    EXPECT_EQ(got[i].is_dir, want[i].is_dir) << got[i].path;
  }
}

TEST(DavListing, RootAndNotebookFolders) {
  // The root of an empty server folder: only the folder itself.
  expect_entries(entries_of(multistatus("d", {{kBase, ok_props("\"r\"", true)}}), ""), {});
  // A notebook folder: its manifest and assets folder under "nb/", never the folder itself.
  std::string nb = multistatus("d", {{kBase + "my%20nb/", ok_props("\"n\"", true)},
                                     {kBase + "my%20nb/manifest.json", ok_props("  \"m1\"\n", false)},
                                     {kBase + "my%20nb/assets/", ok_props("W/\"a\"", true)}});
  // White space around the manifest's ETag is trimmed and the weak mark of the other one stays.
  // The href "my%20nb/assets/" is decoded and loses its trailing slash, giving "my nb/assets".
  expect_entries(entries_of(nb, "my nb"),
                 {{"my nb/manifest.json", "\"m1\"", false}, {"my nb/assets", "W/\"a\"", true}});
}

// Elements are recognized by the DAV: namespace, whatever their prefix. Entities are resolved by
// the XML reading, percent signs afterwards: "a&amp;b&#x20;c&#100;" reads as "a&b cd", and
// "100%25%" as "100%%", where the lone last sign stays.
TEST(DavListing, HrefsAndPrefixes) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<DavEntry> want;
  } cases[] = {
      {"other prefix (upper-case D)",
       multistatus("D", {{kBase, ok_props("\"r\"", true, "D")}, {kBase + "nb/", ok_props("\"n\"", true, "D")}}),
       {{"nb", "\"n\"", true}}},
      {"default namespace, no prefix",
       "<multistatus xmlns=\"DAV:\"><response><href>" + kBase +
           "a.json</href><propstat><prop><getetag>\"x\"</getetag><resourcetype/></prop>"
           "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>",
       {{"a.json", "\"x\"", false}}},
      {"full URL cut at /remote.php/",
       multistatus("d", {{"https://cloud.example:8443" + kBase + "x%20y", ok_props("\"x\"", false)}}),
       {{"x y", "\"x\"", false}}},
      {"lone percent signs stay",
       multistatus("d", {{kBase + "100%25%", ok_props("\"p\"", false)}, {kBase + "%zz", ok_props("\"q\"", false)}}),
       {{"100%%", "\"p\"", false}, {"%zz", "\"q\"", false}}},
      {"a 404 propstat alone drops the response, beside a 200 one it does not",
       multistatus("d", {{kBase + "gone", "<d:propstat><d:prop><d:getetag/></d:prop>"
                                          "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>"},
                         {kBase + "kept", ok_props("\"k\"", false) +
                                              "<d:propstat><d:prop><d:quota/></d:prop>"
                                              "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>"}}),
       {{"kept", "\"k\"", false}}},
      {"hrefs outside the base path are dropped beside ones inside",
       multistatus("d", {{"/remote.php/dav/files/bob/x", ok_props("\"b\"", false)},
                         {kBase + "mine", ok_props("\"m\"", false)}}),
       {{"mine", "\"m\"", false}}},
      {"character references and the predefined entities",
       multistatus("d", {{kBase + "a&amp;b&#x20;c&#100;", ok_props("&quot;e&lt;&gt;&apos;&quot;", false)}}),
       {{"a&b cd", "\"e<>'\"", false}}},
      {"comments, processing instructions and CDATA are ignored",
       multistatus("d", {{kBase + "a<!-- x --><?pi y?><![CDATA[zz]]>b", ok_props("\"e\"", false)}}),
       {{"ab", "\"e\"", false}}},
      {"no usable response", multistatus("d", {}), {}},
  };
  for (const Case& c : cases) {
    // Names the case in failures, which the helpers would otherwise report with their own lines
    // alone.
    SCOPED_TRACE(c.what);
    expect_entries(entries_of(c.body, ""), c.want);
  }
}

TEST(DavListing, RefusesWhatItCannotRead) {
  // Cut off in the middle of an element, as a broken transfer would leave it. The empty body and
  // the wrongly nested tags below are errors too, and not empty listings.
  EXPECT_FALSE(read_multistatus("<d:multistatus xmlns:d=\"DAV:\"><d:response>").ok());
  EXPECT_FALSE(read_multistatus("").ok());
  auto bad = read_multistatus("<a><b></a>");
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().empty());

  // An entity of the document's own DTD is never expanded, a file behind one never read.
  auto external = read_multistatus(
      "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY e SYSTEM \"file:///etc/passwd\"><!ENTITY i \"inner\">]>"
      "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>" + kBase + "x&e;&i;</d:href>" + ok_props("\"e\"", false) +
      "</d:response></d:multistatus>");
  // The document is still accepted: both references simply vanish from the href, so "x&e;&i;"
  // leaves "x".
  ASSERT_TRUE(external.ok()) << external.error();
  ASSERT_EQ(external->size(), 1u);
  EXPECT_EQ((*external)[0].href, kBase + "x");

  // Every href outside the base path: a proxy that hides a path prefix from the server. The
  // listing fails, instead of coming back empty and passing for an emptied folder.
  auto responses = read_multistatus(multistatus("d", {{"/remote.php/dav/files/alice/tavrin/", ok_props("\"r\"", true)},
                                                      {"/remote.php/dav/files/alice/tavrin/nb/", ok_props("\"n\"", true)}}));
  ASSERT_TRUE(responses.ok());
  // The base has "/cloud" in front and the hrefs do not, so none of them lies inside. That differs
  // from a listing with at least one href inside, where the outside ones are dropped quietly. The
  // error names the first href and the expected base.
  auto entries = listing_entries(*responses, "/cloud/remote.php/dav/files/alice/tavrin/", "");
  ASSERT_FALSE(entries.ok());
  EXPECT_EQ(entries.error(), "/remote.php/dav/files/alice/tavrin/: outside of /cloud/remote.php/dav/files/alice/tavrin/");
}

// The prefix must match as a whole segment: "@share-ab12x" begins with the same characters but is
// another folder and is refused, as is the shorter "@share-ab1". The prefix alone maps to the
// empty path, the root of the share.
TEST(SharedFolderStore, PathsMapUnderThePrefix) {
  auto client = dav_url(account("https://cloud.example"), "Shared nb");
  ASSERT_TRUE(client.ok());
  // The store takes over the client, which is rooted at the shared folder, so the paths it is
  // asked for must lose the "@share-ab12" part before they go into an address.
  SharedFolderStore store(std::move(client).value(), "@share-ab12");
  struct Case {
    const char* path;
    const char* relative;  // nullptr: refused
  } cases[] = {
      {"@share-ab12", ""},
      {"@share-ab12/manifest.json", "manifest.json"},
      {"@share-ab12/assets/x.png", "assets/x.png"},
      {"@share-ab12x/manifest.json", nullptr},
      {"@share-ab1", nullptr},
      {"other/manifest.json", nullptr},
  };
  for (const Case& c : cases) {
    auto relative = relative_to_root(store, c.path);
    if (c.relative) {
      ASSERT_TRUE(relative.ok()) << c.path;
      EXPECT_EQ(*relative, c.relative);
    } else {
      // A refused path gives an error that names it and does not fall back to some path inside the
      // share.
      ASSERT_FALSE(relative.ok()) << c.path;
      EXPECT_EQ(relative.error().kind, NextcloudErrorKind::Other);
      EXPECT_EQ(relative.error().text, std::string(c.path) + ": outside of @share-ab12");
    }
  }
  // The share's folder itself needs no request to exist.
  EXPECT_TRUE(store.mkcol("@share-ab12").ok());
}

}  // namespace
}  // namespace tavrin
