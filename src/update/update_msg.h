// The messages of the update jobs to the UI thread and the update centre's state.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "model/updater_records.h"

namespace tavrin {

namespace update_msg {
struct Available { GiteaRelease release; };
struct UpToDate { std::string version; };
struct Error {
  std::string message;
  bool download = false;  // the update download failed or refused, not the release check
};
struct Progress { float fraction = 0; };
struct Cancelled {};  // the download was cancelled: nothing of it was kept
struct Downloaded {
  std::filesystem::path path;
  std::string asset_name;
  std::string digest;  // the verified SHA-256, checked again at install
};
}  // namespace update_msg

using UpdateMsg = std::variant<update_msg::Available, update_msg::UpToDate, update_msg::Error, update_msg::Progress,
                               update_msg::Downloaded, update_msg::Cancelled>;

namespace update_state {
struct Idle { friend bool operator==(const Idle&, const Idle&) = default; };
struct Checking { friend bool operator==(const Checking&, const Checking&) = default; };
struct Available {
  GiteaRelease release;
  friend bool operator==(const Available&, const Available&) = default;
};
struct UpToDate {
  std::string version;
  friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Installing {
  std::string asset_name;
  float fraction = 0;
  friend bool operator==(const Installing&, const Installing&) = default;
};
struct Ready {
  std::filesystem::path path;
  std::string asset_name;
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Error {
  std::string message;
  bool download = false;  // as in update_msg::Error; a refused asset counts as a download
  friend bool operator==(const Error&, const Error&) = default;
};
}  // namespace update_state

using UpdateState = std::variant<update_state::Idle, update_state::Checking, update_state::Available,
                                 update_state::UpToDate, update_state::Installing, update_state::Ready,
                                 update_state::Error>;

}  // namespace tavrin
