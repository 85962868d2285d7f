/*
 * Turns the XML of a WebDAV listing into store entries in two steps. First a streaming reader
 * feeds element names and text to a small state machine, which gathers one response at a time and
 * keeps it when a good status was seen. Then the kept hrefs are cut to paths relative to the
 * store's root, and either become the entries of a folder or are searched for the folder's own
 * ETag. Both steps work on decoded paths, so the base path has to be passed in decoded as well.
 */
#include "sync/dav_listing.h"

#include <libxml/xmlreader.h>

#include <memory>
#include <optional>
#include <mutex>

#include "base/text.h"
#include "sync/dav_client.h"

namespace tavrin {

namespace {

std::string_view trim_space(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t first = s.find_first_not_of(kSpace);
  // Text of nothing but white space ends here, as the length below needs at least one other
  // character.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// The name after the first ":", prefixes and namespaces unchecked: servers differ in both.
std::string_view local_name(const xmlChar* qualified) {
  // "d:href" and "href" both give "href"; a null name gives an empty one, which matches no
  // element.
  std::string_view name = qualified ? reinterpret_cast<const char*>(qualified) : "";
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Called by libxml during reading, with the caller's string as its argument. The first fatal
// message is kept because later ones tend to follow from it; warnings and recoverable errors do
// not count.
void keep_first_fatal(void* arg, xmlError* error) {
  auto* message = static_cast<std::string*>(arg);
  if (error && error->level == XML_ERR_FATAL && message->empty() && error->message)
    *message = std::string(trim_space(error->message));
}

enum class Collect { Nothing, Href, Etag, Status };

// Holds the state of the response being read: start opens a value or resets for a new response,
// text fills the open value, and end closes it or stores the finished response. One response may
// carry several statuses, such as 200 for found properties and 404 for missing ones; a single good
// one is enough.
struct ResponseReader {
  std::vector<DavResponse> responses;
  std::string href, etag;
  bool ok = false, folder = false;
  Collect collect = Collect::Nothing;

  void start(std::string_view name) {
    if (name == "response") {
      // Without this reset, a response lacking an ETag would inherit that of the one before.
      href.clear();
      etag.clear();
      ok = folder = false;
    } else if (name == "href") {
      collect = Collect::Href;
    } else if (name == "getetag") {
      collect = Collect::Etag;
    } else if (name == "status") {
      collect = Collect::Status;
    } else if (name == "collection") {
      folder = true;
    }
  }
  void end(std::string_view name) {
    if (name == "href" || name == "getetag" || name == "status") {
      collect = Collect::Nothing;
    } else if (name == "response" && ok) {
      responses.push_back({percent_decode(trim_space(href)), std::string(trim_space(etag)), folder});
    }
  }
  void text(std::string_view t) {
    switch (collect) {
      // Appended rather than assigned, since a value can arrive in several text nodes, for
      // instance when a comment splits it.
      case Collect::Href: href.append(t); break;
      case Collect::Etag: etag.append(t); break;
      case Collect::Status:
        // Matches the code in a status line such as "HTTP/1.1 200 OK", the spaces keeping it from
        // matching inside a longer number.
        if (t.find(" 200 ") != std::string_view::npos) ok = true;
        break;
      case Collect::Nothing: break;
    }
  }
};

}  // namespace

Result<std::vector<DavResponse>, std::string> read_multistatus(std::string_view body) {
  static std::once_flag init;
  std::call_once(init, xmlInitParser);
  // The reader is told that the input is UTF-8, so the bytes are brought into that form first. The
  // string is declared before the reader and thus outlives it.
  const std::string text = utf8_lossy(body);
  // No DTD loading, no network, entities left as references: a listing is outside input.
  std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
      xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeTextReader);
  if (!reader) return make_error(std::string("the XML reader could not be made"));
  std::string error;
  xmlTextReaderSetStructuredErrorHandler(reader.get(), keep_first_fatal, &error);
  ResponseReader r;
  int rc = 0;
  while ((rc = xmlTextReaderRead(reader.get())) == 1) {
    switch (xmlTextReaderNodeType(reader.get())) {
      case XML_READER_TYPE_ELEMENT: {
        std::string_view name = local_name(xmlTextReaderConstName(reader.get()));
        r.start(name);
        // An empty element has no end node of its own. Without this call, an empty getetag would
        // stay open and collect the text that follows it.
        if (xmlTextReaderIsEmptyElement(reader.get()) == 1) r.end(name);
        break;
      }
      case XML_READER_TYPE_END_ELEMENT: r.end(local_name(xmlTextReaderConstName(reader.get()))); break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
        const xmlChar* value = xmlTextReaderConstValue(reader.get());
        if (value) r.text(reinterpret_cast<const char*>(value));
        break;
      }
      default: break;  // CDATA, comments, processing instructions, other entities: nothing
    }
  }
  // Reading ends with 0 at the end of the document and a negative value on failure. The responses
  // gathered up to a failure are dropped, so a cut-off listing is not mistaken for a complete one.
  if (rc != 0) return make_error(error.empty() ? std::string("the listing is not well-formed XML") : error);
  return std::move(r.responses);
}

namespace {

// The href's path relative to base_path, trailing "/" removed; none when it lies outside.
std::optional<std::string_view> relative_href(std::string_view href, std::string_view base_path) {
  if (href.find("://") != std::string_view::npos) {
    if (size_t at = href.find("/remote.php/"); at != std::string_view::npos) href = href.substr(at);
  }
  // With the base "/dav/files/u1/", the href "/dav/files/u1/a/b/" gives "a/b". The slash ending
  // the base keeps "/dav/files/u12/a" out.
  if (href.substr(0, base_path.size()) != base_path) {
    // The root itself without its trailing "/" still shows that the paths agree.
    if (std::string(href) + "/" == base_path) return std::string_view();
    return std::nullopt;
  }
  std::string_view rest = href.substr(base_path.size());
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return rest;
}

}  // namespace

std::string listed_folder_etag(const std::vector<DavResponse>& responses, std::string_view base_path,
                               std::string_view folder) {
  for (const DavResponse& response : responses) {
    // An href outside the base has no value and equals no folder, not even "", which stands for
    // the root.
    if (relative_href(response.href, base_path) == folder) return response.etag;
  }
  return {};
}

Result<std::vector<DavEntry>, std::string> listing_entries(const std::vector<DavResponse>& responses,
                                                           std::string_view base_path, std::string_view folder) {
  std::vector<DavEntry> entries;
  bool any_inside = false;
  for (const DavResponse& response : responses) {
    const std::optional<std::string_view> rest = relative_href(response.href, base_path);
    if (!rest) continue;
    // Set before the folder itself is skipped: an empty folder lists just itself and must come out
    // as an empty list, not as the error below.
    any_inside = true;
    if (rest->empty() || *rest == folder) continue;
    entries.push_back({std::string(*rest), response.etag, response.is_dir});
  }
  if (!responses.empty() && !any_inside)
    return make_error(responses.front().href + ": outside of " + std::string(base_path));
  return entries;
}

}  // namespace tavrin
