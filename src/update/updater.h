// The update centre's record, owned by the UI thread: the channel the one-shot jobs report
// over, the server settings they are given, the last release found and the state the window
// shows. Jobs get copies; their messages become states only in `poll_update_worker`.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/channel.h"
#include "base/result.h"
#include "update/install.h"
#include "update/update_msg.h"
#include "update/update_settings.h"

namespace tavrin {

// Starts a job on a detached thread of its own; the error is why the thread could not start.
using JobStarter = std::function<Status<std::string>(std::function<void()> job)>;
Status<std::string> start_detached_job(std::function<void()> job);

struct Updater {
  Receiver<UpdateMsg> receiver;
  Sender<UpdateMsg> sender;
  InstallKind install_kind;
  UpdateServerSettings settings;
  std::optional<GiteaRelease> release;  // from the last Available
  UpdateState state = update_state::Idle{};
  std::string ready_digest;  // SHA-256 of the file that Ready names
  JobStarter start_job = start_detached_job;
  // The download under way: its cancel flag (shared with its thread) and when it began.
  std::shared_ptr<std::atomic<bool>> download_cancel;
  std::chrono::steady_clock::time_point download_started{};
  // A cancelled download came back (the state went back to the release); the frame tells the
  // user and clears it.
  bool download_cancelled = false;
};

Updater make_updater(InstallKind kind, UpdateServerSettings settings);

// Refused for a Flatpak and while Checking or Installing.
void start_release_check(Updater& updater);
// Applies every waiting message; true when the state changed.
bool poll_update_worker(Updater& updater);
// Dropped while Installing; a refused name becomes the Error state at once.
void start_update_install(Updater& updater, const std::string& asset_name, const std::string& download_url);

bool update_busy(const UpdateState& state);  // Checking or Installing

// Asks the download under way to stop; it comes back cancelled, having kept nothing.
void cancel_update_download(Updater& updater);
// A download runs and has been asked to stop.
bool update_download_cancelling(const Updater& updater);

// A newer release was found or downloaded and this build can install it (a signing key is
// built in): what the tool bar marks.
bool update_to_install(const Updater& updater);

}  // namespace tavrin
