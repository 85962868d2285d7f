// The address typed for the Nextcloud login over any bytes: an accepted address is an http or
// https origin with a path, no white space and no trailing "/", and reads back as itself; a
// login page address the server returns may only be opened in the browser over https, or over
// http for a server the user chose http for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "net/url.h"
#include "sync/login_flow.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const Result<std::string, std::string> address = normalize_server_address(bytes);
  if (address) {
    const std::string& a = *address;
    fuzz::require(a.starts_with("https://") || a.starts_with("http://"), "an accepted address is http or https", a);
    fuzz::require(a.back() != '/', "no trailing slash", a);
    for (char c : a) fuzz::require(c != ' ' && c != '\t' && c != '\n' && c != '\r', "no white space", a);
    const Result<std::string, std::string> again = normalize_server_address(a);
    fuzz::require(again.ok() && *again == a, "an accepted address reads back as itself", a);
    // What the server may return for it: its own page, or another origin's.
    const size_t half = bytes.size() / 2;
    const std::string returned = normalize_login_url(bytes.substr(0, half), a);
    if (login_page_may_open(returned, a)) {
      const auto page = net::parse_url(returned);
      fuzz::require(page.ok(), "the browser opens only an address that parses", returned);
      fuzz::require(page->scheme == "https" || (page->scheme == "http" && a.starts_with("http://")),
                    "the browser opens https, or http for an http server", returned);
    }
  }
  return 0;
}
