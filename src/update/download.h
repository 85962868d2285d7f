// The update download: the asset's name is checked, the release's "SHA256SUMS.txt" and its
// minisign signature are fetched and verified before anything of the asset is asked for, the
// asset is streamed into a fresh private file of the update cache under a size limit, its
// SHA-256 is checked against the signed list, and only then is it synced and renamed to its
// own name. The thread reports over the update channel. A cancel stops it at the next piece
// (or within a second while nothing comes) and removes what it wrote.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/result.h"
#include "model/updater_records.h"
#include "update/update_msg.h"
#include "update/update_settings.h"

namespace tavrin {

inline constexpr uint64_t kMaxUpdateSize = 536'870'912;
inline constexpr uint64_t kMaxReleaseText = 10'485'760;
inline constexpr std::string_view kChecksumsName = "SHA256SUMS.txt";
inline constexpr std::string_view kSignatureName = "SHA256SUMS.txt.minisig";
inline constexpr std::string_view kAssetPrefix = "tavrin_";

struct DownloadJob {
  Sender<UpdateMsg> sender;
  std::string asset_name;  // validated
  UpdateServerSettings settings;
  std::string download_url;
  std::optional<GiteaRelease> release;
  std::shared_ptr<const std::atomic<bool>> cancel;  // set by the UI thread; none: never cancelled
};

// The trimmed name, or the text of why it is refused.
Result<std::string, std::string> validate_asset_name(std::string_view raw);
// The name must be "tavrin_{version}_..." with a version newer than the running one.
Result<std::string, std::string> check_installable_asset(std::string_view raw);

// XDG_CACHE_HOME (else HOME/.cache) / tavrin / updates, made with mode 0700.
Result<std::filesystem::path, std::string> update_cache_dir();

Status<std::string> verify_checksums_signature(std::string_view checksums, std::string_view signature,
                                               std::string_view public_key);

// The expected digest of a file in a checksum list, the later line winning; none when absent.
std::optional<std::string> checksum_for(std::string_view checksums, std::string_view asset_name);
// SHA-256 of a file as 64 lower-case hex digits.
Result<std::string, std::string> file_sha256(const std::filesystem::path& path);
bool digests_match(std::string_view expected, std::string_view actual);

// Removes the regular files of the update cache (downloads of an earlier run); failures are ignored.
void clear_update_cache();

// The body of the download thread.
void download_update(DownloadJob job);

}  // namespace tavrin
