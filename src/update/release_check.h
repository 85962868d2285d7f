// The release check: one job on a thread of its own asks the release server for the latest
// release and sends exactly one message back: Available, UpToDate or Error. Also the reader
// of the release JSON, which the tests and the download share.
#pragma once

#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/result.h"
#include "model/updater_records.h"
#include "update/update_msg.h"
#include "update/update_settings.h"

namespace tavrin {

// The largest release JSON read; a longer reply is refused.
inline constexpr uint64_t kReleaseJsonLimit = 10'485'760;

struct UpdateConfig {
  Sender<UpdateMsg> sender;
  UpdateServerSettings settings;
  std::string current_version;
};

// The body of the release-check thread.
void check_for_updates(UpdateConfig config);

// "Failed to read JSON: {message} at line {l} column {c}" on failure.
Result<GiteaRelease, std::string> read_release_json(std::string_view body);

// The address of the latest release: server without trailing "/" + "/api/v1/repos/{owner}/{repo}/releases/latest".
std::string latest_release_url(const UpdateServerSettings& settings);

}  // namespace tavrin
