// The server's OCS replies over any bytes, read as the sharing API's answers are: the "data" of
// a created share, of a sharee search, and of the lists of own and received shares that the
// shares pass turns into folders. Every folder a received share is given is one name directly
// under the storage root ("@share-" and letters, digits, '-', '_', perhaps a dot and a digest),
// two shares never get the same folder, and every own share's notebook is one plain name. Any
// key becomes a share folder name of the same form.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "sync/share_ops.h"
#include "sync/shares_pass.h"

using namespace tavrin;

namespace {

constexpr std::string_view kPrefix = "@share-";

bool plain_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "@share-" and plain characters, optionally followed by "." and 12 lowercase hex digits.
void require_share_folder(std::string_view folder) {
  fuzz::require(folder.starts_with(kPrefix), "a share folder begins with @share-", folder);
  std::string_view rest = folder.substr(kPrefix.size());
  if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
    const std::string_view digest = rest.substr(dot + 1);
    fuzz::require(digest.size() == 12, "a share folder's digest has 12 digits", folder);
    for (char c : digest) fuzz::require(lower_hex(c), "a share folder's digest is lowercase hex", folder);
    rest = rest.substr(0, dot);
  }
  for (char c : rest) fuzz::require(plain_key_char(c), "a share folder keeps only plain characters", folder);
}

// What ocs_request answers for a reply body: its "ocs"/"data" value, null when missing.
std::optional<JsonValue> ocs_data(std::string_view body) {
  Result<JsonValue, JsonError> parsed = parse_json_value(body);
  if (!parsed) return std::nullopt;
  const JsonValue* ocs = parsed->is_object() ? parsed->find("ocs") : nullptr;
  const JsonValue* data = ocs && ocs->is_object() ? ocs->find("data") : nullptr;
  return data ? *data : JsonValue::make_null();
}

void check_shares_pass(const JsonValue& data) {
  const std::filesystem::path& scratch = fuzz::scratch_dir();
  const std::filesystem::path root = scratch / "root";
  std::error_code ec;
  std::filesystem::create_directories(root, ec);

  std::set<std::string> folders;
  SharesPassParts parts;
  parts.data_folder = [&] { return std::optional<std::filesystem::path>(scratch / "data"); };
  parts.list_shares = [&](const Account&, const std::string&) -> Result<JsonValue, NextcloudError> { return data; };
  // Every share is looked at and none is synchronised: nothing reaches the disk.
  parts.make_store = [&](const Account&, const std::string&,
                         const std::string& folder) -> Result<std::unique_ptr<RemoteStore>, NextcloudError> {
    require_share_folder(folder);
    fuzz::require(folders.insert(folder).second, "two shares never get the same folder", folder);
    return make_error(nextcloud_error(NextcloudErrorKind::Unreachable, "offline"));
  };
  parts.list_share_root = [](const Account&, const std::string&)
      -> Result<std::optional<std::vector<DavEntry>>, NextcloudError> {
    return make_error(nextcloud_error(NextcloudErrorKind::Unreachable, "offline"));
  };
  parts.round = [](RemoteStore&, const std::filesystem::path&, SyncState&,
                   const RoundOptions&) -> Result<Report, NextcloudError> {
    fuzz::fail("a share without a store is never synchronised");
  };

  const Account account{"https://cloud.example", "anna", "anna", "secret", std::nullopt};
  ShareOverview overview;
  const bool changed = sync_shares(account, root, RoundOptions{}, overview, parts);
  fuzz::require(!changed, "a pass that synchronises nothing changes nothing");
  fuzz::require(overview.incoming_shares.empty(), "no share is shown as received without its folder");
  for (const auto& [notebook, shares] : overview.own_shares) {
    fuzz::require(!notebook.empty() && notebook.find('/') == std::string::npos, "an own share names one notebook",
                  notebook);
  }
  fuzz::require(std::filesystem::is_empty(root, ec), "the pass leaves the storage root as it was");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);

  const std::string folder = share_folder_name(bytes);
  require_share_folder(folder);
  fuzz::require(share_folder_name(std::string_view(folder).substr(kPrefix.size())) == folder,
                "a share folder name is its own key's");

  const std::optional<JsonValue> reply = ocs_data(bytes);
  if (!reply) return 0;
  if (const std::optional<OcsShare> share = parse_share(*reply)) {
    fuzz::require(reply->is_object(), "only an object is a share");
  }
  const std::vector<Sharee> sharees = sharees_of(*reply);
  for (size_t i = 0; i < sharees.size(); ++i) {
    fuzz::require(!sharees[i].share_with.empty(), "a sharee has someone to share with");
    for (size_t j = 0; j < i; ++j) {
      fuzz::require(sharees[i].share_with != sharees[j].share_with || sharees[i].share_type != sharees[j].share_type,
                    "each sharee comes once", sharees[i].share_with);
    }
  }
  check_shares_pass(*reply);
  return 0;
}
